/*
 * Loads maps built in memory into the global bsp_data, stores them again and compares the written
 * bytes, the fatal messages and the folder's contents with what is expected. Most tests write a
 * built image to a scratch file, read it, store it to a second path and take the result apart
 * through its header. Many run once for a whole load and once for a load meant for a single store,
 * which must agree in result and in refusals. As bsp_data is shared by all of them, loops that
 * load again call FreeBspData between rounds.
 */
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "fixtures.h"
#include "support/fatal_error.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FatalMessageOf;
using fixtures::HeaderOf;
using fixtures::LumpOf;
using fixtures::MapBuilder;
using fixtures::PatternBytes;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;
using fixtures::WriteFileBytes;

// 36 characters and the NUL: the 37 bytes of the layout example.
const std::string kExampleEntities = "{\n\"classname\" \"worldspawn\"\n\"a\" \"\"\n}\n";

// The two loads: a map read for one store passes the same checks as a
// whole load and is written the same.
struct Loader {
    // Shown in the trace of a failing check, so that a failure inside a loop over both loads tells
    // which one it was.
    const char* name;
    void (*read)(const char* path);
};
// Position matters: LoadFailure takes entry 0, the whole load, as its default, and the lighting
// transform test picks its cases by index.
const Loader kLoaders[] = {
    {"whole", [](const char* path) { ReadBspFile(path); }},
    {"for one store", [](const char* path) { ReadBspFileForOneStore(path); }},
};

// Googletest builds a new fixture object for each test, so files never carry over from one test to
// the next, while bsp_data does not belong to the fixture.
class MapStore : public ::testing::Test {
  protected:
    // Declared before the two paths because their initializers use it, and members are initialized
    // in order of declaration.
    ScratchDir dir;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();

    // Goes through a real file and the whole load. A test that needs the other load calls the
    // loader itself.
    void Load(const MapBuilder& builder) {
        builder.WriteTo(in);
        ReadBspFile(in.c_str());
    }
    // Takes finished bytes rather than a builder, so images too short to hold even a header can be
    // tried. The return value is the text of the fatal error the load raised, caught here instead
    // of ending the process.
    std::string LoadFailure(const Bytes& image, const Loader& loader = kLoaders[0]) {
        WriteFileBytes(in, image);
        return FatalMessageOf([&] { loader.read(in.c_str()); });
    }
};

// Pins the written layout down to the byte. Each offset is the one before plus that lump's length
// rounded up to a multiple of 4: mark surfaces start at 408 and take 6 bytes, so surface edges
// start at 416, not 414.
TEST_F(MapStore, WritesTheExampleLayout) {
    // The entities row, the last two offsets and the total size below all rest on this length, so
    // a changed example text stops here rather than failing in many places.
    ASSERT_EQ(kExampleEntities.size() + 1, 37u);
    Load(SmallMap(kExampleEntities));
    StoreBspFile(out.c_str());
    const Bytes written = ReadFileBytes(out);
    // An assertion and not an expectation, because the header and single bytes up to 567 are read
    // from this buffer next.
    ASSERT_EQ(written.size(), 572u);

    struct Row {
        int lump;
        std::int32_t offset, length;
    };
    // Listed in the order of the file. The empty visibility lump shares offset 528 with the
    // entities after it, since a length of 0 moves nothing on. The end is 568 + 4 = 572, the size
    // checked above.
    const Row rows[] = {
        {LUMP_PLANES, 124, 60},     {LUMP_LEAVES, 184, 56},       {LUMP_VERTICES, 240, 60},
        {LUMP_NODES, 300, 24},      {LUMP_TEXTURE_INFO, 324, 40}, {LUMP_FACES, 364, 20},
        {LUMP_CLIP_NODES, 384, 24}, {LUMP_MARK_SURFACES, 408, 6}, {LUMP_SURFACE_EDGES, 416, 16},
        {LUMP_EDGES, 432, 20},      {LUMP_MODELS, 452, 64},       {LUMP_LIGHTING, 516, 9},
        {LUMP_VISIBILITY, 528, 0},  {LUMP_ENTITIES, 528, 37},     {LUMP_TEXTURES, 568, 4},
    };
    const BspHeader header = HeaderOf(written);
    EXPECT_EQ(header.version, 30);
    for (const Row& row : rows) {
        SCOPED_TRACE(lump_table[static_cast<std::size_t>(row.lump)].name);
        EXPECT_EQ(header.lumps[static_cast<std::size_t>(row.lump)].offset, row.offset);
        EXPECT_EQ(header.lumps[static_cast<std::size_t>(row.lump)].length, row.length);
    }
    // Padding after mark surfaces, lighting and entities is zero.
    for (std::size_t at : {414u, 415u, 525u, 526u, 527u, 565u, 566u, 567u}) {
        EXPECT_EQ(written[at], 0) << "padding byte at " << at;
    }
}

