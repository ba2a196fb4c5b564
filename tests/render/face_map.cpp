/*
 * Turns short descriptions of faces, textures, entities and a node tree into the bytes of a small
 * map, and writes small picture and texture archive files, for tests to load. The chained setters
 * only gather parts; Builder then lays them out as lumps in one pass, where the numbers linking
 * faces, planes, edges and textures come from running counts, so the order of the appends is part
 * of the format. The ready-made maps further down are combinations of those setters. The picture
 * and archive writers share the same little-endian helpers, and maps and archives share one
 * texture record.
 */
#include "face_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace lumivex::fixtures {

namespace {

// Shifts the value out lowest byte first, so the bytes are little-endian whatever the host's own
// order: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}
void PutI32(Bytes& out, std::int32_t value) { Put32(out, static_cast<std::uint32_t>(value)); }
// Keeps the low 16 bits, so both signed and unsigned fields can be written through it: -1 and
// 65,535 both give FF FF. A larger number wraps without notice.
void PutI16(Bytes& out, std::int32_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
}
// Copies the bit pattern instead of converting the value, so 1.0f is stored as 0x3F800000 and not
// as 1.
void PutFloat(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(out, bits);
}
// Overwrites four bytes already in the buffer, for offsets and counts known only after later bytes
// are laid down. It never grows the buffer, so at + 4 must not exceed its size.
void SetI32(Bytes& out, std::size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}

}  // namespace

Bytes MipRecord(const TestTexture& texture) {
    Bytes out(16, 0);
    // At most 15 of the 16 bytes are filled, which leaves a zero at the end of even a longer name.
    std::memcpy(out.data(), texture.name.data(), std::min<std::size_t>(texture.name.size(), 15));
    PutI32(out, texture.width);
    PutI32(out, texture.height);
    // Without indices the record is its 40 header bytes alone. Four zero offsets mark a texture
    // whose pixels are not held here, which a map uses for textures kept in an archive.
    if (texture.indices.empty()) {
        for (int i = 0; i < 4; ++i) {
            PutI32(out, 0);
        }
        return out;
    }
    // The levels start right after the header: 16 for the name, 8 for the size and 16 for the four
    // offsets. A 16 by 16 texture has them at 40, 296, 360 and 376, its pixels ending at 380.
    std::int32_t at = 40;
    for (std::int32_t level = 0; level < 4; ++level) {
        PutI32(out, at);
        at += (texture.width >> level) * (texture.height >> level);
    }
    out.insert(out.end(), texture.indices.begin(), texture.indices.end());
    // Only the full-size level carries the given indices; the three smaller ones are filled with
    // index 0 to the sizes the offsets above were counted from.
    for (std::int32_t level = 1; level < 4; ++level) {
        out.resize(
            out.size() + static_cast<std::size_t>((texture.width >> level) * (texture.height >> level)), 0);
    }
    PutI16(out, static_cast<std::int32_t>(texture.palette.size()));
    for (const auto& colour : texture.palette) {
        out.insert(out.end(), colour.begin(), colour.end());
    }
    // Two bytes of padding after the palette. With 256 colours a 16 by 16 texture comes to 1,152
    // bytes, a multiple of four.
    out.resize(out.size() + 2, 0);
    return out;
}

// Adds to the model opened last, so faces given before the first BrushModel call belong to the
// world.
FaceMap& FaceMap::Face(const TestFace& face) {
    models_.back().push_back(face);
    return *this;
}
FaceMap& FaceMap::BrushModel() {
    models_.emplace_back();
    return *this;
}
FaceMap& FaceMap::Texture(const TestTexture& texture) {
    textures_.push_back(texture);
    return *this;
}
FaceMap& FaceMap::Lighting(Bytes bytes) {
    lighting_ = std::move(bytes);
    return *this;
}
FaceMap& FaceMap::Entities(const std::string& text) {
    entities_ = text;
    return *this;
}

