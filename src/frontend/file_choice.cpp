// What the open and save dialogs share on every platform.
#include "frontend/file_choice.h"

#include <algorithm>

namespace lumivex {

namespace {
constexpr const char* kUnpreparedFilter = "BSP Files (*.bsp)|*.bsp|";
}  // namespace

std::string initial_directory;
std::string bsp_filter = kUnpreparedFilter;

void PrepareFileFilter() { std::replace(bsp_filter.begin(), bsp_filter.end(), '|', '\0'); }

void ResetFileChoice() {
    initial_directory.clear();
    bsp_filter = kUnpreparedFilter;
}

void RememberDirectoryOf(const std::string& path) {
    ExtractDirectory(path, initial_directory, MAX_DIALOG_PATH);
}

}  // namespace lumivex
