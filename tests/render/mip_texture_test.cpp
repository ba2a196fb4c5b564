// Texture records and WAD3 files, whole and damaged: every header field and
// every truncation that must be refused, with the bytes built here.
#include "render/mip_texture.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "face_map.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::TestTexture;

// Writes the low width bytes of value, lowest first, over what is at offset at: 257 in two bytes
// becomes 1, 1. The vector is not grown, so at + width must lie within it.
void SetLittle(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// 16 x 16, two colours; pixel 2 names colour 5, past the palette.
TestTexture Brick() {
    TestTexture texture;
    texture.name = "BRICK1";
    texture.indices.assign(16 * 16, 1);
    texture.indices[0] = 0;
    // Of the 256 pixels only 0 and 2 differ from index 1, so the first three together show a plain
    // lookup, a second one and an index out of range.
    texture.indices[2] = 5;
    texture.palette = {{10, 20, 30}, {200, 100, 50}};
    return texture;
}

// Header 40, levels 256 + 64 + 16 + 4, colour count 2, palette 6.
constexpr std::int64_t kBrickReadSize = 388;

TEST(MipTexture, DecodesLevelZeroThroughItsPalette) {
    const Bytes record = fixtures::MipRecord(Brick());
    // The two bytes of padding exist in the record but are left out of the size handed to the
    // decoder, which must manage without them.
    ASSERT_EQ(record.size(), kBrickReadSize + 2);
    const std::optional<PreviewTexture> texture = DecodeMipTexture(record.data(), kBrickReadSize);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->name, "BRICK1");
    EXPECT_EQ(texture->width, 16);
    EXPECT_EQ(texture->height, 16);
    ASSERT_EQ(texture->rgb.size(), 16u * 16u * 3u);
    // An index past the palette shows its last colour.
    const Bytes first_pixels = {10, 20, 30, 200, 100, 50, 200, 100, 50};
    // Indices 0, 1 and 5 in turn: 5 is held to the last of two colours, so pixels 1 and 2 come out
    // alike.
    EXPECT_EQ(Bytes(texture->rgb.begin(), texture->rgb.begin() + 9), first_pixels);
}

// The three functions need different amounts of the record. The name and the pixel check need just
// the 40-byte header, so from 40 to 387 bytes both answer while decoding still fails; at 388 all
// three succeed.
TEST(MipTexture, RefusesEveryTruncation) {
    const Bytes record = fixtures::MipRecord(Brick());
    for (std::int64_t size = 0; size <= kBrickReadSize; ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(DecodeMipTexture(record.data(), size).has_value(), size == kBrickReadSize);
        EXPECT_EQ(HasMipPixels(record.data(), size), size >= 40);
        EXPECT_EQ(MipTextureName(record.data(), size), size >= 40 ? "BRICK1" : "");
    }
}

// One field overwritten in a good record. has_pixels is what HasMipPixels must still say; decoding
// must fail in every case.
struct HeaderCase {
    const char* name;
    std::size_t at;
    std::size_t width;  // bytes
    std::uint32_t value;
    bool has_pixels;
};

// Width is at 16, height at 20, the four level offsets from 24 to 36, and the colour count at 380,
// after 40 + 340 bytes. Level 0 at 200 would end at 456, past 388. 0xFFFFFFF0 is -16 as a signed
// 32-bit number, which a check of the end alone would let through. Three colours need 9 bytes from
// 382, up to 391.
constexpr HeaderCase kBadHeaders[] = {
    {"width 0", 16, 4, 0, true},
    {"width 4097", 16, 4, 4097, true},
    {"width beyond 32 bits signed", 16, 4, 0x80000010u, true},
    {"height 0", 20, 4, 0, true},
    {"height 4097", 20, 4, 4097, true},
    {"no level 0: named only", 24, 4, 0, false},
    {"level 0 past the end", 24, 4, 200, true},
    {"level 3 past the end", 36, 4, 1000, true},
    {"level 3 offset near 4 GiB", 36, 4, 0xFFFFFFF0u, true},
    {"no colours", 380, 2, 0, true},
    {"257 colours", 380, 2, 257, true},
    {"palette past the end", 380, 2, 3, true},
};