// The input is made as irregular as the builder allows: lumps shuffled, unaligned and with gaps
// between them. Only the lumps' contents and the trailing bytes may survive into the output; the
// input's placement must not.
TEST_F(MapStore, ReadsAnyOrderAlignmentAndGapsAndWritesTheFixedOrder) {
    MapBuilder builder = SmallMap("{\n\"k\" \"v\"\n}\n");
    builder.Lump(LUMP_VISIBILITY, PatternBytes(7, 5))
        .Lump(LUMP_TEXTURES, fixtures::TextureLump({12}, PatternBytes(13, 6)))
        .Placement({14, 2, 8, 0, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 1})
        .Alignment(1)
        .Gap(3)
        .Trailing(5);
    Load(builder);
    StoreBspFile(out.c_str());
    const Bytes written = ReadFileBytes(out);

    const BspHeader header = HeaderOf(written);
    std::int32_t expected_offset = BSP_HEADER_SIZE;
    // Walks the lumps in write order and adds up where each must start, so a single wrong offset
    // or a gap carried over from the input shows at the lump where it happens.
    for (LumpNumber lump : lump_write_order) {
        SCOPED_TRACE(lump_table[lump].name);
        EXPECT_EQ(LumpOf(written, lump), builder.LumpBytes(lump));
        EXPECT_EQ(header.lumps[lump].offset, expected_offset);
        // Rounds up to a multiple of 4: a length of 7 adds 8, a length of 8 adds 8 and a length of
        // 0 adds nothing.
        expected_offset += (header.lumps[lump].length + 3) & ~3;
    }
    // The five bytes of filler after the last lump are kept after the lumps.
    const Bytes image = builder.Build();
    // Has to hold before the next check, which steps back five bytes from the end of the file.
    ASSERT_EQ(static_cast<std::size_t>(expected_offset) + 5, written.size());
    EXPECT_EQ(Bytes(written.end() - 5, written.end()), Bytes(image.end() - 5, image.end()));
}

// A loaded but empty lump has a non-null array and a count of 0, which sets it apart from a
// released store, where the pointers are null. The false argument leaves out the NUL, so that even
// the entities lump has length 0.
TEST_F(MapStore, EmptyLumpsArePresentAndWrittenEmpty) {
    Load(MapBuilder().Entities("", false));
    EXPECT_NE(bsp_data.lighting, nullptr);
    EXPECT_NE(bsp_data.planes, nullptr);
    EXPECT_NE(bsp_data.texture_data, nullptr);
    EXPECT_EQ(bsp_data.lighting_size, 0);
    EXPECT_EQ(bsp_data.num_planes, 0);
    StoreBspFile(out.c_str());
    const Bytes written = ReadFileBytes(out);
    // The header alone takes 124 bytes. With every length 0, each lump's offset stays right behind
    // it.
    EXPECT_EQ(written.size(), 124u);
    for (const LumpEntry& entry : HeaderOf(written).lumps) {
        EXPECT_EQ(entry.offset, 124);
        EXPECT_EQ(entry.length, 0);
    }
}

// The load neither adds a missing NUL nor drops one that is there: the four characters give a size
// of 5 with it and 4 without.
TEST_F(MapStore, KeepsTheEntitiesLumpLengthAsTheFileGivesIt) {
    for (bool terminated : {true, false}) {
        SCOPED_TRACE(terminated ? "with NUL" : "without NUL");
        Load(SmallMap("").Entities("{\n}\n", terminated));
        EXPECT_EQ(bsp_data.entity_text_size, terminated ? 5 : 4);
        EXPECT_EQ(std::memcmp(bsp_data.entity_text.data(), "{\n}\n", 4), 0);
        FreeBspData();
    }
}

