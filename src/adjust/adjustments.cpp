// Brightness scaling of lighting bytes and light entities, and the sky-name
// edit of the world entity. Everything here works on the map in memory.
#include "adjust/adjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adjust/pre_factor.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "support/invariant.h"

namespace lumivex {

float brightness_factor = 0.0f;
LightingCurve lighting_curve;

namespace {

constexpr std::size_t kGammaSteps = MAX_GAMMA_STEP - MIN_GAMMA_STEP + 1;
constexpr std::size_t kLifts = MAX_LIFT - MIN_LIFT + 1;

// In double with the standard pow, so every host makes the same bytes: no
// value lies within 1e-4 of a rounding boundary.
ByteTable MakeShadowsTable(std::int32_t gamma_step) {
    const double gamma = static_cast<double>(gamma_step) / 10.0;
    ByteTable table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        const double curved = 255.0 * std::pow(static_cast<double>(v) / 255.0, 1.0 / gamma);
        table[v] = static_cast<std::uint8_t>(std::floor(curved + 0.5));
    }
    return table;
}

ByteTable MakeLiftTable(std::int32_t lift) {
    ByteTable table{};
    for (std::int32_t v = 0; v < 256; ++v) {
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(lift + v * (255 - lift) / 255);
    }
    return table;
}

// The tables of count settings from first up, each made once.
template <std::size_t count>
std::array<ByteTable, count> MakeTables(std::int32_t first, ByteTable (*make)(std::int32_t)) {
    std::array<ByteTable, count> tables{};
    for (std::size_t i = 0; i < count; ++i) {
        tables[i] = make(first + static_cast<std::int32_t>(i));
    }
    return tables;
}

// The 32-bit float nearest 0.1 (bit pattern 0x3DCCCCCD).
constexpr float kTenth = 0.1f;

// Every int32 times a float is exact or nearly so in double; a float
// product would round 100 * 0.7f up to 70.
double ScaledProduct(std::int32_t n, float factor) {
    return static_cast<double>(n) * static_cast<double>(factor);
}

// Products from here on clamp to 255.
constexpr double kClampedProduct = 256.0;

// What "%d %d %d %d" reads from a _light value, as the C library does in the
// C locale, except that numbers beyond 32 bits saturate instead of wrapping.
struct LightNumbers {
    int count = 0;
    std::array<std::int32_t, 4> values{0, 0, 0, -1};
};

// The C locale's white space, whatever locale the process runs in.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "%d" conversion: white space, an optional sign, at least one digit.
bool ReadNumber(const char*& cursor, std::int32_t& number) {
    const char* p = cursor;
    while (IsCSpace(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (!IsDigit(*p)) {
        return false;
    }
    // Magnitudes stop growing just past the 32-bit range, so any run of
    // digits saturates without overflowing.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    while (IsDigit(*p)) {
        if (magnitude <= kCap) {
            magnitude = magnitude * 10 + (*p - '0');
        }
        ++p;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        number = std::numeric_limits<std::int32_t>::max();
    } else if (value < std::numeric_limits<std::int32_t>::min()) {
        number = std::numeric_limits<std::int32_t>::min();
    } else {
        number = static_cast<std::int32_t>(value);
    }
    cursor = p;
    return true;
}

// The blanks of the format match any run of white space, also an empty
// one, and %d skips white space itself, so each step is simply one number.
LightNumbers ReadLightNumbers(const char* text) {
    LightNumbers numbers;
    const char* cursor = text;
    while (numbers.count < 4 && ReadNumber(cursor, numbers.values[static_cast<std::size_t>(numbers.count)])) {
        ++numbers.count;
    }
    return numbers;
}

// Each byte times whole + fraction / 65536, truncated, clamped at 255. In
// 16-bit lanes the compiler makes this a high-half multiply, a multiply, an
// add and a saturating pack: several times the rate of table lookups. The
// whole part is at most 255, so every sum stays within 16 bits. Inlined,
// the two parts would be taken for 32-bit values and the loop made in
// 32-bit lanes at a third of the rate.
[[gnu::noinline]] void ScaleByMultiply(std::uint8_t* bytes, std::size_t size, std::uint16_t whole,
                                       std::uint16_t fraction) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint16_t value = bytes[i];
        const auto part = static_cast<std::uint16_t>((std::uint32_t{value} * fraction) >> 16);
        const auto scaled = static_cast<std::uint16_t>(value * whole + part);
        bytes[i] = static_cast<std::uint8_t>(scaled < 255 ? scaled : 255);
    }
}

}  // namespace

float FactorOfPosition(std::int32_t position) {
    LUMIVEX_ASSERT(position >= 0 && position <= MAX_SLIDER_POSITION);
    // A slider position converts to float exactly, so this float multiply is
    // the exact product rounded once.
    return static_cast<float>(position) * kTenth;
}

