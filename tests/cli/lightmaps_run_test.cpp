// lumivex-cli --export-lightmaps and --import-lightmaps run as a program: the
// picture written, the map written back from a picture, the refusals, and
// the batch forms, on a small map built here.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "child_process.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/lightmap_atlas.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ChildResult;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::TestFace;
using fixtures::WallFacingCamera;

// Entities shared by the lit and the unlit maps below. The sky name "desert" is what an import
// reports when no -s is given, and what SaveAtOne keeps when its sky argument is left out.
const std::string kWorld =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

// A square wall whose lightmap size follows from half at one sample every 16 units, both ends
// counted: half 8 gives s and t from 0 to 16, so 2 x 2 samples, and half 16 gives 0 to 32, so 3 x
// 3. The offset is in bytes into the lighting lump. A style of 255 marks an unused slot, and each
// used one adds a further block of samples after the first.
TestFace LitWall(float half, std::int32_t offset, std::array<std::uint8_t, 4> styles = {0, 255, 255, 255}) {
    TestFace face = WallFacingCamera(64.0f, half, 1.0f, half);  // s, t 0..2 * half
    face.light_offset = offset;
    face.styles = styles;
    return face;
}

// Three faces: 2 x 2 samples at 0, 3 x 3 with two styles at 12 and 39, and
// a 1 x 1 at 66; bytes 69 to 71 belong to no block. The atlas is 9 x 13:
// the 3 x 3 blocks on two shelves, the 2 x 2 beside the second, the 1 x 1
// on a third.
constexpr std::size_t kLightingSize = 72;
// Each block carries a gutter of one pixel on every side, so 3 x 3 samples take 5 x 5 pixels, 2 x
// 2 take 4 x 4 and 1 x 1 takes 3 x 3. Across, 5 + 4 = 9; two 3 x 3 blocks would need 10, so the
// second starts a new shelf. Down, 5 + 5 + 3 = 13.
constexpr std::int32_t kAtlasWidth = 9;
constexpr std::int32_t kAtlasHeight = 13;

// Writes the three-face map that the constants above describe. The offsets follow from three bytes
// a sample: face 0 takes 2 * 2 * 3 = 12 bytes, the second face two blocks of 27, which end at 66,
// and the last face 3 bytes. A change to a face here changes the atlas size, the block count in
// the expected output and the byte positions the import tests use.
void WriteLitMap(const std::filesystem::path& path, std::uint32_t seed = 5) {
    fixtures::FaceMap map;
    map.Entities(kWorld);
    map.Face(LitWall(8.0f, 0));
    map.Face(LitWall(16.0f, 12, {0, 3, 255, 255}));
    TestFace single = LitWall(8.0f, 66);
    // With both axes zero, s and t are 0 at every corner of the wall, so the face spans no
    // distance on the lightmap and gets a single sample, whatever its size.
    single.s_axis = {0.0f, 0.0f, 0.0f, 0.0f};
    single.t_axis = {0.0f, 0.0f, 0.0f, 0.0f};
    map.Face(single);
    // The batch tests pass a different seed for each map, so that a picture or lighting taken from
    // the wrong map can show up in the comparison.
    map.Lighting(fixtures::PatternBytes(kLightingSize, seed));
    map.Builder().WriteTo(path);
}

// A decoded picture. channels is the count stored in the file, while rgb holds three bytes a pixel
// whatever that count is, row by row from the top with no padding.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes rgb;
};

// Decodes a PNG from bytes already in memory. If the decoder fails, rgb stays empty, so a
// comparison with real pixels fails instead of reading through a null pointer.
Picture DecodedPng(const std::filesystem::path& path) {
    const Bytes file = ReadFileBytes(path);
    Picture picture;
    // The last argument asks stb_image for three channels a pixel; picture.channels still receives
    // the file's own count, which is how the export test can tell that an RGB file was written.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &picture.width,
                                            &picture.height, &picture.channels, 3);
    if (pixels != nullptr) {
        picture.rgb.assign(pixels, pixels + 3 * picture.width * picture.height);
        // stb_image allocated the pixels, so they go back through its own free function once rgb
        // has its copy.
        stbi_image_free(pixels);
    }
    return picture;
}

// Writes tightly packed rows, so the stride is width * channels and pixels must hold height such
// rows. The function returns void because ASSERT_NE needs that, and a failed assertion leaves this
// helper only, not the test that called it.
void WritePng(const std::filesystem::path& path, int width, int height, int channels, const Bytes& pixels) {
    ASSERT_NE(stbi_write_png(fixtures::FilePath(path).c_str(), width, height, channels, pixels.data(),
                             width * channels),
              0);
}

