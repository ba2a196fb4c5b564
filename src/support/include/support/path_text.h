// Paths between the core's text (UTF-8 on Windows, the system's bytes
// elsewhere) and std::filesystem, whose narrow strings on Windows are in
// the system's code page and so cannot hold every name.
#pragma once

#include <filesystem>
#include <string>

namespace lumivex {

std::filesystem::path PathOfText(const std::string& text);
std::string TextOfPath(const std::filesystem::path& path);

}  // namespace lumivex
