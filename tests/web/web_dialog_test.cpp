// The page's window over the shared commands, driven as the page's script
// drives it, with a save folder of the test's own.
#include "web/web_dialog.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/bsp_format.h"
#include "face_map.h"
#include "fixtures.h"
#include "test_support.h"

// While a test sets it, every allocation of at least this many bytes fails:
// how a page that runs out of memory is made.
std::atomic<std::size_t> failing_allocation_size{0};

void* operator new(std::size_t size) {
    const std::size_t failing = failing_allocation_size.load();
    if (failing != 0 && size >= failing) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
// The core's large blocks are taken with the nothrow form; it must come from
// the same malloc as the delete below, or the sanitizers see a mismatch.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    const std::size_t failing = failing_allocation_size.load();
    if (failing != 0 && size >= failing) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}
// GCC takes the free of a block from the operator new above for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void operator delete(void* block, std::size_t /*size*/) noexcept { ::operator delete(block); }

namespace lumivex::fixtures {
namespace {

class WebDialogTest : public ::testing::Test {
  protected:
    // The page writes the chosen file into its map folder and opens it; the
    // open removes the file.
    void OpenMap(const std::string& name, const std::string& sky_name) {
        const FilePath path = maps_ / name;
        SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + sky_name + "\"\n}\n").WriteTo(path);
        dialog_.Open(path.c_str());
    }
    std::vector<std::string> SavedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(save_folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    ScratchDir maps_;
    ScratchDir saves_;
    std::filesystem::path save_folder_ = saves_.path() / "saved";
    WebDialog dialog_{save_folder_.string()};
};

TEST_F(WebDialogTest, ASaveNameIsOneFileNameWithTheBspRule) {
    OpenMap("canyon.bsp", "desert");
    constexpr const char* kNoName = "Not saved: type a file name for the copy first.";
    constexpr const char* kNoFileName =
        "Not saved: \".\" and \"..\" name folders, not files. Type another name.";
    const struct {
        const char* typed;
        const char* saved;    // nullptr: nothing saved, and the refusal says why
        const char* refusal;  // with nothing saved
    } cases[] = {
        {"copy", "copy.bsp", nullptr},
        {"copy.v2", "copy.v2", nullptr},
        {"maps/copy", "maps_copy.bsp", nullptr},
        {"../copy", ".._copy", nullptr},
        {"", nullptr, kNoName},
        {".", nullptr, kNoFileName},
        {"..", nullptr, kNoFileName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<std::string> saved = dialog_.Save(c.typed);
        if (c.saved == nullptr) {
            EXPECT_EQ(saved, std::nullopt);
            EXPECT_EQ(dialog_.Message(), c.refusal);
            EXPECT_EQ(dialog_.MessageCaption(), "Error");
            EXPECT_TRUE(SavedFiles().empty());
            continue;
        }
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(std::filesystem::path(*saved).filename(), c.saved);
        EXPECT_EQ(dialog_.Message(), "BSP file was saved.");
        // Each copy is alone in the folder, whatever was saved before it.
        EXPECT_EQ(SavedFiles(), std::vector<std::string>{c.saved});
    }
}

// The copied line names the map and the download by file name alone, with
// the save name's rules, never the map as its output; the settings file is
// alone in the save folder.
TEST_F(WebDialogTest, TheCommandLineAndTheSettingsFileNameWhatTheUserHas) {
    EXPECT_EQ(dialog_.CommandLine("copy"), "");
    EXPECT_EQ(dialog_.SaveSettings(), std::nullopt);
    EXPECT_EQ(dialog_.Message(), "You have to Load a BSP file first!");
    OpenMap("canyon.bsp", "desert");
    dialog_.MoveSlider(15);
    const struct {
        const char* typed;
        const char* line;
    } cases[] = {
        {"copy", "lumivex-cli --position 15 -o copy.bsp canyon.bsp"},
        {"maps/it's", "lumivex-cli --position 15 -o 'maps_it'\\''s.bsp' canyon.bsp"},
        // Never over the map, in any letter case: the name proposed, or the map's typed.
        {"", "lumivex-cli --position 15 -o canyon_adjusted.bsp canyon.bsp"},
        {"canyon", "lumivex-cli --position 15 -o canyon_adjusted.bsp canyon.bsp"},
        {"CANYON.BSP", "lumivex-cli --position 15 -o canyon_adjusted.bsp canyon.bsp"},
        {"canyon.bsp2", "lumivex-cli --position 15 -o canyon.bsp2 canyon.bsp"},
        {"-x", "lumivex-cli --position 15 -o ./-x.bsp canyon.bsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(dialog_.CommandLine(c.typed), c.line);
    }
    const std::optional<std::string> settings = dialog_.SaveSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{"canyon-settings.json"});
    const Bytes text = ReadFileBytes(*settings);
    EXPECT_NE(std::string(text.begin(), text.end()).find("\n  \"position\": \"15\",\n"), std::string::npos);
    EXPECT_EQ(dialog_.Message(), "");
}

TEST_F(WebDialogTest, AFailedLoadShowsItsMessageAndLeavesThePageAsAtStart) {
    OpenMap("canyon.bsp", "desert");
    dialog_.MoveSlider(15);
    const FilePath truncated = maps_ / "short.bsp";
    const Bytes whole = SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Build();
    WriteFileBytes(truncated, Bytes(whole.begin(), whole.begin() + 200));
    dialog_.Open(truncated.c_str());

    EXPECT_EQ(dialog_.MessageCaption(), "Error");
    EXPECT_NE(dialog_.Message(), "");
    EXPECT_EQ(dialog_.Title(), "Lumivex - BSP map brightness adjustment tool");
    EXPECT_EQ(dialog_.SkyField(), u"");
    EXPECT_EQ(dialog_.FactorText(), "1.0");
    EXPECT_EQ(dialog_.Preview(), nullptr);
    EXPECT_TRUE(dialog_.PreviewRgba().empty());
    EXPECT_FALSE(std::filesystem::exists(truncated));
    EXPECT_EQ(dialog_.Save("copy"), std::nullopt);
    EXPECT_EQ(dialog_.Message(), "You have to Load a BSP file first!");

    OpenMap("canyon.bsp", "desert");
    EXPECT_EQ(dialog_.Message(), "");
    EXPECT_EQ(dialog_.Title(), "Lumivex - canyon.bsp");
    EXPECT_EQ(dialog_.ProposedSaveName(), "canyon.bsp");
    EXPECT_NE(dialog_.Preview(), nullptr);
    EXPECT_TRUE(dialog_.Save("copy").has_value());
}

// A map refused for its entity text: the page's question, then Yes loads it
// (its sky field shown and closed to edits where the text is kept as it is)
// and No leaves the page as at start.
TEST_F(WebDialogTest, AMapRefusedForItsEntityTextOpensOnlyAfterAYes) {
    std::vector<std::string> asked;
    bool answer = false;
    dialog_.SetQuestion([&](const std::string& text) {
        asked.push_back(text);
        return answer;
    });
    const struct {
        const char* name;
        std::string text;
        const char* reason;
        const char16_t* sky;
        bool editable;
    } cases[] = {
        {"braces on one line", BracesOnOneLineText(), "Line 4 is incomplete", u"desert", true},
        {"a lump of 150 KB", LongEntityText(), "CopyLump: entities lump longer than 131072 bytes", u"desert",
         true},
        {"a value running on", ValueRunningOnText(),
         "Entity 0, key \"skyname\"\": the key holds a double quote, which would end it early in the map",
         u"", false},
    };
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? ", Yes" : ", No"));
            OpenMap("canyon.bsp", "night");
            asked.clear();
            answer = yes;
            const FilePath path = maps_ / "refused.bsp";
            SmallMap(c.text).WriteTo(path);
            dialog_.Open(path.c_str());
            EXPECT_EQ(asked, std::vector<std::string>{
                                 std::string("refused.bsp's entity text breaks the rules (") + c.reason +
                                 "). Load it anyway, read as the game reads it (kept as "
                                 "it is where even that fails)?"});
            EXPECT_EQ(dialog_.Message(), "");
            EXPECT_FALSE(std::filesystem::exists(path));
            if (!yes) {
                EXPECT_EQ(dialog_.Title(), "Lumivex - BSP map brightness adjustment tool");
                EXPECT_EQ(dialog_.SkyField(), u"");
                EXPECT_TRUE(dialog_.SkyFieldEditable());
                EXPECT_EQ(dialog_.Preview(), nullptr);
                EXPECT_EQ(dialog_.ProposedSaveName(), "");
                EXPECT_EQ(dialog_.Save("copy"), std::nullopt);
                EXPECT_EQ(dialog_.Message(), "You have to Load a BSP file first!");
                continue;
            }
            EXPECT_EQ(dialog_.Title(), "Lumivex - refused.bsp");
            EXPECT_EQ(dialog_.SkyField(), c.sky);
            EXPECT_EQ(dialog_.SkyFieldEditable(), c.editable);
            // A kept text takes no edit: the field keeps the name read.
            dialog_.EditSkyName(u"night");
            EXPECT_EQ(dialog_.SkyField(), c.editable ? u"night" : c.sky);
            EXPECT_TRUE(dialog_.Save("copy").has_value());
        }
    }
}