TEST_F(MapStore, StoringTwiceGivesIdenticalFilesAndLeavesTheStoreAsItWas) {
    Load(SmallMap(kExampleEntities));
    // A copy of the planes as loaded, 60 bytes being the length of that lump in the small map. A
    // store that changed records in place while writing them would differ from it afterwards.
    const Bytes planes_before(reinterpret_cast<const std::uint8_t*>(bsp_data.planes.get()),
                              reinterpret_cast<const std::uint8_t*>(bsp_data.planes.get()) + 60);
    StoreBspFile(out.c_str());
    const std::string second = (dir / "second.bsp").string();
    StoreBspFile(second.c_str());
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(second));
    EXPECT_EQ(std::memcmp(bsp_data.planes.get(), planes_before.data(), planes_before.size()), 0);
}

// The hard case is the load for one store, which still reads its lumps from the very file being
// replaced. The source must stay readable until the new file is complete, so writing straight into
// it would destroy lumps not yet copied.
TEST_F(MapStore, StoringOverTheLoadedFileReplacesIt) {
    MapBuilder builder = SmallMap(kExampleEntities);
    // Makes the source's layout differ from the written one, so a store that left the file as it
    // was, or mixed old bytes with new, would not pass.
    builder.Alignment(1).Gap(1);
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        // Written anew for each load, because the round before has replaced the file with the
        // store's own layout.
        builder.WriteTo(in);
        loader.read(in.c_str());
        StoreBspFile(in.c_str());
        const Bytes written = ReadFileBytes(in);
        EXPECT_EQ(written.size(), 572u);
        EXPECT_EQ(LumpOf(written, LUMP_PLANES), builder.LumpBytes(LUMP_PLANES));
        // The folder must hold just the map again, with no helper file left from the replacement.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bsp"});
        FreeBspData();
    }
}

// The first release comes before anything is loaded and the third follows another release, so both
// work on an empty store. Going from 40 planes to 2 shows that counts come from the new file and
// not from the larger map before it.
TEST_F(MapStore, ReleasingTwiceIsHarmlessAndASmallerMapGetsItsOwnSizes) {
    FreeBspData();
    Load(SmallMap(kExampleEntities).Records(LUMP_PLANES, 40));
    EXPECT_EQ(bsp_data.num_planes, 40);
    FreeBspData();
    EXPECT_EQ(bsp_data.planes, nullptr);
    EXPECT_EQ(bsp_data.lighting, nullptr);
    FreeBspData();
    Load(SmallMap(kExampleEntities).Records(LUMP_PLANES, 2));
    EXPECT_EQ(bsp_data.num_planes, 2);
}

// Bad files, each refused before anything of it is kept.
struct BadMap {
    const char* name;
    // A function rather than ready bytes, so the image is built when its case runs, once for each
    // load.
    std::function<Bytes()> image;
    std::string message;  // "%s" stands for the path
};

// Changes only the lump's entry in the header, so the entry disagrees with an otherwise good file.
Bytes WithEntry(int lump, std::int32_t offset, std::int32_t length) {
    return SmallMap(kExampleEntities).Entry(lump, offset, length).Build();
}

