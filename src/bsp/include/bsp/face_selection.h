// Which faces of a map a selection holds, and which bytes of the lighting
// lump their blocks cover: the part of a map a save adjusts when the user
// names a box, a texture, a brush entity or a light style.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/face_blocks.h"

namespace lumivex {

struct BspData;

// The highest style a selection can name: 255 is NO_STYLE, no block.
inline constexpr std::int32_t MAX_SELECTED_STYLE = 254;

// A box in world units, each side closed; lo is at most hi on every axis.
struct SelectionBox {
    std::array<double, 3> lo{};
    std::array<double, 3> hi{};
    friend bool operator==(const SelectionBox&, const SelectionBox&) = default;
};

// Each list holds any number of choices, a face meeting any one of them;
// a face is selected when it meets every list that is not empty. An empty
// selection holds every face and every block.
struct FaceSelection {
    // Faces whose corners' bounds meet a box, as the map stores the corners.
    std::vector<SelectionBox> boxes{};
    // Globs of the faces' texture names: '*' any run, '?' any one byte,
    // ASCII letter case folded.
    std::vector<std::string> textures{};
    // Brush models by number: 0 the world, N the entity whose "model" is "*N".
    std::vector<std::int32_t> models{};
    // Light styles, 0 to MAX_SELECTED_STYLE: faces with a block of one, and
    // of those faces only the blocks of the styles named.
    std::vector<std::int32_t> styles{};

    bool HoldsEveryFace() const {
        return boxes.empty() && textures.empty() && models.empty() && styles.empty();
    }
    friend bool operator==(const FaceSelection&, const FaceSelection&) = default;
};

// True when the name matches the glob, letter case folded in ASCII.
bool TextureNameMatches(const std::string& glob, const std::string& name);

// The name of the face's texture as the textures lump holds it, up to its
// first NUL; empty when the texture info or its texture cannot be read.
std::string FaceTextureName(const BspData& map, const Face& face);

// What a selection holds of a map: its faces, and the bytes of their blocks
// (only the named styles' blocks when styles are named), ascending and
// apart. Each block is widened to the samples it touches, counted in byte
// triples from the lump's start, so that a rule on whole samples sees each
// sample whole; the blocks of a face whose offset is a multiple of 3 (as a
// compiler writes them) stay as they are. Blocks are cut at the lump's end.
struct SelectedFaces {
    std::vector<std::int32_t> faces;  // ascending face numbers
    std::vector<ByteRange> bytes;

    std::int64_t ByteCount() const;
};

// The faces of map a selection holds, and their blocks in a lighting lump
// of lighting_size bytes.
SelectedFaces SelectFaces(const BspData& map, const FaceSelection& selection, std::int64_t lighting_size);

// How many faces of map the selection holds, without their blocks.
std::int64_t SelectedFaceCount(const BspData& map, const FaceSelection& selection);

}  // namespace lumivex