// An 8-bit picture of the given channels from RGB: grey as the first channel,
// alpha as a pattern that must be ignored.
Bytes WithChannels(const Bytes& rgb, int channels) {
    Bytes out;
    // Steps through the RGB bytes one pixel at a time, so rgb.size() must be a multiple of 3.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        // One channel is grey and two are grey with alpha, so both take a single colour byte.
        // Three and four channels take the whole RGB triple.
        if (channels <= 2) {
            out.push_back(rgb[i]);
        } else {
            out.insert(out.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i),
                       rgb.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
        // The even channel counts, 2 and 4, are the ones that end in alpha. The value is i * 7 cut
        // to 8 bits: 0 for the first pixel, 21 for the second, and for the fourteenth 39 * 7 =
        // 273, which becomes 17. An import that blended by alpha would therefore give visibly
        // wrong samples.
        if (channels % 2 == 0) {
            out.push_back(static_cast<std::uint8_t>(i * 7));
        }
    }
    return out;
}

// The signature and a header chunk of a 16-bit RGB picture: enough for any
// reader to know what it is.
Bytes SixteenBitPngHeader(std::uint32_t width, std::uint32_t height) {
    // The eight signature bytes, then the header chunk's length, 13, as four bytes with the
    // highest first, and its type.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t side : {width, height}) {
        // PNG stores numbers with the highest byte first, so a width of 9 is written as 0, 0, 0,
        // 9.
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<std::uint8_t>(side >> shift));
        }
    }
    // Five bytes finish the 13 of the header after the two sides; the other four stand in the
    // checksum's place and are zero, not computed. The picture has no data chunk, so the refusal
    // for 16 bits has to come from the header alone.
    png.insert(png.end(), {16, 2, 0, 0, 0, 0, 0, 0, 0});  // depth, RGB, methods, CRC
    return png;
}

// Every test gets new folders, since GoogleTest builds the fixture anew for each one. dir holds
// the maps and pictures, and tests compare its listing before and after a run, so files made for
// comparison go to capture instead. batch is the target of --out-dir. The three path strings are
// built from dir and must stay declared after it.
class LightmapsRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScratchDir capture;
    ScratchDir batch;
    std::string in = (dir / "in.bsp").string();
    std::string png = (dir / "in.png").string();
    std::string out = (dir / "out.bsp").string();

    ChildResult Cli(const std::vector<std::string>& args) { return fixtures::RunCli(args); }

    // The atlas drawn in this process from the map's lighting as a save at
    // the position would write it.
    Bytes ExpectedAtlas(const std::string& map, std::int32_t position) {
        // The load fills bsp_data, which is shared by the whole test process. The lighting copy
        // and the atlas layout are both taken from it, so ReleaseMap comes after the drawing and
        // before the next load.
        LoadMapForEditing(map.c_str(), "map.bsp");
        // A position is ten times the factor: 15 stands for 1.5 and 4 for 0.4. The table has one
        // entry for each possible byte, so the adjustment below is a single lookup a byte.
        const std::array<std::uint8_t, 256> table = LightingTableFor(FactorOfPosition(position));
        // The table is applied to a copy, so the loaded map's own lighting stays as it was read.
        Bytes lighting(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
        for (std::uint8_t& byte : lighting) {
            byte = table[byte];
        }
        const RgbImage image = DrawLightmapAtlas(LightmapAtlasOfLoadedMap(), lighting);
        ReleaseMap();
        return image.pixels;
    }

    // The save at 1.0 of the map as the workflow makes it.
    Bytes SaveAtOne(const std::string& map, const std::optional<std::string>& sky = std::nullopt) {
        // The reference lives in capture, outside the folders whose listings the tests check, and
        // is removed once read, so that every call starts without one.
        const std::string path = (capture / "reference.bsp").string();
        LoadMapForEditing(map.c_str(), "map.bsp");
        // An absent sky falls back to sky_text, which is why the map must be loaded first. An
        // empty string is a value of its own and asks for a save without a sky name, as -s ""
        // does. The lambda stands in for the choice of an output path.
        SaveAdjustedMap(DEFAULT_SLIDER_POSITION, sky.value_or(sky_text),
                        [&] { return std::optional<std::string>(path); });
        ReleaseMap();
        const Bytes image = ReadFileBytes(path);
        std::filesystem::remove(path);
        return image;
    }
};

TEST_F(LightmapsRun, ExportWritesEveryBlockAsASaveAtTheFactorWouldAndSaysSo) {
    WriteLitMap(in);
    // Each row pairs the options with the slider position that must give the same picture, and
    // with the factor as the output line prints it. The row without options shows that an export
    // defaults to 1.0, and the other two reach a factor through -b and through -p.
    const struct {
        std::vector<std::string> options;
        std::int32_t position;
        const char* shown;
    } cases[] = {{{}, 10, "1.0"}, {{"-b", "1.5"}, 15, "1.5"}, {{"-p", "4"}, 4, "0.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = {"--export-lightmaps", png};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Wrote " + png + " (the lightmaps of " + in + ", 9x13, 4 blocks, brightness " +
                               c.shown + ")\n");
        // The picture is compared with one drawn in this process, so the program's factor
        // handling, layout and PNG writing are checked together. The blocks counted in the output
        // are four, not three, because the face with two styles has a block for each.
        const Picture picture = DecodedPng(png);
        EXPECT_EQ(picture.width, kAtlasWidth);
        EXPECT_EQ(picture.height, kAtlasHeight);
        EXPECT_EQ(picture.channels, 3);
        EXPECT_TRUE(picture.rgb == ExpectedAtlas(in, c.position));
        // The whole listing is compared, so a temporary file left beside the picture would fail
        // the test. The same picture name is written again in each round, which also covers an
        // export over an earlier one.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "in.png"}));
    }
}

