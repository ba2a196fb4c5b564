// What the open and save dialogs share on every platform.
#include "frontend/file_choice.h"

#include <algorithm>

namespace lumivex {

std::string initial_directory;
std::string bsp_filter = "BSP Files (*.bsp)|*.bsp|";

void PrepareFileFilter() { std::replace(bsp_filter.begin(), bsp_filter.end(), '|', '\0'); }

void RememberDirectoryOf(const std::string& path) {
    ExtractDirectory(path, initial_directory, MAX_DIALOG_PATH);
}

}  // namespace lumivex