// Leaves the gathered parts unchanged, so one map can be built repeatedly. Every face gets its own
// plane, texture info, vertices and edges, with nothing shared between equal faces. Vertex, plane
// and texture info numbers are stored in 16 bits, which bounds how many corners and faces a map
// can hold.
MapBuilder FaceMap::Builder() const {
    Bytes planes, vertices, edges, surface_edges, faces, infos, models;
    // Edge 0 is never used: a negative index could not name it.
    PutI16(edges, 0);
    PutI16(edges, 0);
    std::int32_t vertex_count = 0;
    std::int32_t edge_count = 1;
    std::int32_t face_count = 0;
    for (const std::vector<TestFace>& model : models_) {
        const std::int32_t first_face = face_count;
        // Starts inside out, so that the first corner of the model replaces both bounds on each
        // axis.
        std::array<float, 3> mins = {1e9f, 1e9f, 1e9f};
        std::array<float, 3> maxs = {-1e9f, -1e9f, -1e9f};
        for (const TestFace& face : model) {
            for (float n : face.normal) {
                PutFloat(planes, n);
            }
            PutFloat(planes, face.distance);
            PutI32(planes, 0);
            for (float a : face.s_axis) {
                PutFloat(infos, a);
            }
            for (float a : face.t_axis) {
                PutFloat(infos, a);
            }
            PutI32(infos, face.texture);
            PutI32(infos, face.flags);
            // Taken before this face adds its own entries; each entry is four bytes.
            const std::int32_t first_edge = static_cast<std::int32_t>(surface_edges.size() / 4);
            const auto n = static_cast<std::int32_t>(face.corners.size());
            for (std::int32_t i = 0; i < n; ++i) {
                const Corner& c = face.corners[static_cast<std::size_t>(i)];
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    PutFloat(vertices, c[axis]);
                    mins[axis] = std::min(mins[axis], c[axis]);
                    maxs[axis] = std::max(maxs[axis], c[axis]);
                }
                // Every other edge stored the other way round, so that both
                // signs of surface edge are read.
                const std::int32_t a = vertex_count + i;
                // The remainder closes the outline: with four corners the last edge runs from
                // corner 3 back to corner 0.
                const std::int32_t b = vertex_count + (i + 1) % n;
                // A first face of four corners stores edges 1 to 4 as (0,1), (2,1), (2,3) and
                // (0,3) and lists them as 1, -2, 3, -4. A negative entry is read from its second
                // vertex, so the walk is still 0, 1, 2, 3.
                if (i % 2 == 0) {
                    PutI16(edges, a);
                    PutI16(edges, b);
                    PutI32(surface_edges, edge_count);
                } else {
                    PutI16(edges, b);
                    PutI16(edges, a);
                    PutI32(surface_edges, -edge_count);
                }
                ++edge_count;
            }
            vertex_count += n;
            // The face's own number serves as its plane and its texture info, because exactly one
            // of each is written per face. Sharing either between faces would need separate
            // counts.
            PutI16(faces, face_count);  // plane
            PutI16(faces, 0);           // side
            PutI32(faces, first_edge);
            PutI16(faces, n);
            PutI16(faces, face_count);  // texture info
            faces.insert(faces.end(), face.styles.begin(), face.styles.end());
            PutI32(faces, face.light_offset);
            ++face_count;
        }
        for (float m : mins) {
            PutFloat(models, m);
        }
        for (float m : maxs) {
            PutFloat(models, m);
        }
        // The model's origin, left at zero.
        for (int i = 0; i < 3; ++i) {
            PutFloat(models, 0.0f);
        }
        // Four head nodes and the count of visible leaves; the count is set for the first model
        // once all are written.
        for (int i = 0; i < 5; ++i) {
            PutI32(models, 0);
        }
        PutI32(models, first_face);
        PutI32(models, face_count - first_face);
    }
    Bytes textures;
    PutI32(textures, static_cast<std::int32_t>(textures_.size()));
    // Reserves the table of offsets behind the count, to be filled in as each record's place
    // becomes known.
    textures.resize(4 + 4 * textures_.size(), 0);
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        // Offsets count from the start of the lump, so the buffer's size before the append is the
        // record's place. With two textures the first lies at 4 + 4 * 2 = 12.
        SetI32(textures, 4 + 4 * i, static_cast<std::int32_t>(textures.size()));
        const Bytes record = MipRecord(textures_[i]);
        textures.insert(textures.end(), record.begin(), record.end());
    }
    Bytes nodes, leaves, marks;
    // Counted before the loop below appends to the same lump. Each plane takes 20 bytes, so after
    // five faces node 0 uses plane 5, and the faces' own plane numbers stay valid.
    const auto face_planes = static_cast<std::int32_t>(planes.size() / 20);
    for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
        const TestNode& node = tree_.nodes[i];
        for (float n : node.normal) {
            PutFloat(planes, n);
        }
        PutFloat(planes, node.distance);
        PutI32(planes, 0);
        PutI32(nodes, face_planes + static_cast<std::int32_t>(i));
        PutI16(nodes, node.children[0]);
        PutI16(nodes, node.children[1]);
        nodes.resize(nodes.size() + 16, 0);  // bounds and faces, which the preview does not read
    }
    for (const TestLeaf& leaf : tree_.leaves) {
        PutI32(leaves, leaf.contents);
        PutI32(leaves, leaf.visibility_offset);
        leaves.resize(leaves.size() + 12, 0);  // bounds
        // The first mark's number must be read before the leaf's own faces are appended. Marks are
        // two bytes each.
        PutI16(leaves, static_cast<std::int32_t>(marks.size() / 2));
        PutI16(leaves, static_cast<std::int32_t>(leaf.faces.size()));
        leaves.resize(leaves.size() + 4, 0);  // ambient levels
        for (std::uint16_t face : leaf.faces) {
            PutI16(marks, face);
        }
    }
    // Writes into the first model only, the world, whose count covers the tree.
    if (!models.empty()) {
        SetI32(models, offsetof(lumivex::Model, vis_leaf_count), tree_.vis_leaf_count);
    }
    MapBuilder builder;
    builder.Lump(LUMP_NODES, nodes)
        .Lump(LUMP_LEAVES, leaves)
        .Lump(LUMP_MARK_SURFACES, marks)
        .Lump(LUMP_VISIBILITY, tree_.visibility);
    builder.Entities(entities_)
        .Lump(LUMP_PLANES, planes)
        .Lump(LUMP_VERTICES, vertices)
        .Lump(LUMP_EDGES, edges)
        .Lump(LUMP_SURFACE_EDGES, surface_edges)
        .Lump(LUMP_FACES, faces)
        .Lump(LUMP_TEXTURE_INFO, infos)
        .Lump(LUMP_MODELS, models)
        .Lump(LUMP_TEXTURES, textures)
        .Lump(LUMP_LIGHTING, lighting_);
    return builder;
}

