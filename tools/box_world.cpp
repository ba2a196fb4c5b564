/*
 * Turns a world described by boxes of empty space into a tree of axis-aligned dividing planes, and
 * derives walls and body positions from the same kind of data. BuildBoxTree splits a region until
 * its pieces are wholly solid or wholly empty; WallsOf then reads the finished leaves and their
 * node paths. ErodeBoxes works before the tree: its result is again a list of disjoint boxes, fit
 * for BuildBoxTree. Coverage is tested by adding up clipped volumes, so input boxes must not
 * overlap, or shared space would count twice.
 */
#include "box_world.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "support/fatal_error.h"

namespace lumivex::sample_map {
namespace {

// Sides are widened to 64 bits before they are subtracted and multiplied. The product fits as long
// as each side is shorter than 2^21.
std::int64_t Volume(const Box& box) {
    std::int64_t volume = 1;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        volume *= std::int64_t{box.hi[axis]} - box.lo[axis];
    }
    return volume;
}

// The part of box inside region; false when it has no volume.
bool Clip(const Box& box, const Box& region, Box& part) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        part.lo[axis] = std::max(box.lo[axis], region.lo[axis]);
        part.hi[axis] = std::min(box.hi[axis], region.hi[axis]);
        // Boxes that merely touch do not count: 0..64 against 64..128 gives lo = hi = 64. On
        // false, part is left half written and must not be used.
        if (part.lo[axis] >= part.hi[axis]) {
            return false;
        }
    }
    return true;
}

class TreeBuilder {
  public:
    BoxTree tree;

    // Returns a reference to the subtree for region: a node index, or a solid or leaf reference.
    // Children receive the already clipped boxes, so the list they search holds nothing outside
    // their parent.
    int Build(const Box& region, const std::vector<Box>& empty) {
        std::vector<Box> inside;
        std::int64_t covered = 0;
        for (const Box& box : empty) {
            Box part{};
            if (Clip(box, region, part)) {
                inside.push_back(part);
                covered += Volume(part);
            }
        }
        if (inside.empty()) {
            return kSolidRef;
        }
        // Several boxes may fill the region together; it still becomes one leaf, with no planes
        // between them.
        if (covered == Volume(region)) {
            // The leaf keeps a copy of the path, its ancestors from the root down, because path_
            // changes as the recursion goes on.
            tree.leaves.push_back({region, path_});
            return EmptyLeafRef(static_cast<int>(tree.leaves.size()) - 1);
        }

        const auto [axis, coord] = ChooseSplit(region, inside);
        const int index = static_cast<int>(tree.nodes.size());
        // Added before the children are built, so a parent comes before its descendants and the
        // root is node 0. The child references are placeholders until both calls return.
        tree.nodes.push_back({axis, coord, region, {kSolidRef, kSolidRef}});
        Box front = region;
        front.lo[axis] = coord;
        Box back = region;
        back.hi[axis] = coord;
        path_.push_back(index);
        const int front_ref = Build(front, inside);
        const int back_ref = Build(back, inside);
        path_.pop_back();
        // Looked up again by index, since the recursive calls may have grown the vector and moved
        // its nodes. The front child, on the high side of the plane, comes first.
        tree.nodes[static_cast<std::size_t>(index)].children = {front_ref, back_ref};
        return index;
    }

  private:
    std::vector<int> path_;