TEST_F(LightmapsRun, ExportRefusesAMapWithoutLightmapsAndWritesNothing) {
    // An empty lighting lump is what makes a map count as having no lightmaps. This is a failure
    // of the run, status 1, not a usage error, status 2, because it is known only once the map has
    // been read.
    fixtures::SmallMap(kWorld).Lump(LUMP_LIGHTING, {}).WriteTo(in);
    const ChildResult run = Cli({"--export-lightmaps", png, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + in + " has no lightmaps\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
}

TEST_F(LightmapsRun, ImportOfTheUneditedPictureIsTheSaveAtOneByteForByte) {
    WriteLitMap(in);
    ASSERT_EQ(Cli({"--export-lightmaps", png, in}).status, 0);
    // The three ways to treat the sky name: leave it, clear it with an empty string, or replace
    // it. sky is what SaveAtOne must be given for the same result, and said is the end of the
    // output line.
    const struct {
        std::vector<std::string> options;
        std::optional<std::string> sky;
        std::string said;
    } cases[] = {
        {{}, std::nullopt, "sky name \"desert\""},
        {{"-s", ""}, "", "no sky name"},
        {{"--sky", "night"}, "night", "sky name \"night\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = {"--import-lightmaps", png};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The output is named without an extension, while the line and the file checked below are
        // out.bsp: the program adds the extension itself.
        args.insert(args.end(), {"-o", (dir / "out").string(), in});
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Wrote " + out + " (lightmaps from " + png + ", " + c.said + ")\n");
        // The whole file is compared, not the lighting alone, so the entity text and the other
        // lumps must match the ordinary save too.
        EXPECT_TRUE(ReadFileBytes(out) == SaveAtOne(in, c.sky));
    }
}

// An edited sample changes its three bytes and no other, whichever 8-bit
// form the editor saved the picture in; gutters and black are not read.
TEST_F(LightmapsRun, ImportWritesEachSampleOfThePictureIntoItsBytes) {
    WriteLitMap(in);
    ASSERT_EQ(Cli({"--export-lightmaps", png, in}).status, 0);
    const Bytes exported = DecodedPng(png).rgb;
    // The expected lighting starts from the save at 1.0, so any byte not named below must stay as
    // that save writes it.
    const Bytes saved = LumpOf(SaveAtOne(in), LUMP_LIGHTING);
    const std::string edited = (dir / "edited.png").string();

    // Face 0's 2 x 2 block lies at (6, 6): its sample (1, 0), bytes 3 to 5, at (7, 6).
    Bytes rgb = exported;
    // Paints one pixel of the atlas. Rows are kAtlasWidth pixels of three bytes, so (7, 6) starts
    // at byte 3 * (6 * 9 + 7) = 183.
    const auto set = [&rgb](std::size_t x, std::size_t y, const Bytes& colour) {
        std::copy(colour.begin(), colour.end(),
                  rgb.begin() + static_cast<std::ptrdiff_t>(3 * (y * kAtlasWidth + x)));
    };
    set(7, 6, {1, 2, 3});
    set(5, 5, {99, 99, 99});                               // face 0's gutter
    set(kAtlasWidth - 1, kAtlasHeight - 1, {99, 99, 99});  // black
    // The edited picture is saved as RGB and as RGBA. The second pass carries the alpha pattern of
    // WithChannels, and both must give the same lighting.
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        WritePng(edited, kAtlasWidth, kAtlasHeight, channels, WithChannels(rgb, channels));
        ASSERT_EQ(Cli({"--import-lightmaps", edited, "-o", out, in}).status, 0);
        Bytes expected = saved;
        const Bytes sample = {1, 2, 3};
        // Face 0's light begins at byte 0 and sample (1, 0) is its second, so its three bytes
        // start at 3. The 99s painted into the gutter and the black corner are left out of the
        // expected bytes, which fails the test if an import reads them.
        std::copy(sample.begin(), sample.end(), expected.begin() + 3);
        EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING), expected);
    }
    // Grey: each sample's three bytes the grey.
    Bytes grey(exported.size(), 0);
    // With every pixel at 77, gutters included, all four blocks turn to 77 wherever they lie in
    // the atlas.
    std::fill(grey.begin(), grey.end(), std::uint8_t{77});
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WritePng(edited, kAtlasWidth, kAtlasHeight, channels, WithChannels(grey, channels));
        ASSERT_EQ(Cli({"--import-lightmaps", edited, "-o", out, in}).status, 0);
        Bytes expected = saved;
        // The last three bytes, 69 to 71, belong to no block, so no pixel stands for them and the
        // import must keep the map's own values there.
        std::fill(expected.begin(), expected.end() - 3, std::uint8_t{77});
        EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING), expected);
    }
}

