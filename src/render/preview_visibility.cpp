// The map's visibility data as the engine reads it: the camera's leaf by
// the tree, its row of seen leaves decompressed, and the faces those leaves
// and the brush entities touching them hold.
#include "render/preview_visibility.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace lumivex {

namespace {

// The engine's contents of the leaf outside the world.
constexpr std::int32_t kContentsSolid = -2;
// The engine widens a brush entity's bounds by a unit on every side when it
// finds the leaves they touch.
constexpr double kBoundsMargin = 1.0;

// Index lists of many owners in one array: owner k's run is
// items[begin[k]] to items[begin[k + 1]].
void AppendRun(std::vector<std::int32_t>& begin, std::vector<std::int32_t>& items,
               const std::vector<std::int32_t>& run) {
    // The first owner also brings the leading 0, so n owners give n + 1 entries and the last run
    // has an end to read. The runs {4, 7}, {} and {2} leave begin as 0, 2, 2, 3 and items as 4, 7,
    // 2. An owner with nothing must still be appended, or every later owner's number would shift.
    if (begin.empty()) {
        begin.push_back(0);
    }
    items.insert(items.end(), run.begin(), run.end());
    begin.push_back(static_cast<std::int32_t>(items.size()));
}

std::vector<VisibilityNode> NodesOf(const BspData& map) {
    std::vector<VisibilityNode> nodes;
    nodes.reserve(static_cast<std::size_t>(std::max(map.num_nodes, 0)));
    for (std::int32_t i = 0; i < map.num_nodes; ++i) {
        const Node& node = map.nodes[static_cast<std::size_t>(i)];
        VisibilityNode out;
        if (node.plane >= 0 && node.plane < map.num_planes) {
            const Plane& plane = map.planes[static_cast<std::size_t>(node.plane)];
            out.normal = {static_cast<double>(plane.normal[0]), static_cast<double>(plane.normal[1]),
                          static_cast<double>(plane.normal[2])};
            out.distance = static_cast<double>(plane.distance);
        }
        for (std::size_t side = 0; side < 2; ++side) {
            const std::int32_t child = node.children[side];
            // A child of 0 or more is a node, a negative one is leaf -1 - child: -1 is leaf 0 and
            // -5 is leaf 4. Checking both ranges here lets LeafAt and LeavesTouched index the
            // nodes and leaves without tests of their own.
            const bool valid = child >= 0 ? child < map.num_nodes : -1 - child < map.num_leaves;
            // A child that leaves its lump leads to the solid leaf 0.
            out.children[side] = valid ? child : -1;
        }
        nodes.push_back(out);
    }
    return nodes;
}

// Which sides of the plane the box reaches: 1 the front, 2 the back.
int SidesOfBox(const VisibilityNode& node, const PlacedBounds& box) {
    // The dot product's extremes over the box's corners, taken axis by axis; min and max sort out
    // a negative normal. With normal (1, 0, 0) and distance 10, x from 8 to 12 gives 3, both
    // sides, while x from 10 to 12 gives 1, since a box that just touches the plane from the front
    // does not reach the back.
    double most = 0.0;
    double least = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double a = node.normal[axis] * box.mins[axis];
        const double b = node.normal[axis] * box.maxs[axis];
        most += std::max(a, b);
        least += std::min(a, b);
    }
    return (most >= node.distance ? 1 : 0) | (least < node.distance ? 2 : 0);
}

// The leaves (but the solid ones) the box reaches from the head node; each
// node is entered once, so a tree that loops ends all the same.
std::vector<std::int32_t> LeavesTouched(const PreviewVisibility& visibility, const PlacedBounds& box) {
    std::vector<std::int32_t> leaves;
    if (visibility.head_node < 0) {
        return leaves;
    }
    // Marks are set when a node is taken off the stack, so one may wait there twice but is
    // expanded once.
    std::vector<std::uint8_t> entered(visibility.nodes.size(), 0);
    std::vector<std::int32_t> pending = {visibility.head_node};
    while (!pending.empty()) {
        const std::int32_t at = pending.back();
        pending.pop_back();
        if (at < 0) {
            const std::int32_t leaf = -1 - at;
            if (leaf > 0 && visibility.leaf_contents[static_cast<std::size_t>(leaf)] != kContentsSolid) {
                leaves.push_back(leaf);
            }
            continue;
        }
        if (entered[static_cast<std::size_t>(at)] != 0) {
            continue;
        }
        entered[static_cast<std::size_t>(at)] = 1;
        const VisibilityNode& node = visibility.nodes[static_cast<std::size_t>(at)];
        const int sides = SidesOfBox(node, box);
        if ((sides & 1) != 0) {
            pending.push_back(node.children[0]);
        }
        if ((sides & 2) != 0) {
            pending.push_back(node.children[1]);
        }
    }
    // Leaves carry no mark, so two parents sharing one would list it twice; unique needs the
    // sorted order to drop the repeat.
    std::sort(leaves.begin(), leaves.end());
    leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
    return leaves;
}

