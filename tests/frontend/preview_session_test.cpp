// The preview's state that both windows share, on the sample map: its title
// and status line, the keys, a drag and a new size, and that its picture is
// always the renderer's for its camera at the slider's factor.
#include "frontend/preview_session.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/sky_cube.h"
#include "test_support.h"

namespace lumivex {
namespace {

// Drives a PreviewSession through the calls a window makes, then checks its status line, camera
// and pixels. Changes only mark a picture as pending; asking for Image() draws it, so the order of
// calls in a test decides what is drawn and counted. ExpectRendererPicture takes the session's
// camera and size and draws the same view afresh with RenderPreview. The sky tests have a fixture
// of their own, which writes a small map and its sky images to a scratch folder and reads single
// pixels back.
class PreviewSessionTest : public ::testing::Test {
  protected:
    // Scenes are built from the map that is loaded, so this has to come before a test body builds
    // its session.
    void SetUp() override { LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp"); }

    // What the renderer draws for the session's camera, size and state.
    static void ExpectRendererPicture(const PreviewSession& session, std::int32_t position,
                                      const LightingCurve& curve = {}) {
        // The scene comes anew from the loaded map and knows nothing of a sky name set on the
        // session, so this helper suits sessions that keep the map's own sky.
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        // Asking for the image draws whatever is pending. A test that checks ShadePending() must
        // do so before it calls this helper.
        const RgbImage& shown = session.Image();
        // Slider position and curve come from the test, so a session that shades with stale ones
        // fails here. Limit, hue, colour, clipping and split are read from the session itself; a
        // wrong value there would match, and the tests' status lines have to catch it.
        const RgbImage expected =
            RenderPreview(scene, session.Camera(), shown.width, shown.height,
                          ShadeSettings{FactorOfPosition(position), curve, session.Limit().visible_limit,
                                        session.Limit().keep_hue, session.Colour()},
                          session.ShowsClipping(), 0, session.ShowsSplit());
        // Every byte must agree, with no tolerance, however many changes led the session to this
        // state.
        EXPECT_TRUE(shown.pixels == expected.pixels);
    }
};

TEST_F(PreviewSessionTest, OpensFromTheStartAtTheDefaultSize) {
    const PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    // The title uses the display name given when the map was loaded, not the path of its file.
    EXPECT_EQ(PreviewTitle(), "Lumivex preview - sample.bsp");
    EXPECT_EQ(session.Image().width, PREVIEW_WIDTH);
    EXPECT_EQ(session.Image().height, PREVIEW_HEIGHT);
    EXPECT_EQ(session.View(), PreviewView::kStart);
    EXPECT_FALSE(session.ShowsClipping());
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188");
    // Slider positions count tenths: 10 is a factor of 1.0, the brightness on the status line
    // above.
    ExpectRendererPicture(session, 10);
}

TEST_F(PreviewSessionTest, SliderStepsShadeAgainAndSayHowMuchClips) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.SetSliderPosition(15);
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188");
    ExpectRendererPicture(session, 15);
    // The switch leaves the slider and the percentage alone; the status line only gains its note
    // on magenta.
    session.Press(PreviewKey::kSwitchClipping);
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188 (shown in magenta)");
    ExpectRendererPicture(session, 15);
    // At a factor of 0 and no lift each byte comes to 0, so none passes 188. The clipping switch
    // stays on even with nothing to mark.
    session.SetSliderPosition(0);
    EXPECT_EQ(session.StatusText(),
              "Brightness 0.0, shadows 1.0, lift 0, 0.00% of lighting bytes above 188 (shown in magenta)");
    ExpectRendererPicture(session, 0);
}

TEST_F(PreviewSessionTest, VSplitsBeforeAndAfterAndTheStatusSaysWhichSideIsWhich) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.SetSliderPosition(15);
    // Draws the picture that the slider step left pending, so that the pending one found below can
    // only come from the split key.
    session.Image();
    EXPECT_FALSE(session.ShowsSplit());
    session.Press(PreviewKey::kSwitchSplit);
    EXPECT_TRUE(session.ShowsSplit());
    EXPECT_TRUE(session.ShadePending());
    EXPECT_EQ(
        session.StatusText(),
        "Left: as loaded; right: brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188");
    ExpectRendererPicture(session, 15);
    session.Press(PreviewKey::kSwitchClipping);
    session.SetSliderPosition(7);
    // The curve's first 16 counts tenths and reads as shadows 1.6; the second is the lift as it
    // stands, 16.
    session.SetCurve({16, 16});
    EXPECT_EQ(session.StatusText(),
              "Left: as loaded; right: brightness 0.7, shadows 1.6, lift 16, 0.00% of "
              "lighting bytes above 188 (shown in magenta)");
    ExpectRendererPicture(session, 7, {16, 16});
    // Leaving the split drops only the words about left and right: slider, curve and clipping keep
    // what was set during it.
    session.Press(PreviewKey::kSwitchSplit);
    EXPECT_FALSE(session.ShowsSplit());
    EXPECT_EQ(session.StatusText(),
              "Brightness 0.7, shadows 1.6, lift 16, 0.00% of lighting bytes above 188 (shown in magenta)");
    ExpectRendererPicture(session, 7, {16, 16});
}

TEST_F(PreviewSessionTest, TheCurveShadesAgainAndTheStatusNamesIt) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.SetSliderPosition(15);
    // Clears the pending picture of the slider step, so that the check below speaks for the curve
    // alone.
    session.Image();
    session.SetCurve({16, 16});
    EXPECT_TRUE(session.ShadePending());
    // The sample map clips 24.80% at 1.5 without the curve.
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.5, shadows 1.6, lift 16, 87.95% of lighting bytes above 188");
    ExpectRendererPicture(session, 15, {16, 16});
    // A slider step keeps the curve; the two are set independently and shade together.
    session.SetSliderPosition(10);
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.0, shadows 1.6, lift 16, 36.71% of lighting bytes above 188");
    ExpectRendererPicture(session, 10, {16, 16});
    // With the default curve back, the picture must equal one that never had a curve: shading
    // starts from the loaded lighting, not from the last result.
    session.SetCurve({});
    ExpectRendererPicture(session, 10);
}