    // Prefers a plane that cuts no box, then the one that shares the boxes
    // out most evenly; the first of equals wins, so the tree is always the same.
    static std::pair<std::size_t, std::int32_t> ChooseSplit(const Box& region,
                                                            const std::vector<Box>& inside) {
        std::pair<std::size_t, std::int32_t> best{0, 0};
        int best_cost = std::numeric_limits<int>::max();
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (const Box& candidate : inside) {
                for (const std::int32_t coord : {candidate.lo[axis], candidate.hi[axis]}) {
                    // A plane on the region's border would leave one half without volume and the
                    // other unchanged, so the recursion would never end.
                    if (coord <= region.lo[axis] || coord >= region.hi[axis]) {
                        continue;
                    }
                    int cut = 0;
                    int front = 0;
                    int back = 0;
                    for (const Box& box : inside) {
                        cut += box.lo[axis] < coord && box.hi[axis] > coord ? 1 : 0;
                        front += box.hi[axis] > coord ? 1 : 0;
                        back += box.lo[axis] < coord ? 1 : 0;
                    }
                    // One cut outweighs any imbalance while there are fewer than 1024 boxes. Boxes
                    // split 1 to 2 by a clean plane cost 1; a plane that cuts one box and has one
                    // on either side counts 2 and 2, and costs 1024.
                    const int cost = cut * 1024 + std::abs(front - back);
                    if (cost < best_cost) {
                        best_cost = cost;
                        best = {axis, coord};
                    }
                }
            }
        }
        // Disjoint boxes that don't fill the region have a side strictly inside it. Overlapping
        // ones may not: the whole region given twice has double the volume and no plane to offer.
        if (best_cost == std::numeric_limits<int>::max()) {
            FatalError("make_sample_map: no plane divides a mixed region");
        }
        return best;
    }
};

// Sorting must come first, as std::unique drops only neighbouring duplicates.
std::vector<std::int32_t> SortedUnique(std::vector<std::int32_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Cells of a 2D or 3D grid, x fastest.
class CellGrid {
  public:
    CellGrid(std::size_t nx, std::size_t ny, std::size_t nz)
        : nx_(nx), ny_(ny), cells_(nx * ny * nz, false) {}
    // Returns a proxy to the stored bit, so callers can assign through it. Indices are not
    // checked.
    std::vector<bool>::reference operator()(std::size_t x, std::size_t y, std::size_t z) {
        // With nx_ = 4 and ny_ = 3, cell (1, 2, 1) is at (1 * 3 + 2) * 4 + 1 = 21.
        return cells_[(z * ny_ + y) * nx_ + x];
    }

  private:
    std::size_t nx_;
    std::size_t ny_;
    std::vector<bool> cells_;
};

// Joins the marked cells of a grid into boxes, greedily along x, then y,
// then z; the marks are used up.
std::vector<Box> MergeCells(CellGrid& marked, const std::array<std::vector<std::int32_t>, 3>& lines) {
    // n grid lines bound n - 1 cells. Each list needs at least one line, because the subtraction
    // is unsigned.
    const std::size_t nx = lines[0].size() - 1;
    const std::size_t ny = lines[1].size() - 1;
    const std::size_t nz = lines[2].size() - 1;
    std::vector<Box> boxes;
    for (std::size_t z = 0; z < nz; ++z) {
        for (std::size_t y = 0; y < ny; ++y) {
            for (std::size_t x = 0; x < nx; ++x) {
                if (!marked(x, y, z)) {
                    continue;
                }
                std::size_t x_end = x + 1;
                while (x_end < nx && marked(x_end, y, z)) {
                    ++x_end;
                }
                // Tests the whole run x..x_end in another row, so the box grows only by complete
                // rows. In an L of cells (0,0), (1,0) and (0,1), the first box takes the two cells
                // of row 0 and stops, as (1,1) is unmarked.
                auto row_marked = [&](std::size_t row, std::size_t slab) {
                    for (std::size_t i = x; i < x_end; ++i) {
                        if (!marked(i, row, slab)) {
                            return false;
                        }
                    }
                    return true;
                };
                std::size_t y_end = y + 1;
                while (y_end < ny && row_marked(y_end, z)) {
                    ++y_end;
                }
                auto slab_marked = [&](std::size_t slab) {
                    for (std::size_t row = y; row < y_end; ++row) {
                        if (!row_marked(row, slab)) {
                            return false;
                        }
                    }
                    return true;
                };
                std::size_t z_end = z + 1;
                while (z_end < nz && slab_marked(z_end)) {
                    ++z_end;
                }
                // Clearing the taken cells keeps the boxes disjoint and makes the scan pass over
                // them later.
                for (std::size_t k = z; k < z_end; ++k) {
                    for (std::size_t j = y; j < y_end; ++j) {
                        for (std::size_t i = x; i < x_end; ++i) {
                            marked(i, j, k) = false;
                        }
                    }
                }
                // The end indices are one past the last cell, which is the index of the grid line
                // that closes it.
                boxes.push_back({{lines[0][x], lines[1][y], lines[2][z]},
                                 {lines[0][x_end], lines[1][y_end], lines[2][z_end]}});
            }
        }
    }
    return boxes;
}

}  // namespace