// Some rows carry two faults at once to fix which is reported first: a wrong version wins over a
// bad lump entry, and a lump out of range wins over an odd record size. In the overflow row the
// sum is 0xFFFFFFE0, which is -32 as a signed 32-bit number, so an end computed in 32 bits would
// seem to lie inside the file.
const BadMap kBadMaps[] = {
    {"empty file", [] { return Bytes{}; },
     "%s is too short to be a BSP file (0 bytes, the header alone takes 124)"},
    {"header cut short", [] { return Bytes(123, 0); },
     "%s is too short to be a BSP file (123 bytes, the header alone takes 124)"},
    {"version 29", [] { return SmallMap("").Version(29).Build(); }, "%s is version 29, not 30"},
    {"version checked before lumps",
     [] { return SmallMap("").Version(31).Entry(LUMP_MODELS, -1, 0).Build(); }, "%s is version 31, not 30"},
    {"negative offset", [] { return WithEntry(LUMP_PLANES, -4, 20); },
     "CopyLump: planes lump has a negative offset or length"},
    {"negative length", [] { return WithEntry(LUMP_FACES, 124, -20); },
     "CopyLump: faces lump has a negative offset or length"},
    {"past the end", [] { return WithEntry(LUMP_LIGHTING, 124, 100000); },
     "CopyLump: lighting lump reaches past the end of the file"},
    {"offset plus length overflows 32 bits",
     [] { return WithEntry(LUMP_VISIBILITY, 0x7FFFFFF0, 0x7FFFFFF0); },
     "CopyLump: visibility lump reaches past the end of the file"},
    {"entities past the end", [] { return WithEntry(LUMP_ENTITIES, 560, 100); },
     "CopyLump: entities lump reaches past the end of the file"},
    {"planes of 30 bytes", [] { return SmallMap("").Lump(LUMP_PLANES, PatternBytes(30, 1)).Build(); },
     "CopyLump: odd lump size"},
    {"range tested before record size",
     [] {
         // The planes alone would give the odd size message. The models entry claims 1 << 20
         // bytes, a whole number of 64-byte records, so its range is its only fault, and it must
         // be found before the planes' size is looked at.
         return SmallMap("").Lump(LUMP_PLANES, PatternBytes(30, 1)).Entry(LUMP_MODELS, 124, 1 << 20).Build();
     },
     "CopyLump: models lump reaches past the end of the file"},
    {"lumps tested in load order",
     [] {
         return SmallMap("")
             .Lump(LUMP_PLANES, PatternBytes(30, 1))
             .Lump(LUMP_VERTICES, PatternBytes(13, 1))
             .Build();
     },
     "CopyLump: odd lump size"},
    {"textures lump of 3 bytes",
     [] {
         // Three bytes cannot even hold the 4-byte count that starts the directory.
         return SmallMap("").Lump(LUMP_TEXTURES, Bytes{1, 0, 0}).Build();
     },
     "CopyLump: textures lump too short for its directory"},
    {"entities longer than 131072 bytes",
     [] { return SmallMap("").Lump(LUMP_ENTITIES, Bytes(131073, ' ')).Build(); },
     "CopyLump: entities lump longer than 131072 bytes"},
};

// Both loads must refuse each file with the same words, although one of them keeps nothing but the
// entity text.
TEST_F(MapStore, RefusesBadFilesWithAClearMessage) {
    for (const Loader& loader : kLoaders) {
        for (const BadMap& bad : kBadMaps) {
            SCOPED_TRACE(std::string(loader.name) + ": " + bad.name);
            std::string expected = bad.message;
            // Only messages that name the file hold the placeholder. Those about a lump are
            // compared as they stand.
            if (const auto at = expected.find("%s"); at != std::string::npos) {
                expected.replace(at, 2, in);
            }
            EXPECT_EQ(LoadFailure(bad.image(), loader), expected);
            EXPECT_EQ(bsp_data.planes, nullptr) << "nothing of a refused file is kept";
            EXPECT_EQ(bsp_data.entity_text_size, 0);
        }
    }
}

TEST_F(MapStore, TexturesDirectoryMustFitItsLump) {
    Bytes lump = fixtures::TextureLump({8, 8, 8});
    // A directory for three textures takes 4 + 3 * 4 = 16 bytes. With 12 the count itself can be
    // read, so the refusal has to come from multiplying it out, unlike the 3-byte lump in the
    // table above.
    lump.resize(12);  // room for the count and two of three offsets
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        EXPECT_EQ(LoadFailure(SmallMap("").Lump(LUMP_TEXTURES, lump).Build(), loader),
                  "CopyLump: textures lump too short for its directory");
    }
}

