// The colour sliders' values as the colour a save applies, and back.
#include "frontend/colour_sliders.h"

namespace lumivex {

LightingColour ColourOfSliders(const ColourSliderValues& values) {
    return LightingColour{values[0], {values[1], values[2], values[3]}};
}

ColourSliderValues SlidersOfColour(const LightingColour& colour) {
    return {colour.saturation, colour.tint[0], colour.tint[1], colour.tint[2]};
}

std::string ColourSliderText(std::int32_t percent) { return std::to_string(percent); }

}  // namespace lumivex
