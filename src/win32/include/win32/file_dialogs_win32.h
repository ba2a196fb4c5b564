// The system's open and save dialogs, centred over their owner, and the
// centring itself.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

#include "frontend/file_choice.h"

namespace lumivex {

// The map to load; remembers its folder on OK only.
std::optional<ChosenMap> AskLoadPath(HWND owner);

// The file to write as typed, before the ".bsp" rule; remembers its folder on OK only.
std::optional<ChosenMap> AskSaveName(HWND owner);

// The file to write a settings file to, as typed; remembers nothing, so the
// map's dialogs start where they did.
std::optional<std::string> AskSettingsPath(HWND owner);

// Centres window over its parent (for a top-level window, its owner), or
// over the desktop when it has none. True when the move succeeded.
bool CenterWindow(HWND window);

UINT_PTR CALLBACK FileDialogHook(HWND hook, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace lumivex
