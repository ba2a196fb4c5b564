// The two edits a save makes to the loaded map: brightness (lighting bytes
// and the _light of every light entity) and the world's sky name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivex {

inline constexpr std::int32_t MIN_SLIDER_POSITION = 0;
inline constexpr std::int32_t MAX_SLIDER_POSITION = 20;
inline constexpr std::int32_t DEFAULT_SLIDER_POSITION = 10;

// The classes whose _light a save scales; the class search folds case.
inline constexpr std::array<const char*, 3> light_class_names = {"light", "light_spot", "light_environment"};

extern float brightness_factor;

// position times the 32-bit float nearest 0.1, rounded once to 32 bits.
float FactorOfPosition(std::int32_t position);

// The factor as every front end shows it: "%01d.%01d" of position / 10 and
// position % 10, so 7 gives "0.7" and 20 gives "2.0".
std::string FactorText(std::int32_t position);

// brightness_factor = FactorOfPosition(position).
void SetBrightnessFactor(std::int32_t position);

// brightness_factor back to 0, as at program start.
void ResetAdjustments();

// n times the factor in double precision, truncated toward zero, clamped to 0..255.
std::int32_t ScaleBrightnessValue(std::int32_t n);

// ScaleBrightnessValue at the given factor.
std::int32_t ScaleByFactor(std::int32_t n, float factor);

// True when n times factor reaches 256, so that scaling clamps it to 255.
bool ScalingClamps(std::int32_t n, float factor);

// What a save at the factor writes for every lighting byte: the one table
// ScaleLightingBytes applies.
std::array<std::uint8_t, 256> LightingTableFor(float factor);

// How many lighting bytes hold each value.
using LightingHistogram = std::array<std::int64_t, 256>;
LightingHistogram HistogramOf(const std::uint8_t* bytes, std::size_t size);

// How many of the counted bytes a save at the factor clamps to 255.
std::int64_t ClampedByteCount(const LightingHistogram& histogram, float factor);

void ScaleLightEntity(std::int32_t index);
void ScaleAllLights();
// Every byte becomes ScaleBrightnessValue of itself, at the current factor.
void ScaleLightingBytes(std::uint8_t* bytes, std::size_t size);
void ScaleLightmap();

// Sets the world entity's "skyname" to sky_text, or removes it when empty.
void ApplySkyName(const char* sky_text);

}  // namespace lumivex