// PNG allows an empty IDAT chunk; stb_image reads it copying nothing, which
// a sanitized build must let pass (fuzz/README.md, finding 3).
TEST_F(LightmapsRun, ImportReadsAPictureWhoseFirstDataChunkIsEmpty) {
    WriteLitMap(in);
    ASSERT_EQ(Cli({"--export-lightmaps", png, in}).status, 0);
    Bytes file = ReadFileBytes(png);
    const std::string type = "IDAT";
    // Finds the chunk's type, which comes after the four bytes of its length. The chunk itself
    // therefore starts at data - 4, where the new one is put in.
    const auto data = std::search(file.begin(), file.end(), type.begin(), type.end());
    ASSERT_NE(data, file.end());
    // A complete chunk of twelve bytes: a length of zero, the type, no data, and the checksum. The
    // original data chunk follows it unchanged, so the picture decodes to the same pixels.
    const Bytes empty_chunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
    file.insert(data - 4, empty_chunk.begin(), empty_chunk.end());
    fixtures::WriteFileBytes(png, file);
    const ChildResult run = Cli({"--import-lightmaps", png, "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    // The empty chunk adds no pixels, so the result must still be the save at 1.0, as for the
    // untouched picture.
    EXPECT_TRUE(ReadFileBytes(out) == SaveAtOne(in));
}

// Every refusal says why, writes nothing and keeps an existing output.
TEST_F(LightmapsRun, ImportRefusesAPictureThatIsNotTheMapsAtlas) {
    WriteLitMap(in);
    const std::string unlit = (dir / "unlit.bsp").string();
    fixtures::SmallMap(kWorld).Lump(LUMP_LIGHTING, {}).WriteTo(unlit);
    ASSERT_EQ(Cli({"--export-lightmaps", png, in}).status, 0);
    const Bytes whole = ReadFileBytes(png);
    const std::string picture = (dir / "picture.png").string();
    // Each row prepares the picture, then names the map and the message expected. The lambdas hold
    // references to picture and whole and run later, in the loop, so both must outlive the table.
    const struct {
        const char* name;
        // Run just before the import. The rows share one file name, so each make replaces or
        // removes what the row before it left.
        std::function<void()> make;  // writes picture
        std::string map;
        // A message that ends in a newline must be the whole line. The row for the picture cut
        // short stops after the colon, because the rest is the decoder's own wording.
        std::string message;  // the start of the line after "Error: "
    } cases[] = {
        {"too narrow", [&] { WritePng(picture, 8, 13, 3, Bytes(8 * 13 * 3, 0)); }, in,
         picture + " is 8x13; the lightmaps of " + in + " are 9x13\n"},
        {"too high", [&] { WritePng(picture, 9, 14, 1, Bytes(9 * 14, 0)); }, in,
         picture + " is 9x14; the lightmaps of " + in + " are 9x13\n"},
        {"16 bits", [&] { fixtures::WriteFileBytes(picture, SixteenBitPngHeader(9, 13)); }, in,
         picture + " has 16 bits a channel; only 8-bit RGB, RGBA or grey pictures are read\n"},
        {"not a picture",
         [&] {
             // The start of a GIF file: enough to differ from the PNG signature, which is the
             // reason the message gives.
             fixtures::WriteFileBytes(picture, Bytes{'G', 'I', 'F', '8', '9', 'a'});
         },
         in, picture + " cannot be read as a PNG picture: it is not a PNG file\n"},
        {"cut short", [&] { fixtures::WriteFileBytes(picture, Bytes(whole.begin(), whole.end() - 40)); }, in,
         picture + " cannot be read as a PNG picture: "},
        {"missing", [&] { std::filesystem::remove(picture); }, in,
         "Error opening " + picture + ": No such file or directory\n"},
        {"a map without lightmaps", [&] { fixtures::WriteFileBytes(picture, whole); }, unlit,
         unlit + " has no lightmaps\n"},
    };
    // An output that already exists, with content no import would write, so that a refused run
    // that truncated or replaced it is noticed.
    fixtures::WriteFileBytes(out, Bytes{'o', 'l', 'd'});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Taken after make has run, so the picture it wrote or removed is already counted and any
        // difference comes from the import.
        const std::vector<std::string> before = dir.Entries();
        const ChildResult run = Cli({"--import-lightmaps", picture, "-o", out, c.map});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The 7 is the length of "Error: ", so the comparison covers the prefix and exactly as
        // much of the line as the row gives.
        EXPECT_EQ(run.err.substr(0, 7 + c.message.size()), "Error: " + c.message);
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_EQ(ReadFileBytes(out), (Bytes{'o', 'l', 'd'}));
    }
}

// Every rule is checked before any map is read: the map named here does not exist.
TEST_F(LightmapsRun, UsageErrorsSayWhyAndReadAndWriteNothing) {
    // Never created. If the program tried to read it before the arguments were checked, the run
    // would end with another message and status than the usage error expected.
    const std::string missing = (dir / "missing.bsp").string();
    const std::string out_dir = batch.path().string();
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    WriteLitMap(in);
    // The two maps differ in folder and extension but share the name x once the extension is
    // dropped, so a batch export would write both pictures to the same x.png. Their folders exist,
    // the maps do not.
    const std::string a_x = (dir / "a/x.bsp").string();
    const std::string b_x = (dir / "b/x.v2").string();
    // The picture that a batch in out_dir pairs with a map called x. A map file named x.png would
    // also be saved there under that name, so its output and its picture collide, which one of the
    // import rows checks.
    const std::string x_png = (batch / "x.png").string();
    const std::string a_x_png = (dir / "a/x.png").string();
    // The picture imported: "-o" over it is refused.
    fixtures::WriteFileBytes(png, Bytes{'p'});
    // The rows cover options that do not go together, values out of range, missing or unusable
    // file names, and outputs that would land on an input. An empty reason means that the wording
    // is left open: the status, the usage text and the untouched files are checked all the same.
    const struct {
        std::vector<std::string> args;
        std::string reason;  // the first line, when the reason is ours
    } cases[] = {
        {{"--export-lightmaps", png, "-o", out, missing}, ""},
        {{"--export-lightmaps", png, "-s", "sky", missing}, ""},
        {{"--export-lightmaps", png, "--info", missing}, ""},
        {{"--export-lightmaps", png, "--render", png, missing}, ""},
        {{"--export-lightmaps", png, "--size", "64x64", missing}, ""},
        // The export takes the curve and the colour (a save's lightmaps), but
        // refuses values outside their ranges.
        {{"--export-lightmaps", png, "--gamma", "3.1", missing},
         "--gamma must be 1.0 to 3.0 with at most one digit after the point, not '3.1'"},
        {{"--export-lightmaps", png, "--tint", "300,100,100", missing},
         "--tint must be R,G,B, each a whole percent from 0 to 200, not '300,100,100'"},
        {{"--export-lightmaps", png, "--auto-factor", "1", missing}, ""},
        {{"--export-lightmaps", png, "-b", "2.1", missing},
         "-b/--brightness must be 0.0 to 2.0 with at most one digit after the point, not '2.1'"},
        {{"--export-lightmaps", png, missing, missing},
         "--export-lightmaps takes one map; write several with --out-dir"},
        {{"--export-lightmaps", "", missing}, "--export-lightmaps must end with a file name, not ''"},
        {{"--export-lightmaps", (dir / "sub").string() + "/", missing},
         "--export-lightmaps must end with a file name, not '" + (dir / "sub").string() + "/'"},
        {{"--export-lightmaps", in, in},
         "--export-lightmaps '" + in + "' is the map '" + in + "'; the picture would be written over it"},
        {{"--export-lightmaps", png, "--out-dir", out_dir, missing},
         "--export-lightmaps takes no picture name with --out-dir, not '" + png +
             "': each map's picture is DIR/<map name>.png"},
        {{"--export-lightmaps", "--out-dir", (dir / "no-folder").string(), missing},
         "--out-dir must name an existing folder, not '" + (dir / "no-folder").string() + "'"},
        {{"--import-lightmaps", png, missing}, "--import-lightmaps needs -o/--output, or --out-dir"},
        {{"--import-lightmaps", png, "-p", "7", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "-b", "1.5", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--gamma", "1.6", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--lift", "16", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--saturation", "60", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--tint", "110,100,90", "-o", out, missing}, ""},
        {{"--import-lightmaps", "--tint", "110,100,90", "--out-dir", out_dir, missing}, ""},
        {{"--import-lightmaps", png, "--auto-factor", "1", "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--render", png, "-o", out, missing}, ""},
        {{"--import-lightmaps", png, "--export-lightmaps", png, missing}, ""},
        {{"--import-lightmaps", png, "--info", missing}, ""},
        {{"--import-lightmaps", png, "-o", out, missing, missing},
         "-o/--output takes one map; write several with --out-dir"},
        {{"--import-lightmaps", "", "-o", out, missing},
         "--import-lightmaps must end with a file name, not ''"},
        {{"--import-lightmaps", png, "-o", png, missing},
         "-o/--output '" + png + "' is the picture '" + png + "'; the map would be written over it"},
        {{"--import-lightmaps", png, "-s", "$include", "-o", out, missing},
         "-s/--sky is refused: the sky name is $include, which the map would read as an include directive"},
        {{"--import-lightmaps", png, "--out-dir", out_dir, missing},
         "--import-lightmaps takes no picture name with --out-dir, not '" + png +
             "': each map's picture is DIR/<map name>.png"},
        {{"--import-lightmaps", "--out-dir", out_dir, (dir / "a/x.png").string()},
         "'" + a_x_png + "' would be written over its picture '" + x_png + "'"},
        {{"--export-lightmaps", "--out-dir", out_dir, a_x, b_x},
         "'" + a_x + "' and '" + b_x + "' would both be written to '" + x_png + "'"},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output by its arguments. The quotes keep an empty
        // argument visible.
        std::string joined;
        for (const std::string& arg : c.args) {
            joined += "'" + arg + "' ";
        }
        SCOPED_TRACE(joined);
        const std::vector<std::string> before = dir.Entries();
        // The map that exists is the target of the row that exports onto its own input, so its
        // bytes are compared as well as the folder's listing.
        const Bytes map_before = ReadFileBytes(in);
        const ChildResult run = Cli(c.args);
        // Status 2 stands for a command line that is refused, against 1 for a map or picture that
        // fails once it is read.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        if (!c.reason.empty()) {
            // The first line alone is compared, since the usage text follows it.
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + c.reason);
        }
        EXPECT_NE(run.err.find("Usage: lumivex-cli"), std::string::npos) << run.err;
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_EQ(ReadFileBytes(in), map_before);
        EXPECT_TRUE(batch.Entries().empty());
    }
}