// Counterpart to the refused files: each image sits right on a limit and must load, store and keep
// its textures lump unchanged. The bytes FE FF FF FF are a count of -2 in little-endian order,
// which asks for no directory entries and is written back as it was read.
TEST_F(MapStore, AcceptsTheEdgesOfValidity) {
    // Used as the offset of an empty lump, which then starts exactly where the file ends: offset
    // plus length may equal the file size but not exceed it.
    const std::size_t plain_size = SmallMap("").Build().size();
    const std::pair<const char*, Bytes> goods[] = {
        {"empty lump exactly at the end",
         SmallMap("").Entry(LUMP_VISIBILITY, static_cast<std::int32_t>(plain_size), 0).Build()},
        {"entities of exactly 131072 bytes", SmallMap("").Lump(LUMP_ENTITIES, Bytes(131072, ' ')).Build()},
        {"textures count of zero", SmallMap("").Lump(LUMP_TEXTURES, Bytes{0, 0, 0, 0}).Build()},
        {"negative textures count",
         SmallMap("").Lump(LUMP_TEXTURES, Bytes{0xFE, 0xFF, 0xFF, 0xFF, 9}).Build()},
        {"empty textures lump", SmallMap("").Lump(LUMP_TEXTURES, Bytes{}).Build()},
    };
    for (const Loader& loader : kLoaders) {
        for (const auto& [name, image] : goods) {
            SCOPED_TRACE(std::string(loader.name) + ": " + name);
            WriteFileBytes(in, image);
            loader.read(in.c_str());
            StoreBspFile(out.c_str());
            EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_TEXTURES), LumpOf(image, LUMP_TEXTURES));
            FreeBspData();
        }
    }
}

// Lumps larger than the copy's buffer and than a step of the write, of odd
// lengths, in any order, alignment and gaps (whose filler is not zero).
std::vector<std::pair<const char*, MapBuilder>> OneStoreMaps() {
    // The visibility lump of the large map is 262145 bytes, one more than a buffer of 256 KB, so
    // its last piece is a single byte. The odd lengths need padding in the output, and since the
    // gaps in the source are not zero, copying them along as padding would show up against the
    // whole load's file.
    return {
        {"small", SmallMap(kExampleEntities)},
        {"any order, alignment and gaps", SmallMap("{\n\"k\" \"v\"\n}\n")
                                              .Lump(LUMP_VISIBILITY, PatternBytes(7, 5))
                                              .Placement({14, 2, 8, 0, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 1})
                                              .Alignment(1)
                                              .Gap(3)
                                              .Trailing(5)},
        {"large lumps", SmallMap(kExampleEntities)
                            .Lump(LUMP_LIGHTING, PatternBytes((5 << 20) + 3, 7))
                            .Lump(LUMP_VISIBILITY, PatternBytes((256 << 10) + 1, 8))
                            .Records(LUMP_FACES, 30000)
                            .Gap(2)},
    };
}

// The file stored after a whole load serves as the reference for the one stored straight from the
// source file.
TEST_F(MapStore, MapReadForOneStoreHoldsOnlyTheEntityTextAndIsWrittenAsAWholeLoadWritesIt) {
    const std::string whole = (dir / "whole.bsp").string();
    for (const auto& [name, builder] : OneStoreMaps()) {
        SCOPED_TRACE(name);
        builder.WriteTo(in);
        ReadBspFile(in.c_str());
        StoreBspFile(whole.c_str());
        FreeBspData();

        ReadBspFileForOneStore(in.c_str());
        const Bytes entities = builder.LumpBytes(LUMP_ENTITIES);
        ASSERT_EQ(bsp_data.entity_text_size, static_cast<std::int32_t>(entities.size()));
        EXPECT_EQ(std::memcmp(bsp_data.entity_text.data(), entities.data(), entities.size()), 0);
        // Null here means the lump was not brought into memory, not that the map lacks it: the
        // same maps do have faces and lighting.
        EXPECT_EQ(bsp_data.lighting, nullptr);
        EXPECT_EQ(bsp_data.faces, nullptr);
        EXPECT_EQ(bsp_data.num_faces, 0);
        StoreBspFile(out.c_str());
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(whole));

        // A second store must be refused before it creates anything, which the folder listing
        // after it confirms: neither again.bsp nor a temporary file is there.
        const std::string again = (dir / "again.bsp").string();
        EXPECT_EQ(FatalMessageOf([&] { StoreBspFile(again.c_str()); }),
                  "StoreBspFile: a map read for one store is stored once");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp", "whole.bsp"}));
        FreeBspData();
    }
}

