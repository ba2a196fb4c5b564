// Synthetic maps of a chosen size for benchmarks: big lighting, textures and
// visibility lumps around a small but complete map with light entities.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace lumivex::bench {

std::string LightEntities(int count);

// Writes a map of about megabytes MB to path.
void WriteSyntheticMap(const std::filesystem::path& path, std::size_t megabytes);

}  // namespace lumivex::bench
