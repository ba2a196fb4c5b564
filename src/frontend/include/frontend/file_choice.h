// What the open and save dialogs share on every platform: their titles and
// filter, the folder the next one starts in, and the ".bsp" rule.
#pragma once

#include <string>

#include "support/file_names.h"

namespace lumivex {

inline constexpr const char* LOAD_DIALOG_TITLE = "Lumivex - Select BSP file to load";
inline constexpr const char* SAVE_DIALOG_TITLE = "Lumivex - Save BSP file";

// Where the next open or save dialog starts; paths here are the core's text
// (UTF-8 on Windows).
extern std::string initial_directory;

// "BSP Files (*.bsp)|*.bsp|" until PrepareFileFilter turns every '|' into a
// NUL: description, NUL, pattern, NUL (and the string's own terminator).
extern std::string bsp_filter;

void PrepareFileFilter();

// No starting folder and the filter as yet unprepared, as at program start.
void ResetFileChoice();

struct ChosenMap {
    std::string path;   // full path
    std::string title;  // name and extension without the directory
};

// A path an open or save dialog gave with OK: its folder becomes the next
// starting folder.
void RememberDirectoryOf(const std::string& path);

}  // namespace lumivex