// The field is the browser's text; the map holds Windows-1252 bytes, a
// character the code page lacks written as '?', as the Qt dialog writes it.
TEST_F(WebDialogTest, TheSkyFieldIsTextAndTheMapHoldsItsWindows1252Bytes) {
    OpenMap("canyon.bsp", "caf\xe9");
    EXPECT_EQ(dialog_.SkyField(), u"caf\u00e9");
    dialog_.EditSkyName(u"caf\u00e9\u4e00");
    const std::optional<std::string> saved = dialog_.Save("copy");
    ASSERT_TRUE(saved.has_value());
    const Bytes entities = LumpOf(ReadFileBytes(*saved), LUMP_ENTITIES);
    EXPECT_NE(std::string(entities.begin(), entities.end()).find("\"skyname\" \"caf\xe9?\""),
              std::string::npos);

    dialog_.EditSkyName(u"a\"b");
    EXPECT_EQ(dialog_.Save("refused"), std::nullopt);
    EXPECT_EQ(dialog_.Message(),
              "Not saved: the sky name holds a double quote, which would end it early in the map.");
}

TEST_F(WebDialogTest, TheBrowsersKeyNamesReachThePreview) {
    EXPECT_FALSE(dialog_.PressKey("ArrowUp"));  // no map, no preview
    OpenMap("canyon.bsp", "desert");
    const struct {
        const char* key;
        bool used;
    } cases[] = {{"ArrowUp", true}, {"ArrowDown", true}, {"ArrowLeft", true}, {"ArrowRight", true},
                 {"w", true},       {"D", true},         {"t", true},         {"c", true},
                 {"v", true},       {"x", false},        {"Enter", false},    {"Arrow", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dialog_.PressKey(c.key), c.used);
    }
}