// The colour shades the picture as a save's lighting; the status line names
// it while it is not neutral. A tint of 0 leaves no byte above the limit.
TEST_F(PreviewSessionTest, TheColourShadesAgainAndTheStatusNamesIt) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.SetSliderPosition(15);
    // Kept for the end of the test, when the colour and curve have been set and taken away again.
    const RgbImage plain = session.Image();
    // The percentage counts bytes after the colour is applied: the same position 15 gives 55.52%
    // without a tint and 0.00% with this one.
    session.SetColour({100, {0, 0, 0}});
    EXPECT_TRUE(session.ShadePending());
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 0.00% of lighting bytes above 188, saturation 100, tint "
              "0,0,0");
    ExpectRendererPicture(session, 15);
    session.SetColour({60, {80, 90, 130}});
    session.SetCurve({16, 16});
    EXPECT_NE(session.StatusText().find(", saturation 60, tint 80,90,130"), std::string::npos);
    ExpectRendererPicture(session, 15, {16, 16});
    // Without this the equality at the end would prove nothing, since it would also hold if the
    // colour and curve had changed no pixel.
    EXPECT_FALSE(session.Image().pixels == plain.pixels);
    session.SetCurve({});
    session.SetColour({});
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188");
    EXPECT_TRUE(session.Image().pixels == plain.pixels);
}

// A burst of steps before the window paints shades one picture, at the last
// step's factor; the status line follows every step at once.
TEST_F(PreviewSessionTest, ABurstOfStepsShadesOnePictureAtTheLast) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    // Draws the opening picture before the count is taken, or it would be counted with the burst.
    session.Image();
    const std::int64_t before = session.ShadedPictures();
    for (std::int32_t step = 0; step < 20; ++step) {
        // Swings between the ends so that each step differs from the one before: 20, 1, 18, 3 and
        // so on to 2 and 19. The last, step 19, is odd and gives position 19, hence brightness 1.9
        // below.
        session.SetSliderPosition(step % 2 == 0 ? 20 - step : step);
        EXPECT_TRUE(session.ShadePending());
    }
    // Twenty changes have shaded nothing yet; the work waits until the image is asked for.
    EXPECT_EQ(session.ShadedPictures(), before);
    EXPECT_EQ(session.StatusText(),
              "Brightness 1.9, shadows 1.0, lift 0, 71.08% of lighting bytes above 188");
    ExpectRendererPicture(session, 19);
    EXPECT_EQ(session.ShadedPictures(), before + 1);
    EXPECT_FALSE(session.ShadePending());
    // Asking again with no change between returns the picture already drawn, so the count stays.
    session.Image();
    EXPECT_EQ(session.ShadedPictures(), before + 1);
}

