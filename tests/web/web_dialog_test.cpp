// The page's window over the shared commands, driven as the page's script
// drives it, with a save folder of the test's own.
#include "web/web_dialog.h"

#include <filesystem>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "bsp/bsp_format.h"
#include "fixtures.h"
#include "test_support.h"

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
    const struct {
        const char* typed;
        const char* saved;  // nullptr: nothing saved, and no message
    } cases[] = {
        {"copy", "copy.bsp"},   {"copy.v2", "copy.v2"}, {"maps/copy", "maps_copy.bsp"},
        {"../copy", ".._copy"}, {"", nullptr},          {".", nullptr},
        {"..", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<std::string> saved = dialog_.Save(c.typed);
        if (c.saved == nullptr) {
            EXPECT_EQ(saved, std::nullopt);
            EXPECT_EQ(dialog_.Message(), "");
            continue;
        }
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(std::filesystem::path(*saved).filename(), c.saved);
        EXPECT_EQ(dialog_.Message(), "BSP file was saved.");
        // Each copy is alone in the folder, whatever was saved before it.
        EXPECT_EQ(SavedFiles(), std::vector<std::string>{c.saved});
    }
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

}  // namespace
}  // namespace lumivex::fixtures
