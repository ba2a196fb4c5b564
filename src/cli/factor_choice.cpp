// The factor of a save or a picture, and how its line names it.
#include "cli/factor_choice.h"

#include "adjust/lighting_selection.h"
#include "adjust/map_summary.h"

namespace lumivex::cli {

// A clip limit takes precedence: when one is set, choice.position is ignored and the position is
// worked out from the limit's units and the visible limit, for the faces in only.
std::int32_t PositionForLoadedMap(const FactorChoice& choice, const LightingCurve& curve,
                                  const LightingColour& colour, const FaceSelection& only) {
    return choice.clip_limit ? AutoFactorPositionOfLoadedMap(curve, choice.clip_limit->units,
                                                             choice.limit.visible_limit, colour, only)
                             : choice.position;
}

AdjustmentSettings SettingsOf(std::int32_t position, const LightingCurve& curve, const LimitChoice& limit,
                              const LightingColour& colour) {
    AdjustmentSettings settings;
    settings.slider_position = position;
    settings.curve = curve;
    settings.visible_limit = limit.visible_limit;
    settings.keep_hue = limit.keep_hue;
    settings.colour = colour;
    return settings;
}

// Builds a suffix in which each part brings its own leading separator, so any of them can be left
// out. With no clip limit, neutral curve and colour and no kept hue, it is empty.
std::string SettingsText(const FactorChoice& choice, const LightingCurve& curve,
                         const LightingColour& colour) {
    std::string text;
    if (choice.clip_limit) {
        // Quotes the percentage as typed, not its parsed units: text "0.5" with visible limit 200
        // gives " chosen for at most 0.5% above 200".
        text += " chosen for at most " + choice.clip_limit->text + "% above " +
                std::to_string(choice.limit.visible_limit);
    }
    if (!curve.IsNeutral()) {
        text += ", gamma " + GammaText(curve.gamma_step) + ", lift " + std::to_string(curve.lift);
    }
    if (!colour.IsNeutral()) {
        text += ", " + ColourText(colour);
    }
    if (choice.limit.keep_hue) {
        text += ", hue kept at " + std::to_string(choice.limit.visible_limit);
    }
    return text;
}

}  // namespace lumivex::cli
