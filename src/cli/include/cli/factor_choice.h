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

// --visible-limit and --keep-hue: what the clip share counts and whether a
// copy keeps each sample's hue at the limit.
struct LimitChoice {
    std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT;
    bool keep_hue = false;
};

struct FactorChoice {
    std::int32_t position = DEFAULT_SLIDER_POSITION;
    std::optional<ClipLimit> clip_limit;
    LimitChoice limit;
};

// The settings a save or a picture at the position applies.
AdjustmentSettings SettingsOf(std::int32_t position, const LightingCurve& curve, const LimitChoice& limit,
                              const LightingColour& colour);

// The position given, or with a clip limit the one the loaded map allows
// after the curve and colour, its bytes counted inside the selection only.
std::int32_t PositionForLoadedMap(const FactorChoice& choice, const LightingCurve& curve,
                                  const LightingColour& colour, const FaceSelection& only = {});

// What a line that says what was written adds after the factor: how
// --auto-factor chose it, and the curve and the colour unless neutral.
std::string SettingsText(const FactorChoice& choice, const LightingCurve& curve,
                         const LightingColour& colour);

}  // namespace lumivex::cli