TEST(MipTexture, RefusesEveryBadHeaderField) {
    for (const HeaderCase& c : kBadHeaders) {
        SCOPED_TRACE(c.name);
        Bytes record = fixtures::MipRecord(Brick());
        SetLittle(record, c.at, c.value, c.width);
        // A zero level 0 offset is the one damage here that turns this answer to false: the other
        // fields are left for the decoder to judge.
        EXPECT_EQ(HasMipPixels(record.data(), kBrickReadSize), c.has_pixels);
        EXPECT_FALSE(DecodeMipTexture(record.data(), kBrickReadSize));
    }
}

// The WAD of Brick() and Stone(): header 12, two records of 390 bytes, then
// the directory of two 32-byte entries.
TestTexture Stone() {
    TestTexture texture = Brick();
    texture.name = "stone";
    return texture;
}
// 792: the first entry starts here, the second at 824, and the file ends at 856. Both records must
// keep the same size for this to hold.
constexpr std::size_t kDirectory = 12 + 2 * 390;

// damage gets the bytes of a whole WAD and may also shorten them. The two finds_ fields count only
// when opens is true.
struct WadCase {
    const char* name;
    void (*damage)(Bytes&);
    bool opens;
    bool finds_brick;  // the first entry
    bool finds_stone;
};

// In the header the entry count is at 4 and the directory offset at 8. In an entry the lump's
// offset is at 0, its size at 4, its type at 12 and its compression at 13. Damage to the header or
// the directory's extent refuses the file; damage to the first entry loses that texture alone.
// 0x40000000 entries of 32 bytes make 2^35, which is 0 in 32 bits, so the size check needs wider
// arithmetic.
const WadCase kWadCases[] = {
    {"whole", [](Bytes&) {}, true, true, true},
    {"WAD2, not WAD3", [](Bytes& w) { w[3] = '2'; }, false, false, false},
    {"shorter than its header", [](Bytes& w) { w.resize(11); }, false, false, false},
    {"header only, no entries",
     [](Bytes& w) {
         // Cutting to 12 bytes removes the directory, so the count becomes 0 and the offset 12,
         // the very end of the file. An empty directory there is valid.
         w.resize(12);
         SetLittle(w, 4, 0, 4);
         SetLittle(w, 8, 12, 4);
     },
     true, false, false},
    {"directory cut short", [](Bytes& w) { w.resize(w.size() - 1); }, false, false, false},
    {"directory past the end", [](Bytes& w) { SetLittle(w, 8, 0x7FFFFFF0u, 4); }, false, false, false},
    {"negative entry count", [](Bytes& w) { SetLittle(w, 4, 0xFFFFFFFFu, 4); }, false, false, false},
    {"entry count beyond the file", [](Bytes& w) { SetLittle(w, 4, 0x40000000u, 4); }, false, false, false},
    {"first lump compressed", [](Bytes& w) { w[kDirectory + 13] = 1; }, true, false, true},
    {"first lump not a mip texture", [](Bytes& w) { w[kDirectory + 12] = 0x42; }, true, false, true},
    {"first lump past the end", [](Bytes& w) { SetLittle(w, kDirectory + 4, 100000, 4); }, true, false, true},
    {"first lump at a negative offset", [](Bytes& w) { SetLittle(w, kDirectory, 0xFFFFFFFFu, 4); }, true,
     false, true},
    {"first lump too short to decode", [](Bytes& w) { SetLittle(w, kDirectory + 4, 100, 4); }, true, false,
     true},
};

TEST(WadFile, OpensWhatIsWholeAndSkipsWhatIsNot) {
    fixtures::ScratchDir dir;
    for (const WadCase& c : kWadCases) {
        SCOPED_TRACE(c.name);
        Bytes wad = fixtures::WadFile({Brick(), Stone()});
        ASSERT_EQ(wad.size(), kDirectory + 2 * 32);
        c.damage(wad);
        fixtures::WriteFileBytes(dir.path() / "tex.wad", wad);
        const std::optional<lumivex::WadFile> opened = lumivex::WadFile::Open(dir.path() / "tex.wad");
        // Stops the test on a mismatch, since the lookups below need an opened file; a file
        // rightly refused goes on to the next case.
        ASSERT_EQ(opened.has_value(), c.opens);
        if (!opened) {
            continue;
        }
        // Found by either letter case, and named as asked.
        const std::optional<PreviewTexture> brick = opened->Find("brick1");
        EXPECT_EQ(brick.has_value(), c.finds_brick);
        if (brick) {
            // The stored name is BRICK1, so this shows that the result carries the caller's
            // spelling, not the directory's.
            EXPECT_EQ(brick->name, "brick1");
            EXPECT_EQ(brick->rgb.size(), 16u * 16u * 3u);
        }
        EXPECT_EQ(opened->Find("STONE").has_value(), c.finds_stone);
        EXPECT_FALSE(opened->Find("missing"));
    }
}

