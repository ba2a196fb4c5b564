// The big-endian host's conversion, run on this host: every field the file
// format gives a byte order is reversed, and nothing else is touched. The
// expectations follow the host's own order, so the same tests hold on a
// little-endian and on a big-endian machine.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::PatternBytes;

// Byte ranges that hold one 16- or 32-bit unit, per record, as the file format lays them out.
struct Unit {
    // In bytes from the start of the record.
    int offset;
    int width;
};
// Expands runs of equal fields, given as offset, then count and width. For example {4, {10, 2}}
// becomes ten 2-byte units at 4, 6 and so on up to 22, which end at byte 24, the size of a Node.
std::vector<Unit> Units(std::initializer_list<std::pair<int, std::pair<int, int>>> runs) {
    std::vector<Unit> units;
    for (const auto& [offset, count_width] : runs) {
        for (int i = 0; i < count_width.first; ++i) {
            units.push_back({offset + i * count_width.second, count_width.second});
        }
    }
    return units;
}

// One record type in its file layout. Bytes that no unit covers are those a conversion must leave
// as they are.
struct RecordLayout {
    const char* name;
    int lump;
    int size;
    std::vector<Unit> units;
};

// The gaps are deliberate: bytes 12 to 15 of a Face hold the styles and bytes 24 to 27 of a Leaf
// the ambient levels, single bytes without an order. A change to a record's fields has to be
// repeated here. The textures lump is missing because how much of it is converted depends on its
// count, so it has tests of its own.
const std::vector<RecordLayout>& Layouts() {
    static const std::vector<RecordLayout> layouts = {
        {"Plane", LUMP_PLANES, 20, Units({{0, {5, 4}}})},
        {"Vertex", LUMP_VERTICES, 12, Units({{0, {3, 4}}})},
        {"Node", LUMP_NODES, 24, Units({{0, {1, 4}}, {4, {10, 2}}})},
        {"TextureInfo", LUMP_TEXTURE_INFO, 40, Units({{0, {10, 4}}})},
        {"Face", LUMP_FACES, 20, Units({{0, {2, 2}}, {4, {1, 4}}, {8, {2, 2}}, {16, {1, 4}}})},
        {"ClipNode", LUMP_CLIP_NODES, 8, Units({{0, {1, 4}}, {4, {2, 2}}})},
        {"Leaf", LUMP_LEAVES, 28, Units({{0, {2, 4}}, {8, {8, 2}}})},
        {"MarkSurface", LUMP_MARK_SURFACES, 2, Units({{0, {1, 2}}})},
        {"Edge", LUMP_EDGES, 4, Units({{0, {2, 2}}})},
        {"SurfaceEdge", LUMP_SURFACE_EDGES, 4, Units({{0, {1, 4}}})},
        {"Model", LUMP_MODELS, 64, Units({{0, {16, 4}}})},
    };
    return layouts;
}

const std::uint8_t* LumpMemory(int lump) { return LumpBytesOf(bsp_data, lump).data; }

// Works on a copy and turns each unit around in place, so 01 02 03 04 becomes 04 03 02 01. Applied
// twice it gives back the original, which the expectations below rely on.
Bytes Reversed(const Bytes& original, const RecordLayout& layout) {
    Bytes expected = original;
    for (std::size_t record = 0; record < original.size() / static_cast<std::size_t>(layout.size); ++record) {
        for (const Unit& unit : layout.units) {
            const std::size_t at =
                record * static_cast<std::size_t>(layout.size) + static_cast<std::size_t>(unit.offset);
            std::reverse(
                expected.begin() + static_cast<std::ptrdiff_t>(at),
                expected.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(unit.width)));
        }
    }
    return expected;
}

constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

// What a record lump holds in memory once read: the file's bytes on a
// little-endian host, every marked field reversed on any other.
Bytes HostOrder(const Bytes& file_bytes, const RecordLayout& layout) {
    return kHostIsLittleEndian ? file_bytes : Reversed(file_bytes, layout);
}

class ByteOrder : public ::testing::Test {
  protected:
    fixtures::ScratchDir dir;
    fixtures::MapBuilder builder;

    // Fills every record lump, the plain byte lumps and a texture directory, then reads the file
    // into the global map data. The builder keeps the file's bytes as the source of the
    // expectations.
    void Load() {
        for (const RecordLayout& layout : Layouts()) {
            // Several records, so that a wrong record size shows from the second one on; the tests
            // also index faces[1] and leaves[2].
            builder.Records(layout.lump, 3);
        }
        builder.Lump(LUMP_LIGHTING, PatternBytes(11, 1))
            .Lump(LUMP_VISIBILITY, PatternBytes(6, 2))
            .Entities("{\n\"a\" \"b\"\n}\n")
            .Lump(LUMP_TEXTURES, fixtures::TextureLump({16, 20}, PatternBytes(9, 3)));
        builder.WriteTo(dir / "m.bsp");
        ReadBspFile((dir / "m.bsp").c_str());
    }
    // Returns a copy, which later conversions cannot change. The size comes from the caller and
    // must not exceed what the lump holds in memory.
    Bytes Memory(int lump, std::size_t size) const {
        const std::uint8_t* bytes = LumpMemory(lump);
        return Bytes(bytes, bytes + size);
    }
};

