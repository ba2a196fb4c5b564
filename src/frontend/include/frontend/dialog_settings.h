// A dialog's settings as the command line takes them: "Copy command line"
// gives the lumivex-cli line that writes the copy a save would, "Save
// settings…" the file --settings reads. One table of keys gives both.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "frontend/dialog_commands.h"
#include "frontend/settings_text.h"
#include "frontend/shell_quoting.h"
#include "support/file_names.h"

namespace lumivex {

inline constexpr const char* COPY_COMMAND_LINE_LABEL = "Copy command line";
inline constexpr const char* SAVE_SETTINGS_LABEL = "Save settings\xE2\x80\xA6";
inline constexpr const char* SETTINGS_DIALOG_TITLE = "Lumivex - Save settings";
// As bsp_filter before PrepareFileFilter: each '|' becomes a NUL.
inline constexpr const char* SETTINGS_FILTER_TEXT = "Settings Files (*.json)|*.json|";
inline constexpr const char* COPIED_LINE_NOTE = "Command line copied";
inline constexpr const char* SETTINGS_SAVED_NOTE = "Settings saved as ";
// What lumivex-cli is called on every system's command line.
inline constexpr const char* CLI_PROGRAM_NAME = "lumivex-cli";

// What a save from the window would apply now.
struct DialogSettings {
    AdjustmentSettings adjustment;
    // The sky-name field's text where it is not the sky name the map
    // offers (which the command line keeps when it is given none); nothing
    // while the entity text is kept as it is.
    std::optional<std::string> sky;
    // The map was loaded after a Yes to the lenient question.
    bool lenient = false;
};

// The window's slider and sky-name field, the preview's curve and limit,
// and how the loaded map was read.
DialogSettings DialogSettingsOf(DialogWindow& window);

// Every setting the dialogs have, by its key, as a settings file holds it.
// A sky name outside printable ASCII goes under "sky-bytes", escaped, so
// that the file gives its exact bytes.
std::vector<Setting> SettingsOf(const DialogSettings& settings);

// lumivex-cli's arguments, the program first: each setting the command line
// would not leave so by itself, then "-o" output and the map.
std::vector<std::string> CommandArgumentsOf(const DialogSettings& settings, const std::string& map,
                                            const std::string& output);

// The name the copied line writes instead of the map's own: "NAME.bsp"
// (".bsp" in any letter case) gives "NAME_adjusted.bsp".
std::string AdjustedMapName(const std::string& title);

// Whether path would be the map read: the same name as the system compares
// names, or another name of the same file. A line pasted as it was copied
// must never replace a map maker's only copy.
bool NamesTheMap(const std::string& path, const std::string& map, PathStyle style = kNativePathStyle);

// Where the desktop dialogs' copied line writes: the loaded map's file name
// in the folder the save dialog opens in, unless that is the loaded map
// itself (as right after a load), then AdjustedMapName in that folder.
std::string CopiedLineOutput();

// "Copy command line" in a desktop dialog: the line for the loaded map at
// the window's settings, quoted for shell; empty while no map is loaded.
std::string CopiedCommandLine(DialogWindow& window, Shell shell);

// "Save settings…": refused while no map is loaded; else the settings file
// written where choose says (nothing when it is cancelled), replacing a file
// there only as a save replaces a map. A failed write shows its message.
// The path written, or nothing.
std::optional<std::string> RunSaveSettingsCommand(DialogWindow& window,
                                                  const std::function<std::optional<std::string>()>& choose);

}  // namespace lumivex