// What the canvas is given: the session's picture with every pixel opaque,
// and after a slider step the newly shaded one, not the last it was given.
TEST_F(WebDialogTest, TheCanvasGetsTheSessionsPictureAsOpaqueRgba) {
    const FilePath sample = maps_ / "sample.bsp";
    std::filesystem::copy_file(LUMIVEX_SAMPLE_MAP, sample);
    dialog_.ResizePreview(64, 48);
    dialog_.Open(sample.c_str());
    ASSERT_NE(dialog_.Preview(), nullptr);
    const auto expect_rgba_of_session = [this] {
        const std::vector<std::uint8_t> rgba = dialog_.PreviewRgba();
        const RgbImage& rgb = dialog_.Preview()->Image();
        ASSERT_EQ(rgb.width, 64);
        ASSERT_EQ(rgb.height, 48);
        ASSERT_EQ(rgba.size(), rgb.pixels.size() / 3 * 4);
        for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
            ASSERT_EQ((std::array{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]}),
                      (std::array<std::uint8_t, 4>{rgb.pixels[i * 3], rgb.pixels[i * 3 + 1],
                                                   rgb.pixels[i * 3 + 2], 255}))
                << "pixel " << i;
        }
    };
    expect_rgba_of_session();
    const std::vector<std::uint8_t> at_one = dialog_.PreviewRgba();
    dialog_.MoveSlider(20);
    expect_rgba_of_session();
    EXPECT_NE(dialog_.PreviewRgba(), at_one);
}