FaceMap& FaceMap::Tree(TestTree tree) {
    tree_ = std::move(tree);
    return *this;
}

// Repeats the face record itself, so all copies name the same plane, edges and texture info and
// the other geometry does not grow. That allows far more copies than adding the face repeatedly.
// The map needs at least one face, and should have only the world model, since the records of all
// other faces are dropped.
MapBuilder CopiesOfFirstFace(const FaceMap& map, std::int32_t copies) {
    MapBuilder builder = map.Builder();
    // Must be read in full before the Lump call below replaces these bytes.
    const Bytes& faces = builder.LumpBytes(LUMP_FACES);
    Bytes copied;
    copied.reserve(sizeof(lumivex::Face) * static_cast<std::size_t>(copies));
    for (std::int32_t i = 0; i < copies; ++i) {
        copied.insert(copied.end(), faces.begin(), faces.begin() + sizeof(lumivex::Face));
    }
    Bytes models = builder.LumpBytes(LUMP_MODELS);
    SetI32(models, offsetof(lumivex::Model, face_count), copies);
    builder.Lump(LUMP_FACES, std::move(copied)).Lump(LUMP_MODELS, std::move(models));
    return builder;
}

// The wall stands across the x axis and faces back towards the origin, so its plane is -x =
// -distance. Texture coordinates grow to the viewer's right and downwards: with half 128, scale 1
// and offset 128, s runs from 0 at y = 128 to 256 at y = -128.
TestFace WallFacingCamera(float distance, float half, float scale, float offset) {
    TestFace face;
    face.corners = {
        {distance, half, half}, {distance, -half, half}, {distance, -half, -half}, {distance, half, -half}};
    face.normal = {-1.0f, 0.0f, 0.0f};
    face.distance = -distance;
    face.s_axis = {0.0f, -scale, 0.0f, offset};
    face.t_axis = {0.0f, 0.0f, -scale, offset};
    return face;
}

