// The colour rules on one sample, and the colour as every front end names it.
#include "adjust/lighting_colour.h"

#include <algorithm>
#include <cstddef>

namespace lumivex {

std::array<std::int32_t, 3> SaturatedSample(const std::array<std::int32_t, 3>& sample,
                                            std::int32_t saturation) {
    const std::int32_t luma = (77 * sample[0] + 150 * sample[1] + 29 * sample[2] + 128) >> 8;
    std::array<std::int32_t, 3> saturated{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Integer division truncates toward zero, as the rule does.
        saturated[c] = std::clamp(luma + (sample[c] - luma) * saturation / NEUTRAL_COLOUR_PERCENT, 0, 255);
    }
    return saturated;
}

std::string TintText(const std::array<std::int32_t, 3>& tint) {
    std::string text = std::to_string(tint[0]);
    text += ',';
    text += std::to_string(tint[1]);
    text += ',';
    text += std::to_string(tint[2]);
    return text;
}

std::string ColourText(const LightingColour& colour) {
    std::string text = "saturation ";
    text += std::to_string(colour.saturation);
    text += ", tint ";
    text += TintText(colour.tint);
    return text;
}

}  // namespace lumivex
