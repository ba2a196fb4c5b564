// The two edits a save makes to the loaded map: brightness (lighting bytes
// and the _light of every light entity) and the world's sky name. Lighting
// bytes pass through the curve (shadows, then lift) before the factor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adjust/lighting_colour.h"
#include "bsp/face_blocks.h"
#include "bsp/face_selection.h"
#include "bsp/map_store.h"

namespace lumivex {

inline constexpr std::int32_t MIN_SLIDER_POSITION = 0;
inline constexpr std::int32_t MAX_SLIDER_POSITION = 20;
inline constexpr std::int32_t DEFAULT_SLIDER_POSITION = 10;

// The classes whose _light a save scales; the class search folds case.
inline constexpr std::array<const char*, 3> light_class_names = {"light", "light_spot", "light_environment"};

// The shadows setting is a gamma of step / 10: 1.0 to 3.0 in tenths.
inline constexpr std::int32_t MIN_GAMMA_STEP = 10;
inline constexpr std::int32_t MAX_GAMMA_STEP = 30;
inline constexpr std::int32_t NEUTRAL_GAMMA_STEP = 10;
// The lift is the value the darkest byte is raised to.
inline constexpr std::int32_t MIN_LIFT = 0;
inline constexpr std::int32_t MAX_LIFT = 64;
inline constexpr std::int32_t NEUTRAL_LIFT = 0;

// What a lighting byte goes through before the factor: shadows
// G(v) = floor(255 * (v / 255)^(10 / gamma_step) + 0.5), then lift
// A(v) = lift + floor(v * (255 - lift) / 255). The neutral curve keeps every byte.
struct LightingCurve {
    std::int32_t gamma_step = NEUTRAL_GAMMA_STEP;
    std::int32_t lift = NEUTRAL_LIFT;

    bool IsNeutral() const { return gamma_step == NEUTRAL_GAMMA_STEP && lift == NEUTRAL_LIFT; }
    friend bool operator==(const LightingCurve&, const LightingCurve&) = default;
};

using ByteTable = std::array<std::uint8_t, 256>;

// The table of one shadows step or one lift, each built once.
const ByteTable& ShadowsTable(std::int32_t gamma_step);
const ByteTable& LiftTable(std::int32_t lift);
// Shadows, then lift.
ByteTable CurveTable(const LightingCurve& curve);

// The gamma as every front end shows it: "1.0" to "3.0".
std::string GammaText(std::int32_t gamma_step);

extern float brightness_factor;
extern LightingCurve lighting_curve;

// position times the 32-bit float nearest 0.1, rounded once to 32 bits.
float FactorOfPosition(std::int32_t position);

// The factor as every front end shows it: "%01d.%01d" of position / 10 and
// position % 10, so 7 gives "0.7" and 20 gives "2.0".
std::string FactorText(std::int32_t position);

// brightness_factor = FactorOfPosition(position).
void SetBrightnessFactor(std::int32_t position);

void SetLightingCurve(const LightingCurve& curve);

// brightness_factor back to 0 and the curve to neutral, as at program start.
void ResetAdjustments();

// n times the factor in double precision, truncated toward zero, clamped to 0..255.
std::int32_t ScaleBrightnessValue(std::int32_t n);

// ScaleBrightnessValue at the given factor.
std::int32_t ScaleByFactor(std::int32_t n, float factor);

// True when n times factor reaches 256, so that scaling clamps it to 255.
bool ScalingClamps(std::int32_t n, float factor);

// What a save at the factor and curve writes for every lighting byte: the
// one table ScaleLightingBytes applies.
ByteTable LightingTableFor(float factor, const LightingCurve& curve = {});

// The visible limit: the brightest lighting value the game draws brighter
// than the one below it. The stock engine draws every value above 188 as
// it draws 255 (light compilers clamp at 188 by default for that reason);
// 255 is for engines that show the whole range.
inline constexpr std::int32_t MIN_VISIBLE_LIMIT = 1;
inline constexpr std::int32_t MAX_VISIBLE_LIMIT = 255;
inline constexpr std::int32_t STOCK_ENGINE_LIMIT = 188;
inline constexpr std::int32_t FULL_RANGE_LIMIT = 255;
inline constexpr std::int32_t DEFAULT_VISIBLE_LIMIT = STOCK_ENGINE_LIMIT;

struct LightingPart;

// The parts of a save, each with settings of its own: a list whose copies,
// moves and end are made where a part is complete, so that a part can hold
// the settings that hold the list.
class LightingParts {
  public:
    LightingParts();
    LightingParts(const LightingParts& other);
    LightingParts(LightingParts&& other) noexcept;
    LightingParts& operator=(const LightingParts& other);
    LightingParts& operator=(LightingParts&& other) noexcept;
    ~LightingParts();

    std::vector<LightingPart>& List() { return list_; }
    const std::vector<LightingPart>& List() const { return list_; }

  private:
    std::vector<LightingPart> list_;
};

// What a save adjusts the map by, besides the sky name: every setting that
// changes the lighting is here, so that it reaches each save and the
// lightmaps a save would write through LightingTransformOf alone.
struct AdjustmentSettings {
    std::int32_t slider_position = DEFAULT_SLIDER_POSITION;  // also scales _light values
    LightingCurve curve;
    // Changes no byte unless keep_hue is set; also what --auto-factor counts.
    std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT;
    // Each sample that would pass the limit scaled as a whole down to it.
    bool keep_hue = false;
    // Saturation, then tint, after the curve and before the factor, on
    // every style's block.
    LightingColour colour{};