TEST_F(PreviewSessionTest, KeysMoveAndSwitchTheView) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    const PreviewCamera start = session.Camera();
    // Along the start's yaw, 32 units a press, and back again.
    session.Press(PreviewKey::kForward);
    // The camera keeps its yaw in degrees, while std::cos and std::sin take radians.
    const double yaw = start.yaw * 3.14159265358979323846 / 180.0;
    // A press moves 32 units in all, split by the yaw: at 0 degrees all 32 go to the first
    // coordinate, at 90 all to the second.
    EXPECT_NEAR(session.Camera().position[0], start.position[0] + 32.0 * std::cos(yaw), 1e-9);
    EXPECT_NEAR(session.Camera().position[1], start.position[1] + 32.0 * std::sin(yaw), 1e-9);
    ExpectRendererPicture(session, 10);
    session.Press(PreviewKey::kBack);
    session.Press(PreviewKey::kLeft);
    session.Press(PreviewKey::kRight);
    // Opposite presses cancel, but only to within rounding, since each adds and subtracts a
    // computed fraction.
    EXPECT_NEAR(session.Camera().position[0], start.position[0], 1e-9);
    EXPECT_NEAR(session.Camera().position[1], start.position[1], 1e-9);

    session.Press(PreviewKey::kSwitchView);
    EXPECT_EQ(session.View(), PreviewView::kTop);
    // The view from above opens fitted to the map at the picture's size, wherever the other camera
    // had moved.
    const PreviewCamera fitted =
        TopCamera(BuildPreviewScene(LoadedMapFolder()), PREVIEW_WIDTH, PREVIEW_HEIGHT);
    EXPECT_EQ(session.Camera().position, fitted.position);
    EXPECT_EQ(session.Camera().units_per_pixel, fitted.units_per_pixel);
    ExpectRendererPicture(session, 10);
    // From above a press moves a tenth of the picture.
    session.Press(PreviewKey::kRight);
    // Units per pixel times the width is the span of map the picture shows. At 2 units a pixel and
    // 500 pixels it would show 1000 units, and a press would move 100.
    EXPECT_NEAR(session.Camera().position[0],
                fitted.position[0] + fitted.units_per_pixel * PREVIEW_WIDTH * 0.1, 1e-9);
    session.Press(PreviewKey::kSwitchView);
    EXPECT_EQ(session.View(), PreviewView::kStart);
    ExpectRendererPicture(session, 10);
}

TEST_F(PreviewSessionTest, DragTurnsFromTheStartAndSlidesFromAbove) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    const PreviewCamera start = session.Camera();
    session.Drag(40, -20);
    // A pixel of drag turns a quarter of a degree: 40 to the right take 10 from the yaw, 20
    // upwards take 5 from the pitch.
    EXPECT_DOUBLE_EQ(session.Camera().yaw, start.yaw - 10.0);
    EXPECT_DOUBLE_EQ(session.Camera().pitch, start.pitch - 5.0);
    // Unchecked, this drag would turn 25,000 degrees; the pitch stops at 89, one short of the
    // vertical.
    session.Drag(0, 100000);
    EXPECT_DOUBLE_EQ(session.Camera().pitch, 89.0);
    ExpectRendererPicture(session, 10);

    session.Press(PreviewKey::kSwitchView);
    const PreviewCamera top = session.Camera();
    session.Drag(10, 10);
    // The map follows the pointer, so the camera goes the other way. The second sign differs
    // because picture rows count downwards while the map's second coordinate grows upwards in the
    // picture.
    EXPECT_DOUBLE_EQ(session.Camera().position[0], top.position[0] - 10.0 * top.units_per_pixel);
    EXPECT_DOUBLE_EQ(session.Camera().position[1], top.position[1] + 10.0 * top.units_per_pixel);
    ExpectRendererPicture(session, 10);
}

TEST_F(PreviewSessionTest, ResizeDrawsAtTheNewSizeWithinTheLimits) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.Resize(200, 100);
    EXPECT_EQ(session.Image().width, 200);
    EXPECT_EQ(session.Image().height, 100);
    ExpectRendererPicture(session, 10);
    // Each side is raised to the minimum by itself, so even a height of 0 gives a picture that can
    // be drawn.
    session.Resize(3, 0);
    EXPECT_EQ(session.Image().width, MIN_PICTURE_SIDE);
    EXPECT_EQ(session.Image().height, MIN_PICTURE_SIDE);
}

