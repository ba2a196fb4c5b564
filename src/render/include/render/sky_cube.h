// The sky as the game draws it: six images, gfx/env/<sky name><side>.tga
// (or .bmp), one a side of a cube around the eye, each sky pixel taken
// from the image its ray points into.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/images.h"

namespace lumivex {

// The sides' file name endings, in the order of SkyCube::sides: towards +x,
// +y, -x, -y, up and down.
inline constexpr std::array<const char*, 6> SKY_SIDES = {"rt", "bk", "lf", "ft", "up", "dn"};
// The kinds of file a side is looked for as, in order.
inline constexpr std::array<const char*, 2> SKY_IMAGE_EXTENSIONS = {".tga", ".bmp"};

// gfx/env/<sky name><side><extension>, relative to a folder of the search.
std::filesystem::path SkyImagePath(const std::string& sky_name, const char* side, const char* extension);

// The sky's six images, each the first found in the folders (as
// AssetFolders orders them); nothing unless all six are found and read.
std::optional<SkyCube> LoadSkyCube(const std::vector<std::filesystem::path>& folders,
                                   const std::string& sky_name);

// The colour the cube shows in a direction (x, y, z; z up), nearest texel.
std::array<std::uint8_t, 3> SkyColourToward(const SkyCube& sky, const std::array<double, 3>& direction);

}  // namespace lumivex
