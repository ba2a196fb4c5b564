// The factor of a save or a picture, and how its line names it.
#include "cli/factor_choice.h"

#include "adjust/map_summary.h"

namespace lumivex::cli {

std::int32_t PositionForLoadedMap(const FactorChoice& choice, const LightingCurve& curve) {
    return choice.clip_limit ? AutoFactorPositionOfLoadedMap(curve, choice.clip_limit->units)
                             : choice.position;
}

std::string SettingsText(const FactorChoice& choice, const LightingCurve& curve) {
    std::string text;
    if (choice.clip_limit) {
        text += " chosen for at most " + choice.clip_limit->text + "% clipped";
    }
    if (!curve.IsNeutral()) {
        text += ", gamma " + GammaText(curve.gamma_step) + ", lift " + std::to_string(curve.lift);
    }
    return text;
}

}  // namespace lumivex::cli
