// The faces a selection holds, found from the faces, texture, model and
// vertex lumps, and the lighting bytes of their blocks.
#include "bsp/face_selection.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "bsp/map_store.h"
#include "support/ascii_case.h"

namespace lumivex {

namespace {

// A name may fill all 16 bytes and then has no terminating NUL.
constexpr std::size_t kTextureNameBytes = 16;
constexpr std::int64_t kDirectoryEntryBytes = 4;

// The model each face belongs to (-1: none), by the models' face ranges.
std::vector<std::int32_t> ModelOfEachFace(const BspData& map) {
    // The max turns a negative face count into an empty list rather than a huge size.
    std::vector<std::int32_t> model_of(static_cast<std::size_t>(std::max(map.num_faces, 0)), -1);
    for (std::int32_t model = 0; model < map.num_models; ++model) {
        const Model& record = map.models[static_cast<std::size_t>(model)];
        const std::int64_t first = std::max<std::int64_t>(record.first_face, 0);
        // The end is computed from the unclamped first_face: first face -2 with 5 faces covers
        // faces 0 to 2, not 0 to 4.
        const std::int64_t end =
            std::min<std::int64_t>(std::int64_t{record.first_face} + record.face_count, map.num_faces);
        for (std::int64_t face = first; face < end; ++face) {
            // Where the face ranges of two models overlap, the lower-numbered model keeps the
            // face.
            if (model_of[static_cast<std::size_t>(face)] == -1) {
                model_of[static_cast<std::size_t>(face)] = model;
            }
        }
    }
    return model_of;
}

// Compares the bounding box of the corners with the selection box, axis by axis. Touching counts
// as meeting, and a slanted face can meet a box that its surface misses. A face whose corners
// can't be read meets no box.
bool FaceMeetsBox(const BspData& map, const Face& face, const SelectionBox& box) {
    std::vector<std::array<double, 3>> corners;
    if (!CollectFaceCorners(map, face, corners)) {
        return false;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const std::array<double, 3>& corner : corners) {
            lo = std::min(lo, corner[axis]);
            hi = std::max(hi, corner[axis]);
        }
        if (hi < box.lo[axis] || lo > box.hi[axis]) {
            return false;
        }
    }
    return true;
}

bool HasStyle(const Face& face, std::int32_t style) {
    for (std::int32_t slot = 0; slot < StyleCount(face); ++slot) {
        if (face.styles[slot] == style) {
            return true;
        }
    }
    return false;
}

// An empty list sets no condition. Within a list one match is enough, while FaceSelected requires
// every list to be met.
template <typename T, typename Meets>
bool MeetsAny(const std::vector<T>& choices, Meets&& meets) {
    return choices.empty() || std::any_of(choices.begin(), choices.end(), meets);
}

bool FaceSelected(const BspData& map, std::int32_t index, std::int32_t model,
                  const FaceSelection& selection) {
    const Face& face = map.faces[static_cast<std::size_t>(index)];
    // A face in no model has -1 here, so a list of ordinary model numbers leaves it out.
    if (!MeetsAny(selection.models, [model](std::int32_t wanted) { return wanted == model; }) ||
        !MeetsAny(selection.styles, [&face](std::int32_t style) { return HasStyle(face, style); })) {
        return false;
    }
    if (!selection.textures.empty()) {
        const std::string name = FaceTextureName(map, face);
        if (!MeetsAny(selection.textures,
                      [&name](const std::string& glob) { return TextureNameMatches(glob, name); })) {
            return false;
        }
    }
    return MeetsAny(selection.boxes, [&](const SelectionBox& box) { return FaceMeetsBox(map, face, box); });
}

// Returns face numbers in ascending order, each once. The owners are worked out once for the whole
// map rather than per face.
std::vector<std::int32_t> SelectedFaceNumbers(const BspData& map, const FaceSelection& selection) {
    std::vector<std::int32_t> faces;
    if (!map.faces) {
        return faces;
    }
    const std::vector<std::int32_t> model_of = ModelOfEachFace(map);
    for (std::int32_t index = 0; index < map.num_faces; ++index) {
        if (FaceSelected(map, index, model_of[static_cast<std::size_t>(index)], selection)) {
            faces.push_back(index);
        }
    }
    return faces;
}

// Styles filter blocks as well as faces: a face with styles 0 and 32, selected by 32, gives only
// the block of style 32.
bool BlockSelected(const FaceSelection& selection, std::uint8_t style) {
    return selection.styles.empty() ||
           std::find(selection.styles.begin(), selection.styles.end(), style) != selection.styles.end();
}

// The block widened to whole samples from the lump's start and cut at its end.
std::optional<ByteRange> SampleRange(std::int64_t begin, std::int64_t end, std::int64_t lighting_size) {
    // With three bytes a sample, block [100, 400) widens to [99, 402); in a lump of 401 bytes it
    // ends at 401.
    const std::int64_t first = begin - begin % LIGHTMAP_SAMPLE_BYTES;
    const std::int64_t last = std::min(
        (end + LIGHTMAP_SAMPLE_BYTES - 1) / LIGHTMAP_SAMPLE_BYTES * LIGHTMAP_SAMPLE_BYTES, lighting_size);
    if (first >= last) {
        return std::nullopt;
    }
    return ByteRange{first, last};
}

// The selected blocks of one face, appended to out.
void AppendFaceBlocks(const BspData& map, const Face& face, const FaceSelection& selection,
                      std::int64_t lighting_size, std::vector<ByteRange>& out) {
    if (face.light_offset < 0) {
        return;
    }
    const std::optional<LightmapExtents> extents = FaceLightmapExtents(map, face);
    if (!extents) {
        return;
    }
    for (std::int32_t slot = 0; slot < StyleCount(face); ++slot) {
        if (!BlockSelected(selection, face.styles[slot])) {
            continue;
        }
        // The slot number counts skipped blocks too, so slot 2 starts two blocks after
        // light_offset whether or not slots 0 and 1 were selected.
        const std::int64_t begin = face.light_offset + slot * extents->BlockBytes();
        if (const std::optional<ByteRange> range =
                SampleRange(begin, begin + extents->BlockBytes(), lighting_size)) {
            out.push_back(*range);
        }
    }
}

}  // namespace