TEST_F(ByteOrder, ReversesEveryMarkedFieldAndNothingElse) {
    Load();
    // Record fields are reversed in both directions alike; the flag matters for the texture count,
    // which has to be read while it is in host order.
    for (bool to_file : {false, true}) {
        SCOPED_TRACE(to_file ? "to file order" : "to host order");
        ReverseBspByteOrder(to_file);
        for (const RecordLayout& layout : Layouts()) {
            SCOPED_TRACE(layout.name);
            const Bytes& original = builder.LumpBytes(layout.lump);
            // On a little-endian host this expects the file's bytes reversed. On a big-endian one
            // HostOrder has already reversed them, and the second reversal gives the file's bytes
            // again.
            EXPECT_EQ(Memory(layout.lump, original.size()), Reversed(HostOrder(original, layout), layout));
        }
        for (int lump : {LUMP_LIGHTING, LUMP_VISIBILITY, LUMP_ENTITIES}) {
            const Bytes& original = builder.LumpBytes(lump);
            EXPECT_EQ(Memory(lump, original.size()), original)
                << lump_table[static_cast<std::size_t>(lump)].name;
        }
        // The opposite direction undoes the first call, so the next round starts from the data as
        // loaded.
        ReverseBspByteOrder(!to_file);
        for (const RecordLayout& layout : Layouts()) {
            EXPECT_EQ(Memory(layout.lump, builder.LumpBytes(layout.lump).size()),
                      HostOrder(builder.LumpBytes(layout.lump), layout))
                << "back again: " << layout.name;
        }
    }
}

TEST_F(ByteOrder, LeavesStylesAndAmbientLevelsAlone) {
    Load();
    // Copies of the records, taken before the conversion changes them in memory.
    const Face face = bsp_data.faces[1];
    const Leaf leaf = bsp_data.leaves[2];
    ReverseBspByteOrder(false);
    EXPECT_EQ(std::memcmp(bsp_data.faces[1].styles, face.styles, 4), 0);
    EXPECT_EQ(std::memcmp(bsp_data.leaves[2].ambient_levels, leaf.ambient_levels, 4), 0);
    // Shows that the conversion did reach this record, without which the two checks above would
    // pass for nothing.
    EXPECT_NE(bsp_data.faces[1].light_offset, face.light_offset);
}

