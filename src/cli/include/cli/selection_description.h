// What lumivex-cli says of a selection on the loaded map: in the line of a
// save, and in --info's summary, for people or as JSON.
#pragma once

#include <cstdint>
#include <string>

#include "adjust/adjustments.h"
#include "cli/part_choice.h"
#include "cli/selection_choice.h"

namespace lumivex::cli {

// ", only 218 faces, 52344 lighting bytes (--only-texture 'C1A1_W1')" for a
// save's line; empty without a selection.
std::string SelectionSavedText(const SelectionChoice& choice);

// ", part 'TEXT' (1 face, 54 lighting bytes)" for each part, for a save's line.
std::string PartsSavedText(const std::vector<PartGiven>& parts);

// The lines --info adds for the selection: what it is, the faces and
// lighting bytes it holds, and its bytes counted as the map's are, as a
// save at counted takes them; empty without a selection.
std::string DescribeLoadedSelection(const SelectionChoice& choice, const AdjustmentSettings& counted);

// The JSON summary of the map with the same as its "selection" object;
// the summary as it is without a selection.
std::string WithSelectionJson(const std::string& map_json, const SelectionChoice& choice,
                              const AdjustmentSettings& counted);

}  // namespace lumivex::cli