// Matches the whole name, ignoring ASCII case. On a mismatch only the latest '*' is retried, since
// letting an earlier one take more can't open a match that the latest one would miss.
bool TextureNameMatches(const std::string& glob, const std::string& name) {
    // The last '*' seen and where its run ends in name, to go back to.
    std::size_t g = 0;
    std::size_t n = 0;
    std::optional<std::size_t> star;
    std::size_t star_end = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a '*' in the glob is a wildcard even where the
        // name has a '*' too.
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            star_end = n;
        } else if (g < glob.size() && (glob[g] == '?' || FoldAscii(glob[g]) == FoldAscii(name[n]))) {
            ++g;
            ++n;
        } else if (star) {
            g = *star + 1;
            // The star takes one more character and matching resumes after it. For "*ab" against
            // "aab", the first try fails at the second 'a'; the star then takes the first 'a' and
            // "ab" fits.
            n = ++star_end;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "*" also accepts an empty name, which is what
    // FaceTextureName gives when it can't read one.
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

std::string FaceTextureName(const BspData& map, const Face& face) {
    const std::int64_t info_index = static_cast<std::uint16_t>(face.texture_info);
    const std::uint8_t* lump = map.texture_data.get();
    const std::int64_t lump_size = map.texture_data_size;
    if (info_index >= map.num_texture_infos || lump == nullptr || lump_size < kDirectoryEntryBytes) {
        return {};
    }
    // The directory is in host order, as the load left it.
    std::int32_t count = 0;
    std::memcpy(&count, lump, sizeof count);
    const std::int32_t texture = map.texture_infos[static_cast<std::size_t>(info_index)].texture;
    // The count comes first, so the offset of texture n is entry n + 1 and ends at byte (n + 2) *
    // 4: texture 3 needs a lump of at least 20 bytes.
    if (texture < 0 || texture >= count || (std::int64_t{texture} + 2) * kDirectoryEntryBytes > lump_size) {
        return {};
    }
    std::int32_t offset = 0;
    std::memcpy(&offset, lump + (std::int64_t{texture} + 1) * kDirectoryEntryBytes, sizeof offset);
    // The whole name field must lie in the lump, because the search for the NUL below may read all
    // of it.
    if (offset < 0 || std::int64_t{offset} + std::int64_t{kTextureNameBytes} > lump_size) {
        return {};
    }
    const char* name = reinterpret_cast<const char*>(lump + offset);
    return std::string(name, std::find(name, name + kTextureNameBytes, '\0'));
}

std::int64_t SelectedFaces::ByteCount() const {
    std::int64_t count = 0;
    for (const ByteRange& range : bytes) {
        count += range.end - range.begin;
    }
    return count;
}

// The faces list can hold faces that add no bytes, such as those with a negative light_offset.
// Merging makes ByteCount count a byte once even when several blocks share it.
SelectedFaces SelectFaces(const BspData& map, const FaceSelection& selection, std::int64_t lighting_size) {
    SelectedFaces selected;
    selected.faces = SelectedFaceNumbers(map, selection);
    std::vector<ByteRange> blocks;
    for (const std::int32_t index : selected.faces) {
        AppendFaceBlocks(map, map.faces[static_cast<std::size_t>(index)], selection, lighting_size, blocks);
    }
    selected.bytes = Merged(std::move(blocks));
    return selected;
}

// Needs no lighting size because it counts faces by the selection alone, whether or not they have
// lighting.
std::int64_t SelectedFaceCount(const BspData& map, const FaceSelection& selection) {
    return static_cast<std::int64_t>(SelectedFaceNumbers(map, selection).size());
}

}  // namespace lumivex