// The world's scene faces of each leaf, through its mark surfaces.
void AddLeafFaces(const BspData& map, const std::vector<std::int32_t>& face_numbers,
                  PreviewVisibility& visibility) {
    // The inverse of face_numbers, from the map's face to its place in the scene, -1 for a face
    // the scene lacks. Numbers {5, 2} set entry 5 to 0 and entry 2 to 1; of a repeated number the
    // last place stays.
    std::vector<std::int32_t> scene_face(static_cast<std::size_t>(std::max(map.num_faces, 0)), -1);
    for (std::size_t i = 0; i < face_numbers.size(); ++i) {
        if (face_numbers[i] >= 0 && face_numbers[i] < map.num_faces) {
            scene_face[static_cast<std::size_t>(face_numbers[i])] = static_cast<std::int32_t>(i);
        }
    }
    std::vector<std::int32_t> run;
    for (std::int32_t leaf = 0; leaf < map.num_leaves; ++leaf) {
        const Leaf& record = map.leaves[static_cast<std::size_t>(leaf)];
        run.clear();
        for (std::int64_t k = 0; k < record.mark_surface_count; ++k) {
            const std::int64_t mark = std::int64_t{record.first_mark_surface} + k;
            if (mark >= map.num_mark_surfaces) {
                break;
            }
            const std::size_t face = map.mark_surfaces[static_cast<std::size_t>(mark)];
            if (face < scene_face.size() && scene_face[face] >= 0) {
                run.push_back(scene_face[face]);
            }
        }
        // Appended even when empty, so that a run's number is its leaf's number.
        AppendRun(visibility.leaf_faces_begin, visibility.leaf_faces, run);
    }
}

}  // namespace

PreviewVisibility VisibilityOf(const BspData& map, const std::vector<std::int32_t>& face_numbers,
                               std::vector<std::int32_t> face_models,
                               const std::vector<PlacedBounds>& models) {
    PreviewVisibility visibility;
    visibility.face_models = std::move(face_models);
    // The nodes, leaf contents and head node must be filled before the loop over the models,
    // because LeavesTouched reads all three.
    visibility.nodes = NodesOf(map);
    for (std::int32_t leaf = 0; leaf < map.num_leaves; ++leaf) {
        const Leaf& record = map.leaves[static_cast<std::size_t>(leaf)];
        visibility.leaf_contents.push_back(record.contents);
        visibility.leaf_rows.push_back(record.visibility_offset);
    }
    if (map.num_models > 0 && map.num_leaves > 0) {
        const Model& world = map.models[0];
        const std::int32_t head = world.head_nodes[0];
        // With -1 here LeafAt finds no leaf and LeavesTouched returns an empty list.
        visibility.head_node = head >= 0 && head < map.num_nodes ? head : -1;
        // LeavesSeenFrom writes entry k + 1 for each bit k, so the count must stay one below the
        // number of leaves: of 10 leaves at most 9 have bits. The test for a leaf above also keeps
        // the clamp's upper bound from falling below 0.
        visibility.row_leaves = std::clamp(world.vis_leaf_count, 0, map.num_leaves - 1);
    }
    if (map.visibility && map.visibility_size > 0) {
        visibility.data.assign(map.visibility.get(), map.visibility.get() + map.visibility_size);
    }
    AddLeafFaces(map, face_numbers, visibility);
    for (const PlacedBounds& model : models) {
        visibility.model_is_world.push_back(model.world ? 1 : 0);
        PlacedBounds widened = model;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            widened.mins[axis] -= kBoundsMargin;
            widened.maxs[axis] += kBoundsMargin;
        }
        // The world gets an empty run to keep the numbering; its faces are judged by the leaves
        // that hold them.
        AppendRun(visibility.model_leaves_begin, visibility.model_leaves,
                  model.world ? std::vector<std::int32_t>{} : LeavesTouched(visibility, widened));
    }
    return visibility;
}

std::int32_t LeafAt(const PreviewVisibility& visibility, const std::array<double, 3>& point) {
    std::int32_t at = visibility.head_node;
    // A walk longer than the nodes are many has gone round a loop.
    for (std::size_t steps = 0; at >= 0 && steps <= visibility.nodes.size(); ++steps) {
        const VisibilityNode& node = visibility.nodes[static_cast<std::size_t>(at)];
        const double d =
            node.normal[0] * point[0] + node.normal[1] * point[1] + node.normal[2] * point[2] - node.distance;
        // A point exactly on the plane goes to the back child.
        at = node.children[d > 0.0 ? 0 : 1];
    }
    // A walk cut short still stands on a node, so it gives -1 like a map without a tree; an end at
    // -4 gives leaf 3.
    return at < 0 && visibility.head_node >= 0 ? -1 - at : -1;
}