MapBuilder SkyWallAhead(const std::string& sky_name) {
    FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + sky_name +
                 "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"sky", 16, 16, {}, {}}).Face(WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    // The wall spans 256 texels each way with a light sample every 16, both ends included: 17 by
    // 17 samples of three bytes.
    return map.Lighting(Bytes(17 * 17 * 3, 0)).Builder();
}

// Each copy brings its own four corners, unlike the repeats of CopiesOfFirstFace. Vertex numbers
// therefore still fit their 16 bits at 16,384 walls, which use 65,536 corners.
FaceMap CopiesOfOneWall(std::int32_t copies) {
    FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"plain", 16, 16, {}, {}}).Lighting(Bytes(17 * 17 * 3, 100));
    const TestFace wall = WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f);
    for (std::int32_t i = 0; i < copies; ++i) {
        map.Face(wall);
    }
    return map;
}

FaceMap PartsOfARoom() {
    FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
        "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n"
        "{\n\"classname\" \"light\"\n\"style\" \"32\"\n\"_light\" \"255 128 64 100\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n");
    map.Texture({"C1A1_W1", 16, 16, {}, {}}).Texture({"~LIGHT3A", 16, 16, {}, {}});
    TestFace wall = FloorSquare(0.0f, 0.0f, 32.0f, 32.0f, 0.0f);
    TestFace light = FloorSquare(64.0f, 0.0f, 96.0f, 32.0f, 0.0f);
    light.texture = 1;
    // Two styles in use, 0 and 32; 255 marks an empty slot. A square of 32 units has 3 by 3
    // samples, 27 bytes a style, so this face's light fills bytes 27 to 80 and the door's starts
    // at 81.
    light.styles = {0, 32, 255, 255};
    light.light_offset = 27;
    TestFace door = FloorSquare(0.0f, 64.0f, 32.0f, 96.0f, 0.0f);
    door.light_offset = 81;
    map.Face(wall).Face(light).BrushModel().Face(door);
    Bytes lighting(PARTS_OF_A_ROOM_LIGHTING);
    // A rising value tells by itself which offset was read: the light's first byte is 47 and the
    // door's 101.
    for (std::size_t i = 0; i < lighting.size(); ++i) {
        lighting[i] = static_cast<std::uint8_t>(20 + i);
    }
    return map.Lighting(std::move(lighting));
}

// Expects x0 below x1 and y0 below y1. The t axis runs against y, so a square at positive y has
// negative t coordinates.
TestFace FloorSquare(float x0, float y0, float x1, float y1, float height) {
    TestFace face;
    face.corners = {{x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}};
    face.normal = {0.0f, 0.0f, 1.0f};
    face.distance = height;
    face.s_axis = {1.0f, 0.0f, 0.0f, 0.0f};
    face.t_axis = {0.0f, -1.0f, 0.0f, 0.0f};
    return face;
}

namespace {

// The picture's rows from the bottom, each pixel blue, green, red.
Bytes BottomUpBgr(const TestImage& image, std::size_t row_padding) {
    Bytes out;
    // The image holds its top row first, while both file formats written here store the bottom row
    // first.
    for (std::int32_t y = image.height - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const auto& p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + row_padding, 0);
    }
    return out;
}

}  // namespace

