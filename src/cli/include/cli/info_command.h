// lumivex-cli --info: the summary of each map, for people or as JSON.
#pragma once

#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex::cli {

// Describes each input, on its own if there is one, else each in a child
// process of its own. A map that cannot be read is reported and the rest
// go on; the exit status is 1 if any map was not described, else 0. The
// clamped counts are taken after the curve.
int RunInfo(const std::vector<std::string>& inputs, bool json, const LightingCurve& curve);

}  // namespace lumivex::cli