// Each map's picture, under its name without the extension and with
// ".png", is the picture the map's own export writes; lines in map order.
TEST_F(LightmapsRun, BatchExportWritesEachMapsPictureAsItsOwnExportWould) {
    std::filesystem::create_directories(dir / "a");
    // Three shapes of name: a map in a subfolder, one without an extension, and one with two dots.
    // Only the last extension is dropped, so third.v2.bsp becomes third.v2.png, and the subfolder
    // is not repeated in the output folder.
    const std::vector<std::string> maps = {(dir / "a/second.bsp").string(), (dir / "first").string(),
                                           (dir / "third.v2.bsp").string()};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        WriteLitMap(maps[i], static_cast<std::uint32_t>(10 + i));
    }
    const std::vector<std::string> pictures = {"second.png", "first.png", "third.v2.png"};
    // No picture name follows --export-lightmaps here: with --out-dir the names come from the
    // maps. Two jobs run at once, so the order of the lines checked below does not come from the
    // maps being handled one by one.
    const ChildResult run = Cli({"--export-lightmaps", "-b", "0.8", "--jobs", "2", "--out-dir",
                                 batch.path().string(), maps[0], maps[1], maps[2]});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string lines;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        lines += "Wrote " + (batch / pictures[i]).string() + " (the lightmaps of " + maps[i] +
                 ", 9x13, 4 blocks, brightness 0.8)\n";
    }
    EXPECT_EQ(run.out, lines);
    // The listing is in name order, unlike the output lines above, which keep the order of the
    // command line.
    EXPECT_EQ(batch.Entries(), (std::vector<std::string>{"first.png", "second.png", "third.v2.png"}));
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Each map is exported again on its own into capture, with the same factor, and the two
        // files must agree byte for byte, compression included.
        const std::string single = (capture / "single.png").string();
        ASSERT_EQ(Cli({"--export-lightmaps", single, "-b", "0.8", maps[i]}).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / pictures[i]), ReadFileBytes(single)) << pictures[i];
    }
}