// The page paints between a map's load and the building of its preview; what
// the user does meanwhile reaches the preview as if it had been built at once.
TEST_F(WebDialogTest, WhatComesBeforeThePreviewIsBuiltReachesIt) {
    const auto act = [](WebDialog& dialog) {
        dialog.MoveSlider(15);
        dialog.EditSkyName(u"night");
        dialog.ResizePreview(80, 60);
        dialog.SetCurve(LightingCurve{14, 8});
        dialog.SetColour(LightingColour{60, {80, 90, 130}});
        EXPECT_TRUE(dialog.PressKey("t"));
    };
    struct Shown {
        std::vector<std::uint8_t> rgba;
        std::string status;
    };
    const auto open_and_act = [&](bool prepared_first) {
        const FilePath sample = maps_ / "sample.bsp";
        std::filesystem::copy_file(LUMIVEX_SAMPLE_MAP, sample);
        WebDialog dialog(save_folder_.string());
        dialog.Open(sample.c_str());
        if (prepared_first) {
            dialog.PreparePreview();
        }
        act(dialog);
        const PreviewSession* preview = dialog.Preview();
        return preview != nullptr ? Shown{dialog.PreviewRgba(), preview->StatusText()} : Shown{};
    };
    const Shown at_once = open_and_act(true);
    const Shown deferred = open_and_act(false);
    ASSERT_EQ(at_once.rgba.size(), std::size_t{80 * 60 * 4});
    EXPECT_EQ(deferred.status, at_once.status);
    EXPECT_TRUE(deferred.rgba == at_once.rgba);
    EXPECT_NE(at_once.status.find("Brightness 1.5, shadows 1.4, lift 8"), std::string::npos)
        << at_once.status;
    EXPECT_NE(at_once.status.find(", saturation 60, tint 80,90,130"), std::string::npos) << at_once.status;
}

