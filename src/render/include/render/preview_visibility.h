// What the game draws from where the camera stands: the map's visibility
// data (for each leaf of the world, a run-length row of bits naming the
// leaves it can see) decides which world faces and which brush entities a
// view from the player's eye shows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bsp/map_store.h"

namespace lumivex {

struct VisibilityNode {
    std::array<double, 3> normal{};
    double distance = 0.0;
    std::array<std::int32_t, 2> children{};  // a node, or -1 - leaf for a leaf
};

// The parts of the map's tree and visibility data the preview reads, copied
// out when its scene is built, and which scene faces and models hang on them.
struct PreviewVisibility {
    std::vector<VisibilityNode> nodes;
    std::int32_t head_node = -1;  // the world's first node; -1: no tree
    std::vector<std::int32_t> leaf_contents;
    std::vector<std::int32_t> leaf_rows;  // each leaf's offset in data, -1 for none
    std::int32_t row_leaves = 0;          // how many leaves (from leaf 1) a row covers
    std::vector<std::uint8_t> data;       // the visibility lump
    // The scene faces of the world each leaf marks (index leaf_faces_begin[leaf]
    // to leaf_faces_begin[leaf + 1] into leaf_faces).
    std::vector<std::int32_t> leaf_faces_begin;
    std::vector<std::int32_t> leaf_faces;
    // For each scene model: true for the world; else the leaves its bounds
    // touch, as for leaves.
    std::vector<std::int32_t> face_models;  // each scene face's model
    std::vector<std::uint8_t> model_is_world;
    std::vector<std::int32_t> model_leaves_begin;
    std::vector<std::int32_t> model_leaves;
};

// A brush model of the scene, as AddModels places it.
struct PlacedBounds {
    bool world = false;
    std::array<double, 3> mins{};
    std::array<double, 3> maxs{};
};

// The visibility of map for a scene whose faces came from the lump faces
// face_numbers (-1 for a face of a brush entity), each of the scene model
// face_models names, and whose models are placed as models says. Every
// index is checked; what does not hold is left out.
PreviewVisibility VisibilityOf(const BspData& map, const std::vector<std::int32_t>& face_numbers,
                               std::vector<std::int32_t> face_models,
                               const std::vector<PlacedBounds>& models);

// The leaf of the world that point lies in, walking the tree as the engine
// does (the front side when the point lies strictly in front of a node's
// plane); -1 when there is no tree or it cannot be walked.
std::int32_t LeafAt(const PreviewVisibility& visibility, const std::array<double, 3>& point);

// For each leaf, whether the row of leaf from shows it: the row decompressed
// as the engine does (a zero byte, then a count of zero bytes), every read
// inside the lump. Empty when everything is seen: no row (the leaf has
// none, there is no visibility data, or the row runs out of the lump).
std::vector<std::uint8_t> LeavesSeenFrom(const PreviewVisibility& visibility, std::int32_t from);

// For each scene face, 1 when a view from eye draws it: a world face a seen
// leaf marks, a brush entity's face whose bounds touch a seen leaf. Empty:
// every face (no visibility data, or the eye outside the world).
std::vector<std::uint8_t> FacesInSight(const PreviewVisibility& visibility, const std::array<double, 3>& eye);

}  // namespace lumivex