    // The faces whose blocks the rest applies to (adjust/lighting_selection.h);
    // every other byte stays as loaded. Empty: the whole map.
    FaceSelection only{};
    // Parts with settings of their own, each in place of these for its
    // blocks, a later part winning where parts overlap.
    LightingParts parts{};
};

// A part of the map and the settings its blocks take (their own parts unread).
struct LightingPart {
    FaceSelection only;
    AdjustmentSettings settings;
};

// The curve a lighting byte goes through. The curve belongs to the base
// lighting: a block of a switchable style is a layer added on, zero where
// its light does not reach, so a lift there would light the whole face the
// moment the light comes on. Bytes that only such blocks cover
// (switchable_only) take the factor alone, through the neutral curve; every
// other byte (a base block's, or no face's) takes the curve.
LightingCurve CurveOfBytes(const LightingCurve& curve, bool switchable_only);

// Each lighting byte's curved value times the factor, truncated and not
// clamped (0 to 510): what the limit and the hue rule look at.
using ProductTable = std::array<std::int32_t, 256>;
ProductTable ProductTableFor(float factor, const LightingCurve& curve = {});

// A value before the factor (0 to 510) times the factor in double
// precision, truncated toward zero, not clamped.
std::int32_t TruncatedProduct(std::int32_t value, float factor);

// The hue rule on one sample of count channels (1 to 3, a shorter tail
// alike), q their products: m = the largest q; if m > limit each channel
// becomes q * limit / m (integer division), else min(q, 255).
void KeepHueOfSample(const std::int32_t* q, std::size_t count, std::int32_t limit, std::uint8_t* out);

// The hue rule over the lump as loaded, in place: samples are its byte
// triples from the start (a shorter tail alike); q = product[byte], m =
// the sample's largest q; if m > limit each channel becomes q * limit / m
// (integer division), else min(q, 255).
void KeepHueOfSamples(std::uint8_t* bytes, std::size_t size, const ProductTable& product, std::int32_t limit);
// The same, each byte's q from its style's table: switchable where
// switchable_only (one entry a byte; empty: none) holds 1, else base.
void KeepHueOfSamples(std::uint8_t* bytes, std::size_t size, const ProductTable& base,
                      const ProductTable& switchable, const std::vector<std::uint8_t>& switchable_only,
                      std::int32_t limit);

// What a save at the settings writes for the lighting lump, built when the
// save starts: the lump as loaded in, the adjusted lump out, in place.
// switchable_only: the bytes that only switchable styles' blocks cover
// (SwitchableOnlyBytes of the map), ascending; a caller whose curve is
// neutral need not find them. Nothing to apply when the settings keep every
// byte, so that the lump is copied as it is.
LightingTransform LightingTransformOf(const AdjustmentSettings& settings,
                                      std::vector<ByteRange> switchable_only = {});

// How many lighting bytes hold each value.
using LightingHistogram = std::array<std::int64_t, 256>;
LightingHistogram HistogramOf(const std::uint8_t* bytes, std::size_t size);

// The counts below take every byte through the curve; a lump with bytes
// that only switchable blocks cover, or a colour, is counted through
// PreFactorCountsOf (adjust/pre_factor.h).
// How many of the counted bytes a save at the factor and curve clamps to 255.
std::int64_t ClampedByteCount(const LightingHistogram& histogram, float factor,
                              const LightingCurve& curve = {});

// How many of the counted bytes are above the limit at the factor and curve.
std::int64_t AboveLimitByteCount(const LightingHistogram& histogram, float factor, const LightingCurve& curve,
                                 std::int32_t limit);

// The share of clamped lighting bytes an automatic factor may leave, in
// millionths of a percent, so that decimal percentages compare exactly.
inline constexpr std::int32_t CLIP_LIMIT_DECIMALS = 6;
inline constexpr std::int64_t CLIP_LIMIT_UNITS_PER_PERCENT = 1000000;
inline constexpr std::int64_t MAX_CLIP_LIMIT_UNITS = 100 * CLIP_LIMIT_UNITS_PER_PERCENT;

// The highest slider position from DEFAULT_SLIDER_POSITION up whose share
// of the counted bytes above the visible limit, after the curve, is at most
// limit_units; the default position when even the next one passes more.
std::int32_t AutoFactorPosition(const LightingHistogram& histogram, const LightingCurve& curve,
                                std::int64_t limit_units, std::int32_t visible_limit = FULL_RANGE_LIMIT);

// A _light of one number, or of four with -1 last, becomes its first
// scaled; one of four numbers keeps its colour (the first three; a colour
// that is not neutral takes them, each clamped to 0..255, through the
// saturation and the tint and clamps them to 0..255) and scales the fourth.
void ScaleLightEntity(std::int32_t index, const LightingColour& colour = {});
void ScaleAllLights(const LightingColour& colour = {});
// Every byte becomes ScaleBrightnessValue of its curved value, at the
// current factor and curve.
void ScaleLightingBytes(std::uint8_t* bytes, std::size_t size);
void ScaleLightmap();

// Sets the world entity's "skyname" to sky_text, or removes it when empty.
void ApplySkyName(const char* sky_text);

}  // namespace lumivex