std::string FactorText(std::int32_t position) {
    char text[32];
    std::snprintf(text, sizeof text, "%01d.%01d", static_cast<int>(position / 10),
                  static_cast<int>(position % 10));
    return text;
}

const ByteTable& ShadowsTable(std::int32_t gamma_step) {
    // Each made the first time it is asked for: making them all takes ten
    // thousand pow calls, a third of a small map's save, which needs one.
    static std::array<ByteTable, kGammaSteps> tables{};
    static std::array<std::once_flag, kGammaSteps> made;
    const auto index = static_cast<std::size_t>(gamma_step - MIN_GAMMA_STEP);
    std::call_once(made[index], [&] { tables[index] = MakeShadowsTable(gamma_step); });
    return tables[index];
}

const ByteTable& LiftTable(std::int32_t lift) {
    static const auto tables = MakeTables<kLifts>(MIN_LIFT, &MakeLiftTable);
    return tables[static_cast<std::size_t>(lift - MIN_LIFT)];
}

ByteTable CurveTable(const LightingCurve& curve) {
    const ByteTable& shadows = ShadowsTable(curve.gamma_step);
    const ByteTable& lift = LiftTable(curve.lift);
    ByteTable table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        table[v] = lift[shadows[v]];
    }
    return table;
}

std::string GammaText(std::int32_t gamma_step) { return FactorText(gamma_step); }

void SetBrightnessFactor(std::int32_t position) { brightness_factor = FactorOfPosition(position); }

void SetLightingCurve(const LightingCurve& curve) { lighting_curve = curve; }

void ResetAdjustments() {
    brightness_factor = 0.0f;
    lighting_curve = LightingCurve{};
}

std::int32_t ScaleByFactor(std::int32_t n, float factor) {
    const double product = ScaledProduct(n, factor);
    if (!(product >= 1.0)) {
        return 0;
    }
    if (product >= kClampedProduct) {
        return 255;
    }
    return static_cast<std::int32_t>(product);
}

std::int32_t ScaleBrightnessValue(std::int32_t n) { return ScaleByFactor(n, brightness_factor); }

bool ScalingClamps(std::int32_t n, float factor) { return ScaledProduct(n, factor) >= kClampedProduct; }

ByteTable LightingTableFor(float factor, const LightingCurve& curve) {
    const ByteTable curved = CurveTable(curve);
    ByteTable table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] = static_cast<std::uint8_t>(ScaleByFactor(curved[value], factor));
    }
    return table;
}

LightingHistogram HistogramOf(const std::uint8_t* bytes, std::size_t size) {
    // Four tables in turn: runs of one value would otherwise wait on each
    // increment of the same count.
    std::array<LightingHistogram, 4> tables{};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            ++tables[k][bytes[i + k]];
        }
    }
    for (; i < size; ++i) {
        ++tables[0][bytes[i]];
    }
    LightingHistogram histogram{};
    for (std::size_t value = 0; value < histogram.size(); ++value) {
        histogram[value] = tables[0][value] + tables[1][value] + tables[2][value] + tables[3][value];
    }
    return histogram;
}

std::int64_t ClampedByteCount(const LightingHistogram& histogram, float factor, const LightingCurve& curve) {
    return CountClamped(PreFactorHistogramOf(histogram, curve), factor);
}

std::int32_t TruncatedProduct(std::int32_t value, float factor) {
    const double product = ScaledProduct(value, factor);
    // A value before the factor is at most 510 and the factor at most 2, so
    // the product converts exactly; below 1 (or NaN) it is 0.
    return product >= 1.0 ? static_cast<std::int32_t>(product) : 0;
}

ProductTable ProductTableFor(float factor, const LightingCurve& curve) {
    const ByteTable curved = CurveTable(curve);
    ProductTable table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] = TruncatedProduct(curved[value], factor);
    }
    return table;
}

std::int64_t AboveLimitByteCount(const LightingHistogram& histogram, float factor, const LightingCurve& curve,
                                 std::int32_t limit) {
    return CountAboveLimit(PreFactorHistogramOf(histogram, curve), factor, limit);
}

void KeepHueOfSample(const std::int32_t* q, std::size_t count, std::int32_t limit, std::uint8_t* out) {
    std::int32_t largest = 0;
    for (std::size_t c = 0; c < count; ++c) {
        largest = q[c] > largest ? q[c] : largest;
    }
    for (std::size_t c = 0; c < count; ++c) {
        const std::int32_t kept = largest > limit ? q[c] * limit / largest : (q[c] < 255 ? q[c] : 255);
        out[c] = static_cast<std::uint8_t>(kept);
    }
}

