// The BSPX lighting lumps through a save: RGBLIGHTING as the lighting lump,
// the E5BGR9 samples decoded, scaled and encoded again.
#include "adjust/trailer_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "bsp/bspx_format.h"
#include "support/little_endian.h"

namespace lumivex {

namespace {

// A channel's value is mantissa * 2^(exponent - kScaleBias).
constexpr int kScaleBias = E5BGR9_EXPONENT_BIAS + E5BGR9_MANTISSA_BITS;
constexpr std::uint32_t kMantissaLimit = 1u << E5BGR9_MANTISSA_BITS;

// 511 * 2^(31 - 24): the largest mantissa at the largest exponent.
const double kLargestValue =
    std::ldexp(static_cast<double>(E5BGR9_MANTISSA_MASK), static_cast<int>(E5BGR9_MAX_EXPONENT) - kScaleBias);

// Below 0 (and not a number) is 0; above the largest value is that value.
double Clamped(double value) {
    if (!(value > 0.0)) {
        return 0.0;
    }
    return std::min(value, kLargestValue);
}

std::uint32_t RoundedMantissa(double value, int exponent) {
    return static_cast<std::uint32_t>(std::floor(std::ldexp(value, kScaleBias - exponent) + 0.5));
}

void ScaleSamples(std::span<std::uint8_t> bytes, float factor) {
    for (std::size_t at = 0; at + E5BGR9_SAMPLE_SIZE <= bytes.size(); at += E5BGR9_SAMPLE_SIZE) {
        const auto sample = ReadLittleEndian<std::uint32_t>(bytes.data() + at);
        WriteLittleEndian(bytes.data() + at, ScaleE5bgr9(sample, factor));
    }
}

}  // namespace

std::array<double, 3> DecodeE5bgr9(std::uint32_t sample) {
    const auto exponent = static_cast<int>(sample >> E5BGR9_EXPONENT_SHIFT);
    std::array<double, 3> channels{};
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::uint32_t mantissa = (sample >> (E5BGR9_MANTISSA_BITS * c)) & E5BGR9_MANTISSA_MASK;
        channels[c] = std::ldexp(static_cast<double>(mantissa), exponent - kScaleBias);
    }
    return channels;
}

std::uint32_t EncodeE5bgr9(const std::array<double, 3>& channels) {
    std::array<double, 3> clamped{};
    std::transform(channels.begin(), channels.end(), clamped.begin(), Clamped);
    const double largest = *std::max_element(clamped.begin(), clamped.end());
    // frexp gives largest = m * 2^e with m in [0.5, 1): floor(log2) is e - 1,
    // exactly; 0 takes the smallest exponent.
    int binary_exponent = 0;
    std::frexp(largest, &binary_exponent);
    const int floor_log2 = largest > 0.0 ? binary_exponent - 1 : -E5BGR9_EXPONENT_BIAS - 1;
    int exponent = std::max(-E5BGR9_EXPONENT_BIAS - 1, floor_log2) + 1 + E5BGR9_EXPONENT_BIAS;
    if (RoundedMantissa(largest, exponent) == kMantissaLimit) {
        ++exponent;
    }
    std::uint32_t sample = static_cast<std::uint32_t>(exponent) << E5BGR9_EXPONENT_SHIFT;
    for (std::size_t c = 0; c < clamped.size(); ++c) {
        sample |= RoundedMantissa(clamped[c], exponent) << (E5BGR9_MANTISSA_BITS * c);
    }
    return sample;
}

std::uint32_t ScaleE5bgr9(std::uint32_t sample, float factor) {
    std::array<double, 3> channels = DecodeE5bgr9(sample);
    for (double& channel : channels) {
        channel *= static_cast<double>(factor);
    }
    return EncodeE5bgr9(channels);
}

TrailerTransform TrailerTransformOf(const AdjustmentSettings& settings,
                                    std::vector<ByteRange> switchable_only) {
    const float factor = FactorOfPosition(settings.slider_position);
    TrailerTransform transform;
    // A filter is handed its lump whole, so a rule that reads where a byte
    // lies, or whole samples, applies as to the lighting lump.
    LightingTransform rgb = LightingTransformOf(settings, std::move(switchable_only));
    if (rgb.apply) {
        transform.push_back({BSPX_RGB_LIGHTING, std::move(rgb.apply)});
    }
    if (factor != 1.0f) {
        transform.push_back(
            {BSPX_HDR_LIGHTING, [factor](std::span<std::uint8_t> bytes) { ScaleSamples(bytes, factor); }});
    }
    return transform;
}

}  // namespace lumivex