TEST(WadFile, AMissingFileOrAFolderIsNotOpened) {
    fixtures::ScratchDir dir;
    EXPECT_FALSE(lumivex::WadFile::Open(dir.path() / "gone.wad"));
    EXPECT_FALSE(lumivex::WadFile::Open(dir.path()));
}

// A one-colour 16 x 16 texture of that name.
TestTexture Plain(const std::string& name, std::uint8_t red) {
    TestTexture texture;
    texture.name = name;
    texture.indices.assign(16 * 16, 0);
    // With one colour and all indices 0, the first byte of the decoded picture is red, which tells
    // the lookup test which entry it got.
    texture.palette = {{red, 0, 0}};
    return texture;
}

struct LookupCase {
    const char* asked;
    int red;  // of the texture found; -1: none
};

// The directory below: a name twice, in two letter cases; letters from 0x80
// up; a name of the whole 16 bytes.
const LookupCase kLookups[] = {
    {"brick1", 10},           {"BRICK1", 10},
    {"BrIcK1", 10},           {"brick", -1},
    {"brick12", -1},          {"", -1},
    {"\xC4RT", 30},           {"\xC4rt", 30},
    {"\xE4rt", -1},  // 0xC4 and 0xE4 are one letter in two cases outside ASCII only
    {"sixteen_chars_AB", 40}, {"sixteen_chars_ab_", -1},
    {"{FENCE", 50},
};

// BRICK1 with red 10 stands before brick1 with red 20, so every spelling must give 10, even the
// one that matches the second entry exactly. A shorter or longer name is no match: the 17
// characters of the last sixteen_chars name must not be cut to 16 and then found.
TEST(WadFile, FindsTheFirstEntryOfANameFoldingOnlyAsciiLetters) {
    fixtures::ScratchDir dir;
    fixtures::WriteFileBytes(dir.path() / "tex.wad",
                             fixtures::WadFile({Plain("BRICK1", 10), Plain("brick1", 20), Plain("\xC4rt", 30),
                                                Plain("sixteen_chars_ab", 40), Plain("{fence", 50)}));
    const std::optional<lumivex::WadFile> wad = lumivex::WadFile::Open(dir.path() / "tex.wad");
    ASSERT_TRUE(wad);
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.asked);
        const std::optional<PreviewTexture> found = wad->Find(c.asked);
        ASSERT_EQ(found.has_value(), c.red >= 0);
        if (found) {
            EXPECT_EQ(found->name, c.asked);
            EXPECT_EQ(int{found->rgb[0]}, c.red);
        }
    }
}

TEST(WadFile, ALimitBelowTheFileSizeOrAStopLeavesItUnread) {
    fixtures::ScratchDir dir;
    const Bytes bytes = fixtures::WadFile({Brick(), Stone()});
    const auto size = static_cast<std::int64_t>(bytes.size());
    fixtures::WriteFileBytes(dir.path() / "tex.wad", bytes);
    const std::optional<lumivex::WadFile> whole = lumivex::WadFile::Open(dir.path() / "tex.wad", size);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Size(), size);
    // The limit is inclusive: the exact size opens above, one byte less does not.
    EXPECT_FALSE(lumivex::WadFile::Open(dir.path() / "tex.wad", size - 1));
    const std::atomic<bool> stop = true;
    // The limit is the one that worked before, so the flag, already set when the call starts, is
    // the reason for the refusal.
    EXPECT_FALSE(lumivex::WadFile::Open(dir.path() / "tex.wad", size, &stop));
}

TEST(WadFile, AFileOverTheLargestSizeIsNotRead) {
    fixtures::ScratchDir dir;
    const std::filesystem::path path = dir.path() / "huge.wad";
    fixtures::WriteFileBytes(path, fixtures::WadFile({Brick()}));
    // Sparse: refused from its length, before anything is allocated or read.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(MAX_WAD_FILE_SIZE) + 1);
    // The caller's limit of 2^40 bytes does not raise the fixed maximum. The start of the file is
    // still a valid WAD, so its length is the ground for refusing it.
    EXPECT_FALSE(lumivex::WadFile::Open(path, std::int64_t{1} << 40));
}

}  // namespace
}  // namespace lumivex