namespace {

// The hue rule with each byte's q from product_of(index), read for a whole
// sample before any of its bytes is written.
template <typename ProductOf>
void KeepHueWith(std::uint8_t* bytes, std::size_t size, std::int32_t limit, ProductOf product_of) {
    for (std::size_t first = 0; first < size; first += 3) {
        const std::size_t count = size - first < 3 ? size - first : 3;
        std::array<std::int32_t, 3> q{};
        for (std::size_t c = 0; c < count; ++c) {
            q[c] = product_of(first + c);
        }
        KeepHueOfSample(q.data(), count, limit, bytes + first);
    }
}

}  // namespace

void KeepHueOfSamples(std::uint8_t* bytes, std::size_t size, const ProductTable& product,
                      std::int32_t limit) {
    KeepHueWith(bytes, size, limit, [&](std::size_t at) { return product[bytes[at]]; });
}

void KeepHueOfSamples(std::uint8_t* bytes, std::size_t size, const ProductTable& base,
                      const ProductTable& switchable, const std::vector<std::uint8_t>& switchable_only,
                      std::int32_t limit) {
    KeepHueWith(bytes, size, limit, [&](std::size_t at) {
        const bool in_switchable = at < switchable_only.size() && switchable_only[at] != 0;
        return (in_switchable ? switchable : base)[bytes[at]];
    });
}

std::int32_t AutoFactorPosition(const LightingHistogram& histogram, const LightingCurve& curve,
                                std::int64_t limit_units, std::int32_t visible_limit) {
    return AutoFactorPositionOf(PreFactorHistogramOf(histogram, curve), limit_units, visible_limit);
}

namespace {

// Any factor after any curve: one lookup a byte.
void ApplyTable(std::uint8_t* bytes, std::size_t size, const ByteTable& table) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = table[bytes[i]];
    }
}

// The table of a factor after the neutral curve as one multiply: byte * k /
// 65536, clamped. The smallest k that reaches every table entry lies below
// the next fraction of denominator up to 255 (Farey neighbours are more than
// 1/65536 apart), so it gives every entry; it is checked all the same, and
// nothing is given should it ever differ.
std::optional<std::uint32_t> MultiplierOf(const ByteTable& table) {
    std::uint32_t k = 0;
    for (std::uint32_t value = 1; value < 256; ++value) {
        const std::uint32_t needed = (std::uint32_t{table[value]} * 65536 + value - 1) / value;
        k = needed > k ? needed : k;
    }
    for (std::uint32_t value = 0; value < 256; ++value) {
        const std::uint32_t scaled = (value * k) >> 16;
        if ((scaled < 255 ? scaled : 255) != table[value]) {
            return std::nullopt;
        }
    }
    return k;
}

// Every byte through the table of a save's factor and curve, by the
// multiply where there is one.
void ApplyLightingTable(std::uint8_t* bytes, std::size_t size, const ByteTable& table,
                        std::optional<std::uint32_t> multiplier) {
    if (!multiplier) {
        ApplyTable(bytes, size, table);
        return;
    }
    ScaleByMultiply(bytes, size, static_cast<std::uint16_t>(*multiplier >> 16),
                    static_cast<std::uint16_t>(*multiplier & 0xFFFF));
}

// A curved table is looked up, not tried as a multiply.
std::optional<std::uint32_t> MultiplierFor(const ByteTable& table, const LightingCurve& curve) {
    return curve.IsNeutral() ? MultiplierOf(table) : std::nullopt;
}

bool KeepsEveryByte(const ByteTable& table) {
    for (std::size_t value = 0; value < table.size(); ++value) {
        if (table[value] != value) {
            return false;
        }
    }
    return true;
}

// The hue rule reads whole samples from the lump's start, so it is given
// pieces of whole samples (not bytewise); it keeps every byte only where no
// sample passes the limit and every product is its byte.
LightingTransform HueKeepingTransform(const ProductTable& product, std::int32_t limit) {
    bool keeps = true;
    for (std::size_t value = 0; value < product.size(); ++value) {
        keeps = keeps && product[value] == static_cast<std::int32_t>(value) && product[value] <= limit;
    }
    LightingTransform transform;
    if (keeps) {
        return transform;
    }
    transform.apply = [product, limit](std::span<std::uint8_t> lighting) {
        KeepHueOfSamples(lighting.data(), lighting.size(), product, limit);
    };
    transform.samplewise = true;
    return transform;
}

}  // namespace

void ScaleLightingBytes(std::uint8_t* bytes, std::size_t size) {
    const ByteTable table = LightingTableFor(brightness_factor, lighting_curve);
    ApplyLightingTable(bytes, size, table, MultiplierFor(table, lighting_curve));
}

LightingCurve CurveOfBytes(const LightingCurve& curve, bool switchable_only) {
    return switchable_only ? LightingCurve{} : curve;
}