// The maps written back from a batch's pictures are the maps the one-map
// import writes, under each map's file name beside its picture.
TEST_F(LightmapsRun, BatchImportTakesEachMapsPictureFromTheFolder) {
    const std::vector<std::string> maps = {(dir / "first.bsp").string(), (dir / "second").string()};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        WriteLitMap(maps[i], static_cast<std::uint32_t>(20 + i));
    }
    const std::string out_dir = batch.path().string();
    // Import takes its pictures from the folder it writes to, so this export has to fill it first.
    ASSERT_EQ(Cli({"--export-lightmaps", "--out-dir", out_dir, maps[0], maps[1]}).status, 0);
    // An edit to the second map's picture only.
    Picture second = DecodedPng(batch / "second.png");
    // The fill covers gutters and black as well, which the import passes over, so every sample of
    // the second map becomes 200 and the first map's picture stays as exported.
    std::fill(second.rgb.begin(), second.rgb.end(), std::uint8_t{200});
    WritePng(batch / "second.png", second.width, second.height, 3, second.rgb);

    const ChildResult run =
        Cli({"--import-lightmaps", "-s", "dusk", "--jobs", "2", "--out-dir", out_dir, maps[0], maps[1]});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Wrote " + (batch / "first.bsp").string() + " (lightmaps from " +
                           (batch / "first.png").string() + ", sky name \"dusk\")\nWrote " +
                           (batch / "second.bsp").string() + " (lightmaps from " +
                           (batch / "second.png").string() + ", sky name \"dusk\")\n");
    // The maps are written beside the pictures, and the pictures must still be there. The map
    // given as "second", without an extension, is written as second.bsp.
    EXPECT_EQ(batch.Entries(),
              (std::vector<std::string>{"first.bsp", "first.png", "second.bsp", "second.png"}));
    // The first picture was not edited, so its map must equal an ordinary save at 1.0 with the new
    // sky name. An edit that reached the wrong map would show here.
    EXPECT_TRUE(ReadFileBytes(batch / "first.bsp") == SaveAtOne(maps[0], "dusk"));
    const std::vector<std::string> names = {"first", "second"};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Every map is imported again on its own from the same picture, and the file must match
        // the one the batch wrote.
        const std::string single = (capture / "single.bsp").string();
        ASSERT_EQ(Cli({"--import-lightmaps", (batch / (names[i] + ".png")).string(), "-s", "dusk", "-o",
                       single, maps[i]})
                      .status,
                  0);
        EXPECT_TRUE(ReadFileBytes(batch / (names[i] + ".bsp")) == ReadFileBytes(single)) << names[i];
    }
    // Byte 0 is the first sample of face 0, so it must hold the 200 painted above. This proves
    // that the edit was read, which the comparison of batch and single import alone would not.
    EXPECT_EQ(LumpOf(ReadFileBytes(batch / "second.bsp"), LUMP_LIGHTING).front(), 200);
}

