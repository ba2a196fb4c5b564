// The factor a save or a picture adjusts by: a slider position, or with
// --auto-factor the highest one the loaded map allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adjust/adjustments.h"

namespace lumivex::cli {

// --auto-factor's percentage as given (the line printed repeats it) and as read.
struct ClipLimit {
    std::string text;
    std::int64_t units = 0;
};

struct FactorChoice {
    std::int32_t position = DEFAULT_SLIDER_POSITION;
    std::optional<ClipLimit> clip_limit;
};

// The position given, or with a clip limit the one the loaded map allows.
std::int32_t PositionForLoadedMap(const FactorChoice& choice, const LightingCurve& curve);

// What a line that says what was written adds after the factor: how
// --auto-factor chose it, and the curve unless it is neutral.
std::string SettingsText(const FactorChoice& choice, const LightingCurve& curve);

}  // namespace lumivex::cli