// A name longer than a download's is cut to 244 bytes, its extension kept and
// no character split; the message names the name used, and the saves after it
// find the folder as ever.
TEST_F(WebDialogTest, ANameTooLongForADownloadIsShortenedAndTheNextSavesWork) {
    OpenMap("canyon.bsp", "desert");
    const std::string e_acute = "\xc3\xa9";
    std::string accents = "x";
    for (int i = 0; i < 150; ++i) {
        accents += e_acute;
    }
    std::string accents_cut = "x";
    for (int i = 0; i < 119; ++i) {
        accents_cut += e_acute;
    }
    const struct {
        const char* what;
        std::string typed;
        std::string saved;
    } cases[] = {
        {"300 letters, no dot", std::string(300, 'a'), std::string(240, 'a') + ".bsp"},
        {"ends in .bsp", std::string(250, 'b') + ".bsp", std::string(240, 'b') + ".bsp"},
        {"one byte over", std::string(241, 'd') + ".bsp", std::string(240, 'd') + ".bsp"},
        {"two-byte characters", accents, accents_cut + ".bsp"},
        {"a dot early, no extension", "a.b" + std::string(300, 'c'), "a.b" + std::string(241, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> saved = dialog_.Save(c.typed);
        ASSERT_TRUE(saved.has_value()) << dialog_.Message();
        EXPECT_EQ(std::filesystem::path(*saved).filename().string(), c.saved);
        EXPECT_EQ(SavedFiles(), std::vector<std::string>{c.saved});
        EXPECT_EQ(dialog_.Message(),
                  "BSP file was saved as " + c.saved +
                      ": the name typed is longer than the 244 bytes a download's name can hold.");
        for (const char* next : {"next", "again.bsp"}) {
            const std::optional<std::string> after = dialog_.Save(next);
            ASSERT_TRUE(after.has_value()) << dialog_.Message();
            EXPECT_EQ(dialog_.Message(), "BSP file was saved.");
            EXPECT_EQ(SavedFiles(),
                      std::vector<std::string>{std::filesystem::path(*after).filename().string()});
        }
    }
    const std::string fits = std::string(240, 'f') + ".bsp";
    ASSERT_TRUE(dialog_.Save(fits).has_value());
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{fits});
    EXPECT_EQ(dialog_.Message(), "BSP file was saved.");
}

// Sizes as the page's file input reports them, before a byte is read.
TEST_F(WebDialogTest, AMapTooLargeForThePageIsRefusedInWordsBeforeItIsRead) {
    const struct {
        std::int64_t size;
        const char* refusal;  // nullptr: the page reads it
    } cases[] = {
        {22788, nullptr},
        {536870912, nullptr},
        {536870913,
         "big.bsp is too large for the page: it is 536,870,913 bytes (512 MB), and the page opens maps "
         "of up to 512 MB. lumivex-cli adjusts it."},
        {1288490189,
         "big.bsp is too large for the page: it is 1,288,490,189 bytes (1228 MB), and the page opens "
         "maps of up to 512 MB. lumivex-cli adjusts it."},
        {2146435071,
         "big.bsp is too large for the page: it is 2,146,435,071 bytes (2046 MB), and the page opens "
         "maps of up to 512 MB. lumivex-cli adjusts it."},
        {2147483646,
         "big.bsp is too large for the page: it is 2,147,483,646 bytes (2047 MB), and the page opens "
         "maps of up to 512 MB. lumivex-cli adjusts it."},
        {2147483647,
         "big.bsp is too large for the page: it is 2,147,483,647 bytes (2047 MB), and the page opens "
         "maps of up to 512 MB. Nor can it be a map: a map file holds at most 2,147,483,646 bytes, and "
         "lumivex-cli refuses it too."},
        {3000000000,
         "big.bsp is too large for the page: it is 3,000,000,000 bytes (2861 MB), and the page opens "
         "maps of up to 512 MB. Nor can it be a map: a map file holds at most 2,147,483,646 bytes, and "
         "lumivex-cli refuses it too."},
    };
    OpenMap("canyon.bsp", "desert");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(MapSizeRefusal("big.bsp", c.size),
                  c.refusal ? std::optional<std::string>(c.refusal) : std::nullopt);
        const std::string before = dialog_.Message();
        EXPECT_EQ(dialog_.CheckMapSize("big.bsp", c.size), c.refusal == nullptr);
        EXPECT_EQ(dialog_.Message(), c.refusal ? c.refusal : before);
        // A refusal is a load not made: the map before stays.
        EXPECT_EQ(dialog_.Title(), "Lumivex - canyon.bsp");
    }
}

// A failed allocation while a map loads is told in the map maker's words, not
// as "std::bad_alloc"; the map is let go, and the next one opens.
TEST_F(WebDialogTest, RunningOutOfMemoryIsToldInWordsAndThePageGoesOn) {
    OpenMap("first.bsp", "desert");
    const FilePath path = maps_ / "sample.bsp";
    std::filesystem::copy_file(LUMIVEX_SAMPLE_MAP, path);
    // Reading the sample takes blocks of up to 12 KB.
    failing_allocation_size = 8192;
    dialog_.Open(path.c_str());
    failing_allocation_size = 0;
    EXPECT_EQ(dialog_.Message(),
              "The page ran out of memory with sample.bsp (22,788 bytes) and has let the map go. lumivex-cli "
              "adjusts it.");
    EXPECT_EQ(dialog_.MessageCaption(), "Error");
    EXPECT_EQ(dialog_.Title(), "Lumivex - BSP map brightness adjustment tool");
    EXPECT_EQ(dialog_.Preview(), nullptr);
    EXPECT_EQ(dialog_.Save("copy"), std::nullopt);
    EXPECT_EQ(dialog_.Message(), "You have to Load a BSP file first!");

    OpenMap("canyon.bsp", "desert");
    EXPECT_NE(dialog_.Preview(), nullptr);
    EXPECT_TRUE(dialog_.Save("copy").has_value());
}