// An empty result means that no row could be read, which differs from a full-length row of zeros,
// where nothing is seen. FacesInSight passes the empty result on.
std::vector<std::uint8_t> LeavesSeenFrom(const PreviewVisibility& visibility, std::int32_t from) {
    if (from < 0 || static_cast<std::size_t>(from) >= visibility.leaf_rows.size() ||
        visibility.data.empty()) {
        return {};
    }
    const std::int64_t offset = visibility.leaf_rows[static_cast<std::size_t>(from)];
    const auto size = static_cast<std::int64_t>(visibility.data.size());
    if (offset < 0 || offset >= size) {
        return {};
    }
    // Rounded up to whole bytes: 9 leaves take 2.
    const std::int64_t row_bytes = (std::int64_t{visibility.row_leaves} + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes), 0);
    std::int64_t in = offset;
    for (std::int64_t out = 0; out < row_bytes;) {
        if (in >= size) {
            return {};
        }
        const std::uint8_t byte = visibility.data[static_cast<std::size_t>(in++)];
        // A nonzero byte stands for itself; a zero is followed by the number of zero bytes it
        // stands for. The bytes 5, 0, 3, 128 unpack to 5, 0, 0, 0, 128, whose set bits 0, 2 and 39
        // are leaves 1, 3 and 40.
        if (byte != 0) {
            row[static_cast<std::size_t>(out++)] = byte;
            continue;
        }
        if (in >= size) {
            return {};
        }
        // The row began as zeros, so a run only moves the position. One that passes the row's end
        // just ends the loop, and a count of 0 still uses up input, so the loop cannot stall.
        out += visibility.data[static_cast<std::size_t>(in++)];
    }
    // Bit k of the row is leaf k + 1; leaf 0, outside the world, is never seen.
    std::vector<std::uint8_t> seen(visibility.leaf_rows.size(), 0);
    for (std::int32_t k = 0; k < visibility.row_leaves; ++k) {
        seen[static_cast<std::size_t>(k) + 1] = (row[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1;
    }
    return seen;
}

std::vector<std::uint8_t> FacesInSight(const PreviewVisibility& visibility,
                                       const std::array<double, 3>& eye) {
    const std::int32_t leaf = LeafAt(visibility, eye);
    if (leaf <= 0 || visibility.leaf_contents[static_cast<std::size_t>(leaf)] == kContentsSolid) {
        return {};
    }
    const std::vector<std::uint8_t> seen = LeavesSeenFrom(visibility, leaf);
    if (seen.empty()) {
        return {};
    }
    // One flag for each scene face. The leaf lists hold places in face_numbers, so face_models
    // must be at least as long as that list was.
    std::vector<std::uint8_t> in_sight(visibility.face_models.size(), 0);
    for (std::size_t l = 0; l < seen.size(); ++l) {
        if (seen[l] == 0) {
            continue;
        }
        for (std::int32_t k = visibility.leaf_faces_begin[l]; k < visibility.leaf_faces_begin[l + 1]; ++k) {
            in_sight[static_cast<std::size_t>(visibility.leaf_faces[static_cast<std::size_t>(k)])] = 1;
        }
    }
    std::vector<std::uint8_t> model_seen(visibility.model_is_world.size(), 0);
    for (std::size_t m = 0; m < model_seen.size(); ++m) {
        // The first seen leaf settles it; a model that touches no leaf stays unseen.
        for (std::int32_t k = visibility.model_leaves_begin[m];
             k < visibility.model_leaves_begin[m + 1] && model_seen[m] == 0; ++k) {
            model_seen[m] =
                seen[static_cast<std::size_t>(visibility.model_leaves[static_cast<std::size_t>(k)])];
        }
    }
    for (std::size_t f = 0; f < in_sight.size(); ++f) {
        const auto model = static_cast<std::size_t>(visibility.face_models[f]);
        if (model < model_seen.size() && visibility.model_is_world[model] == 0) {
            // This replaces whatever the leaf pass set, so a brush entity's faces stand or fall
            // together. World faces keep the leaf pass's answer, as do those whose model number is
            // outside the list; a negative number becomes a huge one in the cast and fails the
            // test too.
            in_sight[f] = model_seen[model];
        }
    }
    return in_sight;
}

}  // namespace lumivex