// The pictures a batch import reads are inputs: an output that a link or a
// hard link leads to one of them is refused before anything is read, and
// every picture, map and link stays as it was.
TEST_F(LightmapsRun, BatchImportNeverWritesThroughALinkToAPicture) {
    namespace fs = std::filesystem;
    const fs::path out_dir = batch.path();
    // One way for an output name in the folder to lead to a picture. link creates it, and the
    // other fields are the names the refusal must print.
    struct LinkCase {
        const char* name;
        std::function<void()> link;
        std::string map;      // the map whose output leads to a picture
        std::string output;   // that output, in the folder
        std::string picture;  // the picture it leads to, in the folder
    };
    // The rows cover symbolic and hard links, a picture of the same map and of the other one, and
    // two links in a row: a.bsp leads to hop, which leads to b.png. A check that compared names
    // alone, or followed a single link, would miss some of them.
    const LinkCase cases[] = {
        {"a link to another map's picture", [&] { fs::create_symlink(out_dir / "a.png", out_dir / "b.bsp"); },
         "b.bsp", "b.bsp", "a.png"},
        {"a hard link to another map's picture",
         [&] { fs::create_hard_link(out_dir / "a.png", out_dir / "b.bsp"); }, "b.bsp", "b.bsp", "a.png"},
        {"a link to its own picture", [&] { fs::create_symlink(out_dir / "b.png", out_dir / "b.bsp"); },
         "b.bsp", "b.bsp", "b.png"},
        {"a chain of links to another map's picture",
         [&] {
             fs::create_symlink(out_dir / "b.png", out_dir / "hop");
             fs::create_symlink(out_dir / "hop", out_dir / "a.bsp");
         },
         "a.bsp", "a.bsp", "b.png"},
    };
    const std::vector<std::string> maps = {(dir / "a.bsp").string(), (dir / "b.bsp").string()};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        WriteLitMap(maps[i], static_cast<std::uint32_t>(30 + i));
    }
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied and made again, so that a link from the row before cannot change
        // which output is refused.
        fs::remove_all(out_dir);
        fs::create_directory(out_dir);
        // The pictures must exist before link runs, since a hard link needs its target and the
        // program has to find a real picture at the end of each chain.
        ASSERT_EQ(Cli({"--export-lightmaps", "--out-dir", out_dir.string(), maps[0], maps[1]}).status, 0);
        c.link();
        // Every name in both folders, with the bytes it leads to.
        std::map<fs::path, Bytes> files;
        for (const fs::path& folder : {dir.path(), out_dir}) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                // Reading follows links, so a link's entry holds the bytes of the picture it leads
                // to. A write through the link would change both entries.
                files[entry.path()] = ReadFileBytes(entry.path());
            }
        }

        const ChildResult run =
            Cli({"--import-lightmaps", "--jobs", "2", "--out-dir", out_dir.string(), maps[0], maps[1]});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The message names the map, its output and the picture the links finally lead to, not the
        // hop between them.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "lumivex-cli: '" + (dir / c.map).string() + "' would be written to '" +
                      (out_dir / c.output).string() + "', which is the picture '" +
                      (out_dir / c.picture).string() + "'; choose another --out-dir");
        std::size_t count = 0;
        for (const fs::path& folder : {dir.path(), out_dir}) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                ++count;
                // A file with content that appeared during the run fails here, as its name was not
                // recorded and the lookup gives empty bytes for it.
                EXPECT_EQ(ReadFileBytes(entry.path()), files[entry.path()]) << entry.path();
            }
        }
        // Catches the other case: a name that has disappeared is not visited by the loop, and
        // leaves count below the number recorded.
        EXPECT_EQ(count, files.size());
    }
}