// What the transform leaves is written, from either load; the lumps
// around it and a held lighting lump stay. It sees the whole lump at once,
// unless it is bytewise and the lump is in the file: then the lump goes
// through it in pieces on its way, and is never held whole.
TEST_F(MapStore, StoreWritesTheLightingItsTransformLeaves) {
    // Longer than the copy's buffer of 256 KB, and not a multiple of it.
    const std::size_t lighting_size = (768 << 10) + 5;
    // The lighting is three full buffers of 262144 bytes and 5 more, so the last piece is a
    // partial one. The visibility lump follows lighting in the written file and would show any
    // shift in length.
    const MapBuilder builder = SmallMap(kExampleEntities)
                                   .Lump(LUMP_LIGHTING, PatternBytes(lighting_size, 9))
                                   .Lump(LUMP_VISIBILITY, PatternBytes(1000, 10))
                                   .Records(LUMP_FACES, 300);
    builder.WriteTo(in);
    const Bytes loaded = builder.LumpBytes(LUMP_LIGHTING);
    // Inverting suits this check because it changes every byte and undoes itself when repeated: a
    // byte that was skipped and a byte transformed twice both come out as loaded, and so differ
    // from this copy.
    Bytes inverted = loaded;
    for (std::uint8_t& byte : inverted) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    struct Case {
        const Loader& loader;
        bool bytewise;
        bool in_pieces;
    };
    // Pieces are expected in one combination only. After a whole load the lump is already in
    // memory, and a transform that is not bytewise may need to see all of it at once.
    const Case cases[] = {
        {kLoaders[0], false, false},
        {kLoaders[0], true, false},
        {kLoaders[1], false, false},
        {kLoaders[1], true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loader.name) + (c.bytewise ? ", bytewise" : ", whole lump"));
        c.loader.read(in.c_str());
        // Records the size of the span in each call, which tells afterwards whether the lump came
        // whole or in parts.
        std::vector<std::size_t> pieces;
        LightingTransform transform;
        transform.apply = [&](std::span<std::uint8_t> lighting) {
            pieces.push_back(lighting.size());
            for (std::uint8_t& byte : lighting) {
                byte = static_cast<std::uint8_t>(~byte);
            }
        };
        transform.bytewise = c.bytewise;
        StoreBspFile(out.c_str(), transform);
        if (c.in_pieces) {
            // How large the pieces are is left open. What counts is that there are several and
            // that together they cover the lump's length, with no byte passed twice or left out.
            EXPECT_GT(pieces.size(), 1U);
            EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::size_t{0}), lighting_size);
        } else {
            EXPECT_EQ(pieces, std::vector<std::size_t>{lighting_size});
        }
        const Bytes written = ReadFileBytes(out);
        EXPECT_EQ(LumpOf(written, LUMP_LIGHTING), inverted);
        for (const LumpNumber lump : lump_write_order) {
            if (lump != LUMP_LIGHTING) {
                SCOPED_TRACE(lump_table[lump].name);
                EXPECT_EQ(LumpOf(written, lump), builder.LumpBytes(lump));
            }
        }
        // Holds after the whole load only; the other one leaves this pointer null. The transform
        // has to work on a copy, or a later store of the same map would apply it a second time.
        if (bsp_data.lighting) {
            EXPECT_EQ(Bytes(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size),
                      loaded);
        }
        FreeBspData();
    }
}

// A load takes over only the entity bytes it read: past them the text's
// buffer holds zeros, as a fresh one does, after a longer text before it.
TEST_F(MapStore, LoadLeavesZerosPastTheEntityTextAfterALongerOne) {
    // Far longer than the text loaded after it, so whatever the second load failed to clear would
    // be some of these characters.
    const std::string long_text = "{\n\"message\" \"" + std::string(5000, 'm') + "\"\n}\n";
    const MapBuilder short_map = SmallMap("{\n\"k\" \"v\"\n}\n");
    const Bytes short_lump = short_map.LumpBytes(LUMP_ENTITIES);
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        SmallMap(long_text).WriteTo(in);
        loader.read(in.c_str());
        FreeBspData();
        short_map.WriteTo(in);
        loader.read(in.c_str());
        ASSERT_EQ(bsp_data.entity_text_size, static_cast<std::int32_t>(short_lump.size()));
        const auto* text = reinterpret_cast<const std::uint8_t*>(bsp_data.entity_text.data());
        EXPECT_EQ(Bytes(text, text + short_lump.size()), short_lump);
        // Searches from the end of the short text to the end of the buffer for the first byte that
        // is not 0. Finding none gives the end iterator, which is what the check below expects.
        const auto past =
            std::find_if(bsp_data.entity_text.begin() + static_cast<std::ptrdiff_t>(short_lump.size()),
                         bsp_data.entity_text.end(), [](char c) { return c != 0; });
        EXPECT_EQ(past, bsp_data.entity_text.end());
        FreeBspData();
    }
}