namespace {

// A rule that reads whole samples, or where a byte lies: each piece of the
// lump through the values before the factor; the lump goes whole when the
// rule reads where a byte lies.
LightingTransform PreFactorTransform(PreFactorRule rule, float factor,
                                     std::optional<std::int32_t> hue_limit) {
    LightingTransform transform;
    // Without ranges a byte's place counts only as its channel.
    transform.samplewise = rule.TakesPiecesAlone();
    transform.apply = [rule = std::move(rule), factor, hue_limit](std::span<std::uint8_t> lighting) {
        AdjustLighting(lighting, rule, factor, hue_limit);
    };
    return transform;
}

}  // namespace

LightingTransform LightingTransformOf(const AdjustmentSettings& settings,
                                      std::vector<ByteRange> switchable_only) {
    const float factor = FactorOfPosition(settings.slider_position);
    PreFactorRule rule(settings.curve, settings.colour, std::move(switchable_only));
    if (!rule.IsBytewise()) {
        return PreFactorTransform(std::move(rule), factor,
                                  settings.keep_hue ? std::optional(settings.visible_limit) : std::nullopt);
    }
    if (settings.keep_hue) {
        return HueKeepingTransform(ProductTableFor(factor, settings.curve), settings.visible_limit);
    }
    const ByteTable table = LightingTableFor(factor, settings.curve);
    if (KeepsEveryByte(table)) {
        return {};
    }
    // Every byte then goes by its value alone.
    LightingTransform transform;
    transform.apply = [table,
                       multiplier = MultiplierFor(table, settings.curve)](std::span<std::uint8_t> lighting) {
        ApplyLightingTable(lighting.data(), lighting.size(), table, multiplier);
    };
    transform.bytewise = true;
    return transform;
}

void ScaleLightmap() {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return;
    }
    ScaleLightingBytes(bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size));
}

namespace {

// A colour's first three numbers through the colour: clamped to 0..255 (so
// that the luma has its range), saturated, tinted, clamped to 0..255 again.
std::array<std::int32_t, 3> ColouredLight(const std::array<std::int32_t, 4>& v,
                                          const LightingColour& colour) {
    std::array<std::int32_t, 3> rgb{};
    for (std::size_t c = 0; c < rgb.size(); ++c) {
        rgb[c] = std::clamp(v[c], 0, 255);
    }
    rgb = SaturatedSample(rgb, colour.saturation);
    for (std::size_t c = 0; c < rgb.size(); ++c) {
        rgb[c] = std::min(TintedChannel(rgb[c], colour.tint[c]), 255);
    }
    return rgb;
}

}  // namespace

void ScaleLightEntity(std::int32_t index, const LightingColour& colour) {
    LUMIVEX_ASSERT(index >= 0 && index < num_entities);
    Entity& entity = entity_table[static_cast<std::size_t>(index)];
    // A copy, since storing the new value releases the old one.
    const std::string old_value = ValueOfKey(entity, "_light");
    if (old_value.empty()) {
        return;
    }
    const LightNumbers numbers = ReadLightNumbers(old_value.c_str());
    if (numbers.count == 0) {
        // Nothing was read, so there is no brightness to scale.
        return;
    }
    const auto& v = numbers.values;
    std::string new_value;
    if (numbers.count < 4 || v[3] == -1) {
        new_value = std::to_string(ScaleBrightnessValue(v[0]));
    } else {
        // The neutral colour writes the first three as they were read.
        const std::array<std::int32_t, 3> rgb =
            colour.IsNeutral() ? std::array<std::int32_t, 3>{v[0], v[1], v[2]} : ColouredLight(v, colour);
        new_value = std::to_string(rgb[0]);
        new_value += ' ';
        new_value += std::to_string(rgb[1]);
        new_value += ' ';
        new_value += std::to_string(rgb[2]);
        new_value += ' ';
        new_value += std::to_string(ScaleBrightnessValue(v[3]));
    }
    SetEntityValue(entity, "_light", new_value.c_str());
}

void ScaleAllLights(const LightingColour& colour) {
    for (const char* class_name : light_class_names) {
        for (std::int32_t index = FindEntityByClass(-1, class_name); index != -1;
             index = FindEntityByClass(index, class_name)) {
            ScaleLightEntity(index, colour);
        }
    }
}

void ApplySkyName(const char* sky_text) {
    const std::int32_t world = FindEntityByClass(-1, "worldspawn");
    if (world == -1) {
        return;
    }
    Entity& entity = entity_table[static_cast<std::size_t>(world)];
    if (sky_text[0] != '\0') {
        SetEntityValue(entity, "skyname", sky_text);
    } else {
        RemoveEntityKey(entity, "skyname");
    }
}

}  // namespace lumivex