Bytes TgaFile(const TestImage& image) {
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no id, no colour map, true colour
    PutI16(out, image.width);
    PutI16(out, image.height);
    out.push_back(24);
    out.push_back(0);  // the origin at the bottom left
    const Bytes pixels = BottomUpBgr(image, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Writes run packets only, so a pixel unlike its neighbour becomes a run of one and takes four
// bytes. The picture is coded as one stream, and a run may continue into the next row.
Bytes TgaRunLengthFile(const TestImage& image) {
    Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no id, no colour map, true colour coded
    PutI16(out, image.width);
    PutI16(out, image.height);
    out.push_back(24);
    out.push_back(0);
    const Bytes pixels = BottomUpBgr(image, 0);
    constexpr std::size_t kMaxRun = 128;
    for (std::size_t at = 0; at < pixels.size();) {
        std::size_t run = 1;
        // Compares the run's first pixel with the one after the run. The size check comes first,
        // so the comparison never reads past the end.
        while (run < kMaxRun && at + run * 3 < pixels.size() &&
               std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                          pixels.begin() + static_cast<std::ptrdiff_t>(at + 3),
                          pixels.begin() + static_cast<std::ptrdiff_t>(at + run * 3))) {
            ++run;
        }
        // The top bit marks a run and the rest holds its length less one. 200 equal pixels give
        // 0xFF for 128 of them, then 0xC7 for the remaining 72.
        out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
                   pixels.begin() + static_cast<std::ptrdiff_t>(at + 3));
        at += run * 3;
    }
    return out;
}

