// The colour a save gives the lighting before the factor: saturation, then
// tint, each a whole percent, acting on every style's block.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lumivex {

inline constexpr std::int32_t MIN_COLOUR_PERCENT = 0;
inline constexpr std::int32_t MAX_COLOUR_PERCENT = 200;
inline constexpr std::int32_t NEUTRAL_COLOUR_PERCENT = 100;

// Saturation S, for each sample (the lump's byte triples from its start):
// Y = (77 r + 150 g + 29 b + 128) >> 8, each channel c becomes
// clamp(Y + trunc((c - Y) * S / 100), 0, 255). Then tint T of the channel:
// floor(c * T / 100), not clamped (up to 510). A shorter tail of the lump
// takes the tint of its channels and no saturation.
struct LightingColour {
    std::int32_t saturation = NEUTRAL_COLOUR_PERCENT;
    std::array<std::int32_t, 3> tint{NEUTRAL_COLOUR_PERCENT, NEUTRAL_COLOUR_PERCENT, NEUTRAL_COLOUR_PERCENT};

    bool SaturationIsNeutral() const { return saturation == NEUTRAL_COLOUR_PERCENT; }
    bool TintIsNeutral() const {
        return tint[0] == NEUTRAL_COLOUR_PERCENT && tint[1] == NEUTRAL_COLOUR_PERCENT &&
               tint[2] == NEUTRAL_COLOUR_PERCENT;
    }
    bool IsNeutral() const { return SaturationIsNeutral() && TintIsNeutral(); }
    friend bool operator==(const LightingColour&, const LightingColour&) = default;
};

// The largest value a byte reaches before the factor: 255 tinted at 200 %.
inline constexpr std::int32_t MAX_PRE_FACTOR_VALUE = 255 * MAX_COLOUR_PERCENT / NEUTRAL_COLOUR_PERCENT;

// A sample of three channels after the saturation rule.
std::array<std::int32_t, 3> SaturatedSample(const std::array<std::int32_t, 3>& sample,
                                            std::int32_t saturation);

// One channel after the tint rule.
inline std::int32_t TintedChannel(std::int32_t channel, std::int32_t percent) {
    return channel * percent / NEUTRAL_COLOUR_PERCENT;
}

// The tint as the command line and the settings file take it: "110,100,90".
std::string TintText(const std::array<std::int32_t, 3>& tint);

// "saturation 60, tint 80,90,130": how the status lines name the colour.
std::string ColourText(const LightingColour& colour);

}  // namespace lumivex