// A map without lighting has nothing to transform: the lump stays empty.
TEST_F(MapStore, StoreOfAnEmptyLightingLumpCallsNoTransform) {
    // The 40 bytes of visibility come next in the written file, so an empty lighting lump that
    // still took up room or lost its place would disturb them.
    const MapBuilder builder =
        SmallMap(kExampleEntities).Lump(LUMP_LIGHTING, {}).Lump(LUMP_VISIBILITY, PatternBytes(40, 2));
    builder.WriteTo(in);
    for (const Loader& loader : kLoaders) {
        for (const bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(loader.name) + (bytewise ? ", bytewise" : ", whole lump"));
            loader.read(in.c_str());
            int calls = 0;
            StoreBspFile(out.c_str(), {[&](std::span<std::uint8_t>) { ++calls; }, bytewise});
            EXPECT_EQ(calls, 0);
            const Bytes written = ReadFileBytes(out);
            EXPECT_EQ(LumpOf(written, LUMP_LIGHTING), Bytes{});
            EXPECT_EQ(LumpOf(written, LUMP_VISIBILITY), builder.LumpBytes(LUMP_VISIBILITY));
            FreeBspData();
        }
    }
}

// The lumps are read from the map's file only as the store copies them: a
// file cut short since its load fails that store and leaves the target.
TEST_F(MapStore, OneStoreOfAFileCutShortSinceItsLoadKeepsTheOldTarget) {
    // The cut to 300 bytes leaves the 124-byte header whole but not the 5000-byte pattern in the
    // textures lump. The load has already succeeded by then, so the failure can only appear during
    // the store.
    const MapBuilder builder =
        SmallMap(kExampleEntities).Lump(LUMP_TEXTURES, fixtures::TextureLump({4}, PatternBytes(5000, 4)));
    builder.WriteTo(in);
    const Bytes old_target = {1, 2, 3, 4, 5};
    WriteFileBytes(out, old_target);
    ReadBspFileForOneStore(in.c_str());
    std::filesystem::resize_file(in, 300);
    EXPECT_EQ(FatalMessageOf([&] { StoreBspFile(out.c_str()); }), "File read failure");
    EXPECT_EQ(ReadFileBytes(out), old_target);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
}

// The same with the lighting the one lump cut, whether it goes through a
// transform on its way or is read whole before anything is written.
TEST_F(MapStore, OneStoreOfALightingLumpCutShortSinceItsLoadKeepsTheOldTarget) {
    // Placing lighting last lets the cut fall inside it alone. All other lumps stay complete, so
    // the read failure must come from the path that handles lighting.
    const MapBuilder builder = SmallMap(kExampleEntities)
                                   .Lump(LUMP_LIGHTING, PatternBytes(5000, 5))
                                   .Placement({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, LUMP_LIGHTING});
    // Leaves 100 of the 5000 bytes. The offset is taken from the header of a built image instead
    // of being worked out by hand.
    const auto cut = static_cast<std::uintmax_t>(HeaderOf(builder.Build()).lumps[LUMP_LIGHTING].offset + 100);
    // Changes nothing, so the transform itself cannot be the cause of the failure.
    const auto keep = [](std::span<std::uint8_t>) {};
    // One entry for each way lighting can travel: copied as it is, passed through in pieces, or
    // read whole first. All three must end in the same message and leave the old target.
    const std::pair<const char*, LightingTransform> transforms[] = {
        {"no transform", {}},
        {"bytewise", {keep, true}},
        {"whole lump", {keep, false}},
    };
    for (const auto& [name, transform] : transforms) {
        SCOPED_TRACE(name);
        // Both files are set up again in each round, since the round before cut the map short.
        builder.WriteTo(in);
        const Bytes old_target = {1, 2, 3, 4, 5};
        WriteFileBytes(out, old_target);
        ReadBspFileForOneStore(in.c_str());
        std::filesystem::resize_file(in, cut);
        EXPECT_EQ(FatalMessageOf([&] { StoreBspFile(out.c_str(), transform); }), "File read failure");
        EXPECT_EQ(ReadFileBytes(out), old_target);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
        FreeBspData();
    }
}