BoxTree BuildBoxTree(const Box& region, const std::vector<Box>& empty) {
    TreeBuilder builder;
    // A result of 0 is the root node, so the region was split. A region wholly solid or wholly
    // empty creates no node and is refused.
    if (builder.Build(region, empty) != 0) {
        FatalError("make_sample_map: the world needs at least one dividing plane");
    }
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(builder.tree);
}

// Returns where the body's origin may be so that the body lies wholly in empty space. Along one
// axis, a box 0..100 and a hull -16..16 give the lines -16, 16, 84 and 116, and only 16..84 fits.
// The hull must have extent on every axis, as the fit is judged by volume.
std::vector<Box> ErodeBoxes(const std::vector<Box>& empty, const Point& hull_mins, const Point& hull_maxs) {
    // Whether the body fits changes only where one of its sides meets a side
    // of a box, so it is the same all over each cell of this grid.
    std::array<std::vector<std::int32_t>, 3> lines;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::vector<std::int32_t> values;
        for (const Box& box : empty) {
            for (const std::int32_t side : {box.lo[axis], box.hi[axis]}) {
                // The origin at which the body's low side meets this side; the next line does the
                // same for its high side.
                values.push_back(side - hull_mins[axis]);
                values.push_back(side - hull_maxs[axis]);
            }
        }
        lines[axis] = SortedUnique(std::move(values));
    }

    // Tested at each cell's centre in doubled coordinates, which keep the
    // centre an integer: the body fits when empty covers all of its volume.
    const std::size_t nx = lines[0].size() - 1;
    const std::size_t ny = lines[1].size() - 1;
    const std::size_t nz = lines[2].size() - 1;
    CellGrid fits(nx, ny, nz);
    std::vector<Box> doubled = empty;
    for (Box& box : doubled) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Doubled coordinates must still fit in 32 bits.
            box.lo[axis] *= 2;
            box.hi[axis] *= 2;
        }
    }
    for (std::size_t z = 0; z < nz; ++z) {
        for (std::size_t y = 0; y < ny; ++y) {
            for (std::size_t x = 0; x < nx; ++x) {
                const std::array<std::size_t, 3> cell = {x, y, z};
                Box body{};
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    const auto& line = lines[axis];
                    const std::size_t i = cell[axis];
                    // The sum of both ends is twice the centre: 16 and 84 give 100, and the hull
                    // -16..16 then spans 68..132 against a box doubled to 0..200.
                    const std::int32_t centre = line[i] + line[i + 1];
                    body.lo[axis] = centre + 2 * hull_mins[axis];
                    body.hi[axis] = centre + 2 * hull_maxs[axis];
                }
                std::int64_t covered = 0;
                for (const Box& box : doubled) {
                    Box part{};
                    if (Clip(box, body, part)) {
                        covered += Volume(part);
                    }
                }
                // Summing lets a body span adjoining boxes: it fits across 0..64 and 64..128
                // though neither holds it alone.
                fits(x, y, z) = covered == Volume(body);
            }
        }
    }
    return MergeCells(fits, lines);
}