// Directory words as memory holds them, in the host's order: count, then
// offsets; texture bytes follow.
Bytes Words(std::initializer_list<std::uint32_t> words, const Bytes& tail) {
    Bytes bytes;
    for (std::uint32_t word : words) {
        std::uint8_t host[4];
        // Copies the word as the host stores it. Shifting the bytes out would fix one order and
        // break the tests on the other kind of host.
        std::memcpy(host, &word, sizeof host);
        bytes.insert(bytes.end(), host, host + 4);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Once converted, the count is 2, so two offsets are reversed. The third word lies beyond the
// count and stays, as do the odd bytes after it.
TEST_F(ByteOrder, TexturesCountIsConvertedBeforeItIsReadFromFileOrder) {
    Load();
    const Bytes tail = {1, 2, 3};
    // In file order of a big-endian host the count 2 reads as 0x02000000 until converted.
    const Bytes stored = Words({0x02000000u, 0x11223344u, 0x55667788u, 0x99AABBCCu}, tail);
    // Overwrites the loaded lump in place, so the new content must not be longer than the one Load
    // stored: 19 bytes here against a count, two offsets and 9 bytes, which make 21.
    std::memcpy(bsp_data.texture_data.get(), stored.data(), stored.size());
    // The size has to follow the new content, as the conversion works on the lump's recorded size.
    bsp_data.texture_data_size = static_cast<std::int32_t>(stored.size());
    ReverseBspByteOrder(false);
    EXPECT_EQ(Memory(LUMP_TEXTURES, stored.size()), Words({2u, 0x44332211u, 0x88776655u, 0x99AABBCCu}, tail));
}

// The reverse case: the count must be taken as 2 before it is turned into 0x02000000. Read
// afterwards it would ask for 33554432 offsets, far beyond the lump.
TEST_F(ByteOrder, TexturesCountIsReadBeforeItIsConvertedToFileOrder) {
    Load();
    const Bytes tail = {7};
    const Bytes stored = Words({2u, 0x11223344u, 0x55667788u, 0x99AABBCCu}, tail);
    std::memcpy(bsp_data.texture_data.get(), stored.data(), stored.size());
    bsp_data.texture_data_size = static_cast<std::int32_t>(stored.size());
    ReverseBspByteOrder(true);
    EXPECT_EQ(Memory(LUMP_TEXTURES, stored.size()),
              Words({0x02000000u, 0x44332211u, 0x88776655u, 0x99AABBCCu}, tail));
}

TEST_F(ByteOrder, ACountOfZeroOrLessConvertsOnlyTheCount) {
    Load();
    for (bool to_file : {false, true}) {
        // 0xFFFFFFFE is -2, and reversed it is 0xFEFFFFFF, still negative. So the word after it
        // must stay whichever side of the reversal the count is read on. The words are stored
        // again in each round because the call before has reversed the count.
        const Bytes stored = Words({0xFFFFFFFEu, 0x11223344u}, {});
        std::memcpy(bsp_data.texture_data.get(), stored.data(), stored.size());
        bsp_data.texture_data_size = static_cast<std::int32_t>(stored.size());
        ReverseBspByteOrder(to_file);
        EXPECT_EQ(Memory(LUMP_TEXTURES, stored.size()), Words({0xFEFFFFFFu, 0x11223344u}, {}));
    }
}

TEST_F(ByteOrder, AnEmptyTexturesLumpIsNotTouched) {
    Load();
    const std::uint8_t before = bsp_data.texture_data[0];
    // The old bytes are still in memory; just the size says that the lump is empty, and that has
    // to be enough to keep the count from being converted.
    bsp_data.texture_data_size = 0;
    ReverseBspByteOrder(false);
    EXPECT_EQ(bsp_data.texture_data[0], before);
}

// The identity on a little-endian host; the reversal on a big-endian one.
TEST_F(ByteOrder, ConvertsBetweenHostAndFileOrderOfThisHost) {
    Load();
    for (const RecordLayout& layout : Layouts()) {
        EXPECT_EQ(Memory(layout.lump, builder.LumpBytes(layout.lump).size()),
                  HostOrder(builder.LumpBytes(layout.lump), layout))
            << "as read: " << layout.name;
    }
    // After this the memory holds the file's bytes on either kind of host, so the checks below
    // compare with the builder directly.
    ConvertBspByteOrder(true);
    for (const RecordLayout& layout : Layouts()) {
        EXPECT_EQ(Memory(layout.lump, builder.LumpBytes(layout.lump).size()), builder.LumpBytes(layout.lump))
            << "in file order: " << layout.name;
    }
    const Bytes& textures = builder.LumpBytes(LUMP_TEXTURES);
    EXPECT_EQ(Memory(LUMP_TEXTURES, textures.size()), textures);
}

// The directory read from a file and written back through the file boundary.
// A count whose file bytes, read unconverted, give another sign or size
// shows a conversion that reads the count on the wrong side of its reversal.
TEST(TexturesDirectory, IsInHostOrderAfterReadingAndInFileOrderAfterStoring) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::vector<std::int32_t> words;  // offsets, or words that are not offsets
        bool words_are_offsets;
    };
    const std::vector<Case> cases = {
        {"two offsets", 2, {16, 20}, true},
        {"no textures", 0, {0x11223344}, false},
        {"negative count", INT_MIN + 1, {0x11223344, 0x55667788}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ScratchDir dir;
        // The lump as a file holds it: the count in little-endian order.
        Bytes lump = fixtures::TextureLump(c.words, PatternBytes(9, 5));
        for (int i = 0; i < 4; ++i) {
            // Replaces the count in the built lump with the case's own. The shifts put the lowest
            // byte first on any host.
            lump[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.count) >> (8 * i));
        }
        fixtures::SmallMap("{\n}\n").Lump(LUMP_TEXTURES, lump).WriteTo(dir / "in.bsp");
        ReadBspFile((dir / "in.bsp").string().c_str());

        const std::uint8_t* held = bsp_data.texture_data.get();
        std::int32_t count = 0;
        // Copied out, because the lump is a byte buffer and its words are not read through an
        // integer pointer.
        std::memcpy(&count, held, 4);
        EXPECT_EQ(count, c.count);
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            // The words start after the 4-byte count.
            const std::uint8_t* word = held + 4 + 4 * i;
            if (c.words_are_offsets) {
                std::int32_t offset = 0;
                std::memcpy(&offset, word, 4);
                EXPECT_EQ(offset, c.words[i]) << "offset " << i;
            } else {
                EXPECT_TRUE(std::equal(word, word + 4, lump.begin() + static_cast<std::ptrdiff_t>(4 + 4 * i)))
                    << "word " << i << " is not an offset and keeps its file bytes";
            }
        }
        // What follows the words is the 9 pattern bytes at the end of the lump, which have no
        // order to convert.
        EXPECT_TRUE(std::equal(held + 4 + 4 * c.words.size(), held + lump.size(), lump.end() - 9))
            << "texture bytes";

        StoreBspFile((dir / "out.bsp").string().c_str());
        // Storing has to undo exactly what reading did, so the lump in the new file equals the
        // original, including the count and words that were not offsets.
        EXPECT_EQ(fixtures::LumpOf(fixtures::ReadFileBytes(dir / "out.bsp"), LUMP_TEXTURES), lump);
    }
}

}  // namespace
}  // namespace lumivex
