// Small maps on disk for the window tests, and what a saved copy holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QString>

namespace lumivex::fixtures {

// A small map whose world entity has the given "skyname" (none when empty),
// and one light, written to path.
void WriteTestMap(const std::filesystem::path& path, const std::string& sky_name);

// The world's "skyname" in a map file, or nothing when the key is absent.
std::optional<std::string> SkyNameInFile(const std::filesystem::path& path);

QString ToQString(const std::filesystem::path& path);

}  // namespace lumivex::fixtures
