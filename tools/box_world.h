// A world made of axis-aligned boxes of empty space in solid rock, and the
// BSP trees and wall rectangles that follow from it. Every coordinate is an
// integer and every plane is axial, so the sample map's tree, collision
// hulls and faces are exact and come out the same on every machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivex::sample_map {

using Point = std::array<std::int32_t, 3>;

// A closed box; lo < hi on every axis for a box of empty space.
struct Box {
    Point lo;
    Point hi;
};

// Child references inside a BoxTree: a node index (0 or more), the solid
// rock, or empty leaf k encoded as EmptyLeafRef(k).
inline constexpr int kSolidRef = -1;
constexpr int EmptyLeafRef(int leaf) { return -(leaf + 2); }
constexpr int EmptyLeafOf(int ref) { return -ref - 2; }

// Splits its region on the plane "coordinate on axis == coord". children[0]
// is the front side (coordinate >= coord), children[1] the back side.
struct BoxNode {
    std::size_t axis;
    std::int32_t coord;
    Box region;
    std::array<int, 2> children;
};

// A region of empty space that no further plane divides; path lists the
// nodes from the root down to the leaf's parent.
struct BoxLeaf {
    Box region;
    std::vector<int> path;
};

// Nodes are numbered in pre-order (the root is 0, a node comes before its
// front subtree, which comes before its back subtree); leaves in the order
// that walk meets them.
struct BoxTree {
    std::vector<BoxNode> nodes;
    std::vector<BoxLeaf> leaves;
};

// Divides region until each part is either all rock or all covered by
// empty. The boxes of empty must not overlap (they may touch), and region
// must hold them with room to spare, so that every side of every empty leaf
// is the plane of one of its nodes.
BoxTree BuildBoxTree(const Box& region, const std::vector<Box>& empty);

// The places where a box from hull_mins to hull_maxs around a point fits
// wholly inside empty: the free space of a moving body, as disjoint boxes.
std::vector<Box> ErodeBoxes(const std::vector<Box>& empty, const Point& hull_mins, const Point& hull_maxs);

// A wall: a rectangle on the side of an empty leaf where rock lies behind it.
// area is flat on axis (area.lo[axis] == area.hi[axis] == coord).
struct WallRect {
    std::size_t axis;
    std::int32_t coord;
    bool faces_positive;  // the leaf lies on the side where the axis grows
    int leaf;
    int node;  // the node whose plane the wall lies on
    Box area;
};

// Every wall of every empty leaf, grouped by node in node order.
std::vector<WallRect> WallsOf(const BoxTree& tree);

// Whether p lies in one of the boxes, boundaries included.
bool InsideAnyBox(const std::vector<Box>& boxes, const std::array<double, 3>& p);

}  // namespace lumivex::sample_map
