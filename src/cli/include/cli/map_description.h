// The --info summary of a map, as text for people and as one line of JSON
// for scripts.
#pragma once

#include <string>

#include "adjust/adjustments.h"

namespace lumivex::cli {

// The summary of the map that is loaded for editing, input as its name.
// Its counts are taken as a save at counted takes each byte (its slider
// position aside); with keep_hue it also counts the samples the hue rule
// scales at each factor.
std::string DescribeLoadedMap(const std::string& input, const AdjustmentSettings& counted);

// The same summary as one line of JSON, without a line feed.
std::string DescribeLoadedMapAsJson(const std::string& input, const AdjustmentSettings& counted);

// What the clamped counts' heading adds after the curve and the colour:
// " after gamma 1.5 and lift 8, saturation 60, tint 80,90,130", or empty
// when both are neutral.
std::string CountedAfterText(const LightingCurve& curve, const LightingColour& colour);

}  // namespace lumivex::cli