// Takes the six sides of each leaf, removes what opens onto other leaves and returns the rest as
// flat rectangles facing rock.
std::vector<WallRect> WallsOf(const BoxTree& tree) {
    std::vector<WallRect> walls;
    const int leaf_count = static_cast<int>(tree.leaves.size());
    for (int leaf = 0; leaf < leaf_count; ++leaf) {
        const BoxLeaf& here = tree.leaves[static_cast<std::size_t>(leaf)];
        const Box& region = here.region;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::size_t u = (axis + 1) % 3;
            const std::size_t v = (axis + 2) % 3;
            for (const bool low_side : {true, false}) {
                const std::int32_t coord = low_side ? region.lo[axis] : region.hi[axis];

                // Parts of this side that open onto another empty leaf.
                std::vector<Box> openings;
                for (const BoxLeaf& other : tree.leaves) {
                    const std::int32_t touching = low_side ? other.region.hi[axis] : other.region.lo[axis];
                    if (&other == &here || touching != coord) {
                        continue;
                    }
                    Box opening = other.region;
                    // The neighbour only touches this leaf, so Clip would reject it. Giving it the
                    // leaf's own extent along the axis leaves just the two side axes to decide the
                    // overlap.
                    opening.lo[axis] = region.lo[axis];
                    opening.hi[axis] = region.hi[axis];
                    Box part{};
                    if (Clip(opening, region, part)) {
                        openings.push_back(part);
                    }
                }

                std::array<std::vector<std::int32_t>, 3> lines;
                // A slab one unit thick gives the grid a single layer of cells on this axis; the
                // boxes are flattened again below.
                lines[axis] = {coord, coord + 1};
                for (const std::size_t side_axis : {u, v}) {
                    // The side's own edges bound the grid, so a side without openings is one cell
                    // and one wall.
                    std::vector<std::int32_t> values = {region.lo[side_axis], region.hi[side_axis]};
                    for (const Box& opening : openings) {
                        values.push_back(opening.lo[side_axis]);
                        values.push_back(opening.hi[side_axis]);
                    }
                    lines[side_axis] = SortedUnique(std::move(values));
                }
                CellGrid rock(lines[0].size() - 1, lines[1].size() - 1, lines[2].size() - 1);
                const std::size_t nu = lines[u].size() - 1;
                const std::size_t nv = lines[v].size() - 1;
                for (std::size_t j = 0; j < nv; ++j) {
                    for (std::size_t i = 0; i < nu; ++i) {
                        std::array<std::size_t, 3> cell{};
                        cell[u] = i;
                        cell[v] = j;
                        const std::int32_t cu = lines[u][i];
                        const std::int32_t cv = lines[v][j];
                        bool open = false;
                        for (const Box& opening : openings) {
                            // Opening edges are grid lines, so a cell is wholly open or wholly
                            // closed and its low corner decides.
                            open = open || (opening.lo[u] <= cu && cu < opening.hi[u] &&
                                            opening.lo[v] <= cv && cv < opening.hi[v]);
                        }
                        rock(cell[0], cell[1], cell[2]) = !open;
                    }
                }

                int node = -1;
                for (const int ancestor : here.path) {
                    const BoxNode& candidate = tree.nodes[static_cast<std::size_t>(ancestor)];
                    // At most one ancestor matches: after a split its plane is a border of both
                    // halves and cannot be chosen again below.
                    if (candidate.axis == axis && candidate.coord == coord) {
                        node = ancestor;
                    }
                }
                // A side on the outer border of the whole region has no dividing plane, so empty
                // space must stay clear of that border.
                if (node < 0) {
                    FatalError("make_sample_map: a wall of leaf %d lies on no node", leaf);
                }
                // On a z side 0..128 square with an opening at x 32..96, y 0..64, this yields
                // three walls: x 0..32 and x 96..128 at full height, and x 32..96 at y 64..128.
                for (Box area : MergeCells(rock, lines)) {
                    area.hi[axis] = coord;
                    walls.push_back({axis, coord, low_side, leaf, node, area});
                }
            }
        }
    }
    // Makes the walls of one node contiguous; the stable sort keeps leaf order within a node.
    std::stable_sort(walls.begin(), walls.end(),
                     [](const WallRect& a, const WallRect& b) { return a.node < b.node; });
    return walls;
}

// Bounds are inclusive, so a point on a box's face counts as inside. An empty list gives false.
bool InsideAnyBox(const std::vector<Box>& boxes, const std::array<double, 3>& p) {
    for (const Box& box : boxes) {
        bool inside = true;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            inside = inside && box.lo[axis] <= p[axis] && p[axis] <= box.hi[axis];
        }
        if (inside) {
            return true;
        }
    }
    return false;
}

}  // namespace lumivex::sample_map