// Out of memory for the preview's scene alone: the map stays loaded and is
// saved as ever, and the preview's line says why it shows nothing.
TEST_F(WebDialogTest, APreviewThatDoesNotFitLeavesTheMapLoaded) {
    const FilePath path = maps_ / "sample.bsp";
    std::filesystem::copy_file(LUMIVEX_SAMPLE_MAP, path);
    dialog_.Open(path.c_str());
    // Building the preview's scene, the sample needs blocks of up to 12 KB.
    failing_allocation_size = 8192;
    dialog_.PreparePreview();
    failing_allocation_size = 0;
    EXPECT_EQ(dialog_.Preview(), nullptr);
    EXPECT_EQ(dialog_.PreviewProblem(), "Not enough memory to draw sample.bsp");
    EXPECT_TRUE(dialog_.PreviewRgba().empty());
    EXPECT_EQ(dialog_.Title(), "Lumivex - sample.bsp");
    EXPECT_EQ(dialog_.Message(), "");
    EXPECT_TRUE(dialog_.Save("copy").has_value());

    OpenMap("canyon.bsp", "desert");
    EXPECT_NE(dialog_.Preview(), nullptr);
    EXPECT_EQ(dialog_.PreviewProblem(), "");
}

// A drop that opens nothing says why: no file in it, several, or one
// that is no .bsp file.
TEST_F(WebDialogTest, ADropThatOpensNothingSaysWhy) {
    OpenMap("canyon.bsp", "desert");
    const struct {
        std::vector<std::string> names;
        const char* message;
    } cases[] = {
        {{}, "Nothing was opened: the drop held no file. Drop one .bsp file."},
        {{"one.bsp", "two.bsp"}, "2 files were dropped, and nothing was opened. Drop one .bsp file."},
        {{"notes.txt"}, "notes.txt was not opened: the page opens .bsp files only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        dialog_.DropIgnored(c.names);
        EXPECT_EQ(dialog_.Message(), c.message);
        EXPECT_EQ(dialog_.MessageCaption(), "Error");
        // The map loaded before stays.
        EXPECT_EQ(dialog_.Title(), "Lumivex - canyon.bsp");
    }
}

// A map that cannot be read: where the message names it, it names it as
// the user chose it, never by the folder the page wrote it to.
TEST_F(WebDialogTest, AFailedLoadNamesTheFileAsChosen) {
    const Bytes whole = SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Build();
    Bytes version_29 = whole;
    version_29[0] = 29;
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty.bsp", {}, "empty.bsp is too short to be a BSP file (0 bytes, the header alone takes 124)"},
        {"short.bsp", Bytes(whole.begin(), whole.begin() + 200),
         "CopyLump: models lump reaches past the end of the file"},
        {"old.bsp", version_29, "old.bsp is version 29, not 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePath path = maps_ / c.name;
        WriteFileBytes(path, c.bytes);
        dialog_.Open(path.c_str());
        EXPECT_EQ(dialog_.Message(), c.message);
        EXPECT_EQ(dialog_.MessageCaption(), "Error");
    }
}

// What the page's script reports of its own part: the message is the page's
// next to show.
TEST_F(WebDialogTest, ThePagesOwnFailuresAreShownAsMessages) {
    OpenMap("canyon.bsp", "desert");
    dialog_.HandOverFailed("copy.bsp", 268435456, "NotReadableError",
                           "NotReadableError: The requested file could not be read");
    EXPECT_EQ(dialog_.Message(),
              "copy.bsp was not saved: the browser did not take the copy of 268,435,456 bytes "
              "(256 MB) (it had no room for a file that large beside what it holds). Save again, "
              "or use lumivex-cli.");
    dialog_.HandOverFailed("copy.bsp", 1000, "RangeError", "RangeError: Array buffer allocation failed");
    EXPECT_EQ(dialog_.Message(),
              "copy.bsp was not saved: the browser did not take the copy of 1,000 bytes "
              "(RangeError: Array buffer allocation failed). Save again, or use lumivex-cli.");
    EXPECT_EQ(dialog_.MessageCaption(), "Error");
    dialog_.LoadFailed("big.bsp", "NotReadableError: gone");
    EXPECT_EQ(dialog_.Message(), "big.bsp could not be opened: NotReadableError: gone");
    EXPECT_EQ(dialog_.Title(), "Lumivex - canyon.bsp");
}

// The limit's choice and "Keep hue" reach the picture, the status line and
// the save the page offers.
TEST_F(WebDialogTest, TheLimitAndKeepHueReachThePictureAndTheSave) {
    const FilePath sample = maps_ / "sample.bsp";
    std::filesystem::copy_file(LUMIVEX_SAMPLE_MAP, sample);
    dialog_.Open(sample.c_str());
    dialog_.PreparePreview();
    dialog_.MoveSlider(15);
    ASSERT_NE(dialog_.Preview(), nullptr);
    const std::vector<std::uint8_t> stock = dialog_.PreviewRgba();
    EXPECT_EQ(dialog_.Preview()->StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188");
    dialog_.SetLimit(PreviewLimit{FULL_RANGE_LIMIT, false});
    EXPECT_EQ(dialog_.Preview()->StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 24.80% of lighting bytes above 255");
    EXPECT_NE(dialog_.PreviewRgba(), stock);
    dialog_.SetLimit(PreviewLimit{STOCK_ENGINE_LIMIT, true});
    EXPECT_EQ(dialog_.Preview()->StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188, hue kept");
    EXPECT_NE(dialog_.PreviewRgba(), stock);
    EXPECT_EQ(SaveLimit(), (PreviewLimit{STOCK_ENGINE_LIMIT, true}));
}

// A click on the picture picks as in the dialogs: the status line names
// the pick and the save adjusts it alone, as the core does with the same
// selection, until Escape or the next map.
TEST_F(WebDialogTest, AClickPicksWhatTheSaveAdjustsUntilEscapeOrTheNextMap) {
    const FilePath room = saves_.path() / "room.bsp";
    PartsOfARoom().Builder().WriteTo(room);
    const auto open = [&] {
        std::filesystem::copy_file(room, maps_ / "room.bsp",
                                   std::filesystem::copy_options::overwrite_existing);
        dialog_.Open((maps_ / "room.bsp").c_str());
        dialog_.MoveSlider(15);
        ASSERT_TRUE(dialog_.PressKey("t"));  // from above, where the squares are
    };
    const auto core_save = [&](const FaceSelection& only) {
        const FilePath out = saves_.path() / "core.bsp";
        LoadMapForEditing(room.c_str(), "room.bsp");
        AdjustmentSettings settings;
        settings.slider_position = 15;
        settings.only = only;
        SaveAdjustedMap(settings, sky_text, [&] { return std::optional<std::string>(out.c_str()); });
        ReleaseMap();
        return ReadFileBytes(out);
    };
    const Bytes whole = core_save({});
    const Bytes light_only = core_save({{}, {"~LIGHT3A"}, {}, {}});
    ASSERT_NE(whole, light_only);
    open();
    const PreviewSession& session = *dialog_.Preview();
    // A pixel of the light panel's square.
    std::int32_t px = -1;
    std::int32_t py = -1;
    for (std::int32_t y = 0; y < PREVIEW_HEIGHT && px < 0; ++y) {
        for (std::int32_t x = 0; x < PREVIEW_WIDTH && px < 0; ++x) {
            if (session.MapFaceAt(x, y) == 1) {
                px = x;
                py = y;
            }
        }
    }
    ASSERT_GE(px, 0) << "the light panel is not in the picture";
    EXPECT_FALSE(dialog_.Pick(0, 0, true, false));  // the corner shows no face
    ASSERT_TRUE(dialog_.Pick(px, py, true, false));
    const std::string status = dialog_.Preview()->StatusText();
    EXPECT_NE(status.find("; only texture ~LIGHT3A, 1 face"), std::string::npos) << status;
    const auto saved = [&](const char* name) {
        const std::optional<std::string> path = dialog_.Save(name);
        return path ? ReadFileBytes(*path) : Bytes{};
    };
    EXPECT_EQ(saved("picked"), light_only);

    EXPECT_TRUE(dialog_.PressKey("Escape"));
    EXPECT_EQ(dialog_.Preview()->StatusText().find("; only"), std::string::npos);
    EXPECT_EQ(saved("escaped"), whole);

    ASSERT_TRUE(dialog_.Pick(px, py, true, false));
    open();
    EXPECT_EQ(dialog_.Preview()->StatusText().find("; only"), std::string::npos);
    EXPECT_EQ(saved("reopened"), whole);
}

}  // namespace
}  // namespace lumivex::fixtures