// The preview of the imported map shows the edit on the wall where it was
// painted: the left half of the wall's lightmap brightened.
TEST_F(LightmapsRun, PreviewDrawsTheImportedEditWhereTheFaceIs) {
    fixtures::FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    // s runs 0..256 from left to right as the camera sees it: 17 x 17 samples.
    map.Texture({"plain", 16, 16, {}, {}}).Face(WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    // An even light of 100 over 17 * 17 samples of three bytes, so any difference between the two
    // previews comes from the edit.
    map.Lighting(Bytes(17 * 17 * 3, 100)).Builder().WriteTo(in);
    ASSERT_EQ(Cli({"--export-lightmaps", png, in}).status, 0);
    Picture picture = DecodedPng(png);
    // 17 samples and a gutter pixel on either side. The painting below counts in rows of 19, so
    // the test stops here if the layout differs.
    ASSERT_EQ(picture.width, 19);
    // Pixel 0 of each row and column is the gutter, so the samples lie at 1 to 17. The eight
    // columns painted are samples at s = 0 to 112; the one at s = 128, the middle of the wall,
    // keeps 100, so blending between samples does not carry the edit into the right half.
    for (std::size_t y = 1; y <= 17; ++y) {
        for (std::size_t x = 1; x <= 8; ++x) {  // samples s = 0 to 7
            std::fill_n(picture.rgb.begin() + static_cast<std::ptrdiff_t>(3 * (y * 19 + x)), 3,
                        std::uint8_t{250});
        }
    }
    WritePng(png, picture.width, picture.height, 3, picture.rgb);
    ASSERT_EQ(Cli({"--import-lightmaps", png, "-o", out, in}).status, 0);

    // Loads a map, draws it from the scene's start at 64 x 48 and releases it. Both maps pass
    // through the same shared bsp_data, so one must be released before the other is loaded, and
    // the image is returned by value to outlive the map.
    const auto render = [](const std::string& path) {
        LoadMapForEditing(path.c_str(), "map.bsp");
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        RgbImage image = RenderPreview(scene, scene.start, 64, 48, FactorOfPosition(DEFAULT_SLIDER_POSITION),
                                       LightingCurve{}, false);
        ReleaseMap();
        return image;
    };
    const RgbImage before = render(in);
    const RgbImage after = render(out);
    // Rows are 64 pixels of three bytes, red first, which matches the width given to
    // RenderPreview.
    const auto red = [](const RgbImage& image, std::size_t x, std::size_t y) {
        return image.pixels[3 * (y * 64 + x)];
    };
    // The middle of the picture is at x = 32. The two points to its left must be brighter, at
    // different heights, and the two to its right must be unchanged, so an edit drawn mirrored or
    // spread over the whole wall fails.
    EXPECT_GT(red(after, 8, 24), red(before, 8, 24));
    EXPECT_GT(red(after, 24, 10), red(before, 24, 10));
    EXPECT_EQ(red(after, 40, 24), red(before, 40, 24));
    EXPECT_EQ(red(after, 60, 40), red(before, 60, 40));
}

// Export then import, unedited, is the save at 1.0 byte for byte on the
// sample map and every real map; a map without lighting has no picture.
TEST_F(LightmapsRun, RoundTripOfTheSampleAndEveryRealMapIsTheSaveAtOne) {
    std::vector<std::string> maps = {LUMIVEX_SAMPLE_MAP};
    // The list of real maps may be empty; the sample map is then tried alone and the test can
    // still pass, with a line in its output to say so.
    for (const fixtures::FilePath& map : fixtures::RealMaps()) {
        maps.push_back(map.string());
    }
    if (maps.size() == 1) {
        std::cout << "../shared/corpus/real is not beside the project; only the sample map is tried\n";
    }
    for (const std::string& map : maps) {
        SCOPED_TRACE(map);
        const ChildResult exported = Cli({"--export-lightmaps", png, map});
        LoadMapForEditing(map.c_str(), "map.bsp");
        // Whether the map has lighting is found by loading it in this process, independently of
        // what the program said, and is read before ReleaseMap.
        const bool unlit = bsp_data.lighting_size == 0;
        ReleaseMap();
        if (unlit) {
            EXPECT_EQ(exported.status, 1);
            EXPECT_EQ(exported.err, "Error: " + map + " has no lightmaps\n");
            // No picture was written for this map, and the file at png may still be the one from
            // the map before, so the import must be skipped.
            continue;
        }
        ASSERT_EQ(exported.status, 0) << exported.err;
        // png and out are reused for every map, so each round writes over the files of the last.
        ASSERT_EQ(Cli({"--import-lightmaps", png, "-o", out, map}).status, 0);
        EXPECT_TRUE(ReadFileBytes(out) == SaveAtOne(map));
    }
}

}  // namespace
}  // namespace lumivex
