// The --info summary of a map, as text for people and as one line of JSON
// for scripts.
#pragma once

#include <string>

#include "adjust/adjustments.h"

namespace lumivex::cli {

// The summary of the map that is loaded for editing, input as its name.
// Its clamped counts are taken after the curve.
std::string DescribeLoadedMap(const std::string& input, const LightingCurve& curve,
                              std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT);

// The same summary as one line of JSON, without a line feed.
std::string DescribeLoadedMapAsJson(const std::string& input, const LightingCurve& curve,
                                    std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT);

}  // namespace lumivex::cli
