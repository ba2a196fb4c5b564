// Start-up and the message loop of the dialog program.
#pragma once

#include <optional>
#include <string>

#include "frontend/dialog_commands.h"

namespace lumivex {

class Platform;

// Before the first window: no settings file anywhere, the first file dialog
// in the program's own directory, the file filter prepared, no map loaded.
void PrepareStartup();

// Fatal errors as a modal box captioned "Error" on top of every window;
// while it shows no command reaches the workflow. FatalError then exits 1.
void InstallDialogFatalErrorSink(Platform& platform);

// Needs a QApplication: shows the main window, with the map given on the
// command line loaded when there is one, and runs until it closes.
int RunMainDialog(Platform& platform, const std::optional<std::string>& map = std::nullopt);

// --version and --help, answered before any window system is needed: the
// status to end with, or nothing when the dialog is to start.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

// The map to open at start, once Qt has taken its own options out of the
// command line; nothing without one.
std::optional<std::string> MapOnCommandLine(int argc, const char* const* argv);

// The whole program; "Can't create Dialog" and status 1 without a display.
int LumivexMain(int argc, char** argv);

}  // namespace lumivex
