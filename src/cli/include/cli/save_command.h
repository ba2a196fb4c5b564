// lumivex-cli -o: one map's adjusted copy.
#pragma once

#include <optional>
#include <string>

#include "adjust/adjustments.h"
#include "cli/factor_choice.h"
#include "cli/part_choice.h"
#include "cli/selection_choice.h"

namespace lumivex::cli {

struct SaveCommand {
    std::string input;
    std::string output;  // -o with ".bsp" added when its file name has no '.'; in place, the input
    FactorChoice factor;
    LightingCurve curve;
    LightingColour colour;
    std::optional<std::string> sky;     // nothing: the copy keeps the name the map offers
    bool lenient = false;               // a map whose entity text the rules refuse is still saved
    SelectionChoice only;               // empty: the whole map
    std::vector<PartGiven> part_texts;  // each --part, for its checks and its line
    std::vector<LightingPart> parts;    // and what it applies
};

// Writes the copy and says so; a fatal error ends the process instead.
int RunSave(const SaveCommand& command);

}  // namespace lumivex::cli