// A sky wall straight ahead; the sky images of "desert" lie in a folder the
// scene searches, rt (what the eye looks into) in red.
class PreviewSessionSky : public ::testing::Test {
  protected:
    // Writes the images first, then the map, loads it and builds the scene, because the scene is
    // built from what is loaded and looks for its sky on disk.
    PreviewScene SkyScene(const std::string& map_sky) {
        fixtures::FaceMap map;
        map.Entities("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + map_sky +
                     "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
        map.Texture({"sky", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
        // All the lighting is black, so red or grey in the picture comes from the sky images and
        // not from a lit wall.
        map.Lighting(fixtures::Bytes(17 * 17 * 3, 0));
        std::filesystem::create_directories(dir_.path() / "gfx" / "env");
        // Images of a name a save refuses too, so that only the refusal keeps them off.
        for (const char* name : {"desert", "$include"}) {
            for (const char* side : SKY_SIDES) {
                // Only one side is red, so a red pixel proves both that the images were found and
                // that the right side was drawn. The std::string makes == compare the text; two
                // plain pointers would compare addresses.
                const std::array<std::uint8_t, 3> colour = std::string(side) == "rt" ? kRed : kGrey;
                fixtures::WriteFileBytes(dir_.path() / "gfx" / "env" / (std::string(name) + side + ".tga"),
                                         fixtures::TgaFile({1, 1, {colour}}));
            }
        }
        const fixtures::FilePath path = dir_.path() / "test.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        return BuildPreviewScene(LoadedMapFolder());
    }
    // Reads the middle row, 8 pixels right of the middle, so that in a split picture it falls
    // clearly in the right half. In a 200 by 100 picture that is row 50, column 108: byte (50 *
    // 200 + 108) * 3 = 30324. The picture must be wider than 16 pixels, or the column would run
    // into the next row.
    static std::array<std::uint8_t, 3> Centre(const PreviewSession& session) {
        const RgbImage& image = session.Image();
        const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(image.height / 2) *
                                                           static_cast<std::size_t>(image.width) +
                                                       static_cast<std::size_t>(image.width / 2 + 8)) *
                                                          3;
        return {p[0], p[1], p[2]};
    }
    // Reads the first pixel of the middle row, which a split picture draws as loaded.
    static std::array<std::uint8_t, 3> Left(const PreviewSession& session) {
        const RgbImage& image = session.Image();
        const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(image.height / 2) *
                                                          static_cast<std::size_t>(image.width) * 3;
        return {p[0], p[1], p[2]};
    }
    static constexpr std::array<std::uint8_t, 3> kRed = {220, 10, 10};
    static constexpr std::array<std::uint8_t, 3> kGrey = {90, 90, 90};
    // A member, so the folder outlasts the session in a test body, which may look for images each
    // time a sky name is set.
    fixtures::ScratchDir dir_;
};

TEST_F(PreviewSessionSky, FollowsTheSkyNameAsItIsTyped) {
    PreviewSession session(SkyScene("desert"));
    EXPECT_EQ(Centre(session), kRed);
    // A name typed only in part has no images; that is no error, the sky just turns to the flat
    // colour.
    session.SetSkyName("deser");
    EXPECT_TRUE(session.ShadePending());
    EXPECT_EQ(Centre(session), SKY_COLOUR);
    // The complete name brings the images back, so a name that failed in between leaves nothing
    // behind.
    session.SetSkyName("desert");
    EXPECT_EQ(Centre(session), kRed);
    // A name a save would refuse shows the flat colour.
    session.SetSkyName("$include");
    EXPECT_EQ(Centre(session), SKY_COLOUR);
    session.SetSkyName("");
    EXPECT_EQ(Centre(session), SKY_COLOUR);
}

TEST_F(PreviewSessionSky, SplitShowsTheSkyAsLoadedOnTheLeft) {
    // No images exist for the map's own sky name, so the left side must be flat while the name set
    // below turns the right side red. A split that used one sky for both sides would fail one of
    // the two checks.
    PreviewSession session(SkyScene("cloudy"));
    session.SetSkyName("desert");
    session.Press(PreviewKey::kSwitchSplit);
    EXPECT_EQ(Left(session), SKY_COLOUR);
    EXPECT_EQ(Centre(session), kRed);
}

TEST(PreviewKeyOfLetter, WasdTCAndVInEitherCase) {
    struct LetterCase {
        char letter;
        // Empty for a character that stands for no key.
        std::optional<PreviewKey> key;
    };
    constexpr LetterCase kLetters[] = {
        {'W', PreviewKey::kForward},
        {'w', PreviewKey::kForward},
        {'S', PreviewKey::kBack},
        {'s', PreviewKey::kBack},
        {'A', PreviewKey::kLeft},
        {'a', PreviewKey::kLeft},
        {'D', PreviewKey::kRight},
        {'d', PreviewKey::kRight},
        {'T', PreviewKey::kSwitchView},
        {'t', PreviewKey::kSwitchView},
        {'C', PreviewKey::kSwitchClipping},
        {'c', PreviewKey::kSwitchClipping},
        {'V', PreviewKey::kSwitchSplit},
        {'v', PreviewKey::kSwitchSplit},
        {'Q', std::nullopt},
        {'x', std::nullopt},
        {' ', std::nullopt},
        {'1', std::nullopt},
    };
    for (const LetterCase& c : kLetters) {
        // The message names the letter, since a failure in the loop would not show which row it
        // came from.
        EXPECT_EQ(PreviewKeyOfLetter(c.letter), c.key) << c.letter;
    }
}

}  // namespace
}  // namespace lumivex
