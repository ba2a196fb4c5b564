// The preview's four colour sliders, the same for every toolkit: Saturation,
// then Red, Green and Blue (the tint), each a whole percent from
// MIN_COLOUR_PERCENT to MAX_COLOUR_PERCENT with its value beside it, reset
// with the curve's sliders. A window makes one slider a row of this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "adjust/lighting_colour.h"

namespace lumivex {

struct ColourSliderRow {
    const char* label;        // beside the slider
    const char* object_name;  // the slider's name for tests and tools; its value's adds "Value"
};

inline constexpr std::size_t COLOUR_SLIDER_COUNT = 4;
inline constexpr std::array<ColourSliderRow, COLOUR_SLIDER_COUNT> COLOUR_SLIDER_ROWS = {{
    {"Saturation", "PreviewSaturation"},
    {"Red", "PreviewRed"},
    {"Green", "PreviewGreen"},
    {"Blue", "PreviewBlue"},
}};

// The sliders' values in the table's order.
using ColourSliderValues = std::array<std::int32_t, COLOUR_SLIDER_COUNT>;

LightingColour ColourOfSliders(const ColourSliderValues& values);
ColourSliderValues SlidersOfColour(const LightingColour& colour);

// A slider's value as shown beside it: "100".
std::string ColourSliderText(std::int32_t percent);

}  // namespace lumivex