// Here the process really ends, whereas the other tests catch the message and go on. The same path
// is rewritten between the checks, so each one sees only the fault placed just before it.
TEST_F(MapStore, DeathTestsExitWithStatusOne) {
    SmallMap("").Version(29).WriteTo(in);
    EXPECT_FATAL_EXIT(ReadBspFile(in.c_str()), in + " is version 29, not 30");
    SmallMap("").Lump(LUMP_PLANES, PatternBytes(30, 1)).WriteTo(in);
    EXPECT_FATAL_EXIT(ReadBspFile(in.c_str()), "CopyLump: odd lump size");
    EXPECT_FATAL_EXIT(ReadBspFile((dir / "none.bsp").c_str()),
                      "Error opening " + (dir / "none.bsp").string() + ": No such file or directory");
}

// A failed store never harms the existing target and leaves no temporary file.
TEST_F(MapStore, FailedStoreLeavesTheOldTargetByteIdentical) {
    // The lighting lump of 1048576 bytes is far above the 65536-byte limit set below, so the write
    // fails after part of the output has been written.
    Load(SmallMap(kExampleEntities).Lump(LUMP_LIGHTING, PatternBytes(1 << 20, 3)));
    const Bytes old_target = {1, 2, 3, 4, 5};
    WriteFileBytes(out, old_target);

#ifdef _WIN32
    // No file size limit here; a reader holding the target open makes the rename fail instead.
    std::FILE* reader = std::fopen(out.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    const std::string message = FatalMessageOf([&] { StoreBspFile(out.c_str()); });
    // Closed before the checks, which read the same file again.
    std::fclose(reader);
    EXPECT_EQ(message, "Error replacing " + out + ": Permission denied");
#else
    // The word struct is needed because sigaction is also the name of a function. The empty braces
    // zero both objects, so no flags or masks are left unset.
    struct sigaction ignore {
    }, previous{};
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an ordinary error, which is what the store has to report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Lowers the soft limit only. The hard limit stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = FatalMessageOf([&] { StoreBspFile(out.c_str()); });
    // Put back before any check runs, as the limit applies to every file the process writes. The
    // limit goes first and the signal second, so no write can meet the small limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(message, "Error writing " + out + ": File too large");
#endif
    EXPECT_EQ(ReadFileBytes(out), old_target);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
}

// The message must name the path the caller gave, even if the store opens a file of another name
// first. The missing folder is not created either.
TEST_F(MapStore, StoreIntoAMissingFolderNamesThePath) {
    Load(SmallMap(kExampleEntities));
    const std::string target = (dir / "no" / "such.bsp").string();
    EXPECT_EQ(FatalMessageOf([&] { StoreBspFile(target.c_str()); }),
              "Error opening " + target + ": No such file or directory");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bsp"});
}

// The entity text has no array to visit; a number outside the table is a
// fault in the caller, not a lump the map lacks.
TEST(LumpArrays, EntitiesVisitNothingAndANumberOutsideTheTableStops) {
    int visits = 0;
    // The visitor takes its array as auto because the element type differs from lump to lump.
    VisitLumpArray(bsp_data, LUMP_ENTITIES, [&visits](const auto&, std::int32_t) { ++visits; });
    // LUMP_COUNT is one past the last lump number. The check runs in a child process and looks for
    // the text in its error output, so the test program itself goes on.
    EXPECT_EQ(visits, 0);
    EXPECT_DEATH(VisitLumpArray(bsp_data, LUMP_COUNT, [](const auto&, std::int32_t) {}),
                 "internal error: lump == LUMP_ENTITIES");
}

}  // namespace
}  // namespace lumivex
