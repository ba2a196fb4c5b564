// lumivex-cli --info: the summary of each map, for people or as JSON.
#pragma once

#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "cli/child_process.h"
#include "cli/factor_choice.h"
#include "cli/selection_choice.h"

namespace lumivex::cli {

struct InfoCommand {
    std::vector<std::string> inputs;
    bool json = false;
    LightingCurve curve;  // the counts are taken after it and the colour
    LightingColour colour;
    LimitChoice limit;     // the counts above the visible limit are taken at it
    SelectionChoice only;  // described besides the map; empty: none
};

// Describes each input, on its own if there is one, else each in a child
// process of its own that runs entry. A map that cannot be read is reported
// and the rest go on; the exit status is 1 if any map was not described,
// else 0.
int RunInfo(const InfoCommand& command, ChildEntry entry);

}  // namespace lumivex::cli
