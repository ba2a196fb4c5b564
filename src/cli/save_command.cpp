// One map loaded, adjusted and written under another name.
#include "cli/save_command.h"

#include <iostream>

#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "cli/command_line.h"
#include "cli/saved_sky.h"
#include "cli/selection_description.h"
#include "support/file_names.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

int RunSave(const SaveCommand& command) {
    const std::string title = FileNamePart(command.input);
    const EntityTextRules rules = command.lenient ? EntityTextRules::kLenient : EntityTextRules::kStrict;
    // --auto-factor weighs every lighting byte before the save, and a
    // selection reads the faces, so they load the whole map; otherwise only
    // the entity text is held.
    if (command.factor.clip_limit || !command.only.HoldsEveryFace() || !command.parts.empty()) {
        LoadMapForEditing(command.input.c_str(), title.c_str(), rules);
    } else {
        LoadMapForOneSave(command.input.c_str(), title.c_str(), command.curve, rules);
    }
    // Known only once the map is read: a text kept as it is takes no sky name.
    if (const std::optional<std::string> locked = SkyNameLockedReason(); locked && command.sky) {
        return UsageError("-s/--sky is refused for " + command.input + ": " + *locked);
    }
    CheckSelectionHoldsFaces(command.only);
    CheckPartsHoldFaces(command.part_texts);
    const std::int32_t position =
        PositionForLoadedMap(command.factor, command.curve, command.colour, command.only.Combined());
    const std::string selected = SelectionSavedText(command.only) + PartsSavedText(command.part_texts);
    // Without -s the save keeps what the load offers, as the dialog's field does.
    const std::string sky = command.sky.value_or(sky_text);
    const std::string& output = command.output;
    // Taken now: the save releases the map.
    const std::string kept = KeptTrailerText(KeptTrailerOfLoadedMap());
    // The one save of this run: nothing needs the map as loaded afterwards.
    AdjustmentSettings settings = WithSelection(
        SettingsOf(position, command.curve, command.factor.limit, command.colour), command.only);
    settings.parts.List() = command.parts;
    SaveAdjustedMapAndRelease(settings, sky, output);

    std::cout << "Wrote " << EscapeControlBytes(output) << " (brightness " << FactorText(position)
              << SettingsText(command.factor, command.curve, command.colour) << selected << ", "
              << SavedSkyText() << ")\n";
    if (!kept.empty()) {
        std::cout << kept << "\n";
    }
    return 0;
}

}  // namespace lumivex::cli