Bytes BmpFile(const TestImage& image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and 1 of padding. The
    // outer remainder keeps a row that already fits, such as 4 pixels in 12 bytes, from gaining 4
    // more.
    const Bytes pixels = BottomUpBgr(image, (4 - row % 4) % 4);
    constexpr std::int32_t kHeaders = 14 + 40;
    Bytes out = {'B', 'M'};
    PutI32(out, kHeaders + static_cast<std::int32_t>(pixels.size()));
    PutI32(out, 0);
    PutI32(out, kHeaders);
    PutI32(out, 40);
    PutI32(out, image.width);
    PutI32(out, image.height);
    PutI16(out, 1);   // planes
    PutI16(out, 24);  // bits a pixel
    PutI32(out, 0);   // not compressed
    PutI32(out, static_cast<std::int32_t>(pixels.size()));
    PutI32(out, 2835);  // 72 dots an inch
    PutI32(out, 2835);
    PutI32(out, 0);
    PutI32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The indices come top row first and must number at least width * height, as rows are copied
// without a check.
Bytes BmpIndexedFile(std::int32_t width, std::int32_t height,
                     const std::vector<std::array<std::uint8_t, 3>>& palette,
                     const std::vector<std::uint8_t>& indices) {
    const std::size_t padding = (4 - static_cast<std::size_t>(width) % 4) % 4;
    Bytes pixels;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const auto row = indices.begin() + static_cast<std::ptrdiff_t>(y) * width;
        pixels.insert(pixels.end(), row, row + width);
        pixels.resize(pixels.size() + padding, 0);
    }
    // The pixels start after the palette, which takes four bytes a colour: 256 colours put them at
    // byte 1,078.
    const auto headers = static_cast<std::int32_t>(14 + 40 + palette.size() * 4);
    Bytes out = {'B', 'M'};
    PutI32(out, headers + static_cast<std::int32_t>(pixels.size()));
    PutI32(out, 0);
    PutI32(out, headers);
    PutI32(out, 40);
    PutI32(out, width);
    PutI32(out, height);
    PutI16(out, 1);  // planes
    PutI16(out, 8);  // bits a pixel
    PutI32(out, 0);  // not compressed
    PutI32(out, static_cast<std::int32_t>(pixels.size()));
    PutI32(out, 2835);
    PutI32(out, 2835);
    // States the number of colours, so that a palette shorter than 256 is read at its true length.
    PutI32(out, static_cast<std::int32_t>(palette.size()));
    PutI32(out, 0);
    for (const auto& colour : palette) {
        out.insert(out.end(), {colour[2], colour[1], colour[0], 0});
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes WadFile(const std::vector<TestTexture>& textures) {
    Bytes out = {'W', 'A', 'D', '3'};
    PutI32(out, static_cast<std::int32_t>(textures.size()));
    PutI32(out, 0);  // the directory's place, set below
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (const TestTexture& texture : textures) {
        const Bytes record = MipRecord(texture);
        places.emplace_back(static_cast<std::int32_t>(out.size()), static_cast<std::int32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    // At this point the buffer ends where the directory begins, so this must come after the last
    // record and before the first entry.
    SetI32(out, 8, static_cast<std::int32_t>(out.size()));
    for (std::size_t i = 0; i < textures.size(); ++i) {
        PutI32(out, places[i].first);
        // The size is given twice, as stored and as unpacked; the two agree because nothing is
        // compressed.
        PutI32(out, places[i].second);
        PutI32(out, places[i].second);
        out.push_back(0x43);  // a mip texture
        out.push_back(0);     // not compressed
        PutI16(out, 0);
        Bytes name(16, 0);
        // Unlike the record's own name, this one may fill all 16 bytes and then has no closing
        // zero.
        std::memcpy(name.data(), textures[i].name.data(), std::min<std::size_t>(textures[i].name.size(), 16));
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

// Every directory entry points at the same record, so the file grows by just 32 bytes an entry
// however many textures it claims to hold.
Bytes WadOfManyEntries(std::int32_t entries) {
    TestTexture texture{"w0", 16, 16, Bytes(16 * 16, 0), {{90, 90, 90}}};
    Bytes out = WadFile({texture});
    const std::size_t lump_offset = 12;
    const auto lump_size = static_cast<std::int32_t>(MipRecord(texture).size());
    // Cuts off the one-entry directory that WadFile wrote, keeping the 12 header bytes and the
    // record. The count and the directory's place in the header are then set for the new one.
    out.resize(lump_offset + static_cast<std::size_t>(lump_size));
    SetI32(out, 4, entries);
    SetI32(out, 8, static_cast<std::int32_t>(out.size()));
    out.reserve(out.size() + static_cast<std::size_t>(entries) * 32);
    for (std::int32_t i = 0; i < entries; ++i) {
        PutI32(out, static_cast<std::int32_t>(lump_offset));
        PutI32(out, lump_size);
        PutI32(out, lump_size);
        out.push_back(0x43);  // a mip texture
        out.push_back(0);     // not compressed
        PutI16(out, 0);
        char name[16] = {};
        std::snprintf(name, sizeof name, "w%d", static_cast<int>(i));
        out.insert(out.end(), name, name + sizeof name);
    }
    return out;
}

// The textures carry names and sizes but no pixels, so these have to come from an archive. The
// same archive is listed as often as asked, parted by semicolons with none at the front or end;
// zero times leaves the key empty.
FaceMap ManyExternalTextures(std::int32_t texture_names, const std::string& wad_name, std::int32_t times) {
    std::string wad_key;
    for (std::int32_t i = 0; i < times; ++i) {
        wad_key += i > 0 ? ";\\half-life\\valve\\" : "\\half-life\\valve\\";
        wad_key += wad_name;
    }
    FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n\"wad\" \"" + wad_key +
                 "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    for (std::int32_t i = 0; i < texture_names; ++i) {
        char name[16] = {};
        std::snprintf(name, sizeof name, "t%d", static_cast<int>(i));
        map.Texture({name, 16, 16, {}, {}});
    }
    return map.Face(WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f)).Lighting(Bytes(17 * 17 * 3, 100));
}

}  // namespace lumivex::fixtures
