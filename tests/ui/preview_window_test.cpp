// The preview window beside the main window, driven through the scripted
// platform on the offscreen platform: it opens on each load with the map at
// the slider's factor, follows every slider step, answers its keys, and
// closes on its own without ending the program. Its pictures come from a
// worker thread, so a check of the picture waits until it has come; the
// main window answers while a slow map is drawn.
#include "ui/preview_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "child_process.h"
#include "face_map.h"
#include "frontend/window_placement.h"
#include "picture_start.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "render/sky_cube.h"
#include "scripted_platform.h"
#include "shown_dialog.h"
#include "test_support.h"
#include "ui/app.h"
#include "ui/file_dialogs.h"
#include "ui/main_dialog.h"
#include "ui_test_maps.h"

namespace lumivex::fixtures {
namespace {

using fixtures::PictureStart;

class PreviewWindowTest : public ShownDialogTest {
  protected:
    // A held picture is let go, or the preview could not end.
    void TearDown() override {
        if (watched_) {
            watched_->Open();
        }
        ShownDialogTest::TearDown();
    }
    // Watches the pictures of the previews opened from now on begin.
    PictureStart& Watch(std::int32_t number, PictureStart::Hold hold) {
        watched_.emplace(number, hold);
        dialog_->WatchPreviewPictures(watched_->Hook());
        return *watched_;
    }
    void Load(const QString& path) {
        platform_.AnswerOpen(path);
        QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("IDC_LOAD_BSP")), Qt::LeftButton);
    }
    QSlider* Slider() const { return dialog_->findChild<QSlider*>(QStringLiteral("IDC_SLIDER")); }
    // The picture shown once it includes every change the window posted.
    const PreviewShot& Settled() const {
        PreviewWindow* preview = dialog_->Preview();
        EXPECT_TRUE(QTest::qWaitFor([preview] { return preview->ShowsLatest(); },
                                    static_cast<int>(PREVIEW_PATIENCE.count() * 1000)))
            << "the latest picture never came";
        return preview->Shown();
    }
    // The status line of the picture shown, once it is the latest.
    QString Status() const {
        Settled();
        return dialog_->Preview()->findChild<QLabel*>(QStringLiteral("PreviewStatus"))->text();
    }
    // What the renderer draws for the preview's camera and size, at a position.
    RgbImage Expected(std::int32_t position, bool clipping, const LightingCurve& curve = {},
                      const PreviewLimit& limit = {}, const LightingColour& colour = {}) const {
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        const PreviewShot& shown = Settled();
        return RenderPreview(
            scene, shown.camera, shown.image.width, shown.image.height,
            ShadeSettings{FactorOfPosition(position), curve, limit.visible_limit, limit.keep_hue, colour},
            clipping);
    }
    template <typename T>
    T* InPreview(const char* name) const {
        return dialog_->Preview()->findChild<T*>(QString::fromLatin1(name));
    }
    // Save BSP to path, as the user would.
    Bytes SaveTo(const std::filesystem::path& path) {
        platform_.AnswerSave(QString::fromStdString(path.string()));
        QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("IDC_SAVE_BSP")), Qt::LeftButton);
        return ReadFileBytes(path);
    }

    std::optional<PictureStart> watched_;
};

TEST_F(PreviewWindowTest, ShadowsAndLiftUnderThePictureShadeItAndShowTheirValues) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_->Preview()));
    auto* shadows = InPreview<QSlider>("PreviewShadows");
    auto* lift = InPreview<QSlider>("PreviewLift");
    ASSERT_NE(shadows, nullptr);
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(shadows->minimum(), 10);
    EXPECT_EQ(shadows->maximum(), 30);
    EXPECT_EQ(shadows->value(), 10);
    EXPECT_EQ(lift->minimum(), 0);
    EXPECT_EQ(lift->maximum(), 64);
    EXPECT_EQ(lift->value(), 0);
    EXPECT_EQ(InPreview<QLabel>("PreviewShadowsValue")->text(), QStringLiteral("1.0"));
    EXPECT_EQ(InPreview<QLabel>("PreviewLiftValue")->text(), QStringLiteral("0"));
    // Under the picture, above the status line.
    const auto* picture = dialog_->Preview()->findChild<PreviewPicture*>();
    const int picture_bottom = picture->mapTo(dialog_->Preview(), QPoint(0, picture->height())).y();
    const int status_top = InPreview<QLabel>("PreviewStatus")->mapTo(dialog_->Preview(), QPoint(0, 0)).y();
    for (const QSlider* slider : {shadows, lift}) {
        const int top = slider->mapTo(dialog_->Preview(), QPoint(0, 0)).y();
        EXPECT_GE(top, picture_bottom);
        EXPECT_LE(top + slider->height(), status_top);
    }

    Slider()->setValue(15);
    shadows->setValue(16);
    lift->setValue(16);
    EXPECT_EQ(InPreview<QLabel>("PreviewShadowsValue")->text(), QStringLiteral("1.6"));
    EXPECT_EQ(InPreview<QLabel>("PreviewLiftValue")->text(), QStringLiteral("16"));
    EXPECT_EQ(Status(),
              QStringLiteral("Brightness 1.5, shadows 1.6, lift 16, 87.95% of lighting bytes above 188"));
    EXPECT_TRUE(Settled().image.pixels == Expected(15, false, {16, 16}).pixels);
    // The main slider still reaches the picture through the curve.
    Slider()->setValue(10);
    EXPECT_TRUE(Settled().image.pixels == Expected(10, false, {16, 16}).pixels);
}

// While the preview is open Save BSP applies its sliders; closing it puts
// them back to neutral, and so does the next save.
TEST_F(PreviewWindowTest, SaveAppliesTheSlidersWhileThePreviewIsOpen) {
    ScratchDir dir;
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    const auto core_save = [&dir](std::int32_t position, const LightingCurve& curve) {
        const std::filesystem::path out = dir / "core.bsp";
        SaveAdjustedMap(
            position, sky_text, [&] { return std::optional<std::string>(out.string()); }, curve);
        return ReadFileBytes(out);
    };
    Slider()->setValue(12);
    InPreview<QSlider>("PreviewShadows")->setValue(20);
    InPreview<QSlider>("PreviewLift")->setValue(8);
    EXPECT_EQ(SaveTo(dir / "open.bsp"), core_save(12, {20, 8}));

    dialog_->Preview()->close();
    EXPECT_FALSE(dialog_->Preview()->isVisible());
    EXPECT_EQ(InPreview<QSlider>("PreviewShadows")->value(), 10);
    EXPECT_EQ(InPreview<QSlider>("PreviewLift")->value(), 0);
    const Bytes closed = SaveTo(dir / "closed.bsp");
    EXPECT_EQ(closed, core_save(12, {}));
    EXPECT_NE(LumpOf(closed, LUMP_LIGHTING), LumpOf(ReadFileBytes(dir / "open.bsp"), LUMP_LIGHTING));
}

// Beside the sliders: the limit's choice and "Keep hue" shade the picture,
// name themselves in the status line, reach the next save, and reset with
// the sliders when the window closes.
TEST_F(PreviewWindowTest, TheLimitAndKeepHueShadeThePictureAndReachTheSave) {
    ScratchDir dir;
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    auto* limit = InPreview<QComboBox>("PreviewLimit");
    auto* keep_hue = InPreview<QCheckBox>("PreviewKeepHue");
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(keep_hue, nullptr);
    ASSERT_EQ(limit->count(), 2);
    EXPECT_EQ(limit->itemText(0), QStringLiteral("188 (stock engine)"));
    EXPECT_EQ(limit->itemText(1), QStringLiteral("255 (full range)"));
    EXPECT_EQ(limit->currentIndex(), 0);
    EXPECT_EQ(keep_hue->text(), QStringLiteral("Keep hue"));
    EXPECT_FALSE(keep_hue->isChecked());

    Slider()->setValue(15);
    limit->setCurrentIndex(1);
    EXPECT_EQ(Status(),
              QStringLiteral("Brightness 1.5, shadows 1.0, lift 0, 24.80% of lighting bytes above 255"));
    EXPECT_TRUE(Settled().image.pixels == Expected(15, false, {}, {255, false}).pixels);
    limit->setCurrentIndex(0);
    keep_hue->setChecked(true);
    EXPECT_EQ(
        Status(),
        QStringLiteral("Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188, hue kept"));
    EXPECT_TRUE(Settled().image.pixels == Expected(15, false, {}, {188, true}).pixels);
    EXPECT_FALSE(Settled().image.pixels == Expected(15, false, {}, {188, false}).pixels);

    // The save keeps the hue as the core's save at those settings does.
    AdjustmentSettings settings;
    settings.slider_position = 15;
    settings.keep_hue = true;
    const std::filesystem::path core = dir / "core.bsp";
    SaveAdjustedMap(settings, sky_text, [&] { return std::optional<std::string>(core.string()); });
    const Bytes open = SaveTo(dir / "open.bsp");
    EXPECT_EQ(open, ReadFileBytes(core));

    dialog_->Preview()->close();
    EXPECT_EQ(limit->currentIndex(), 0);
    EXPECT_FALSE(keep_hue->isChecked());
    EXPECT_NE(LumpOf(SaveTo(dir / "closed.bsp"), LUMP_LIGHTING), LumpOf(open, LUMP_LIGHTING));
}

// Saturation, Red, Green and Blue beside the curve's sliders: they take the
// keyboard, shade the picture, name themselves in the status line, and a
// save with them set is the command line's at the same values; closing
// puts them back to 100.
TEST_F(PreviewWindowTest, ColourSlidersShadeThePictureAndTheSaveIsTheCommandLines) {
    ScratchDir dir;
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_->Preview()));
    const char* const names[] = {"PreviewSaturation", "PreviewRed", "PreviewGreen", "PreviewBlue"};
    std::vector<QSlider*> sliders;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QSlider* slider = InPreview<QSlider>(name);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 200);
        EXPECT_EQ(slider->value(), 100);
        EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(InPreview<QLabel>((std::string(name) + "Value").c_str())->text(), QStringLiteral("100"));
        sliders.push_back(slider);
    }
    // Focused, the arrows step the slider and the picture follows.
    sliders[0]->setFocus();
    QTest::keyClick(sliders[0], Qt::Key_Left);
    EXPECT_EQ(sliders[0]->value(), 99);
    EXPECT_EQ(InPreview<QLabel>("PreviewSaturationValue")->text(), QStringLiteral("99"));

    Slider()->setValue(12);
    const std::int32_t values[] = {60, 80, 90, 130};
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        sliders[i]->setValue(values[i]);
    }
    EXPECT_TRUE(Status().endsWith(QStringLiteral(", saturation 60, tint 80,90,130")))
        << Status().toStdString();
    EXPECT_TRUE(Settled().image.pixels == Expected(12, false, {}, {}, {60, {80, 90, 130}}).pixels);

    const std::filesystem::path cli = dir / "cli.bsp";
    const ChildResult run = RunCli(
        {"-p", "12", "--saturation", "60", "--tint", "80,90,130", "-o", cli.string(), LUMIVEX_SAMPLE_MAP});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes open = SaveTo(dir / "open.bsp");
    EXPECT_EQ(open, ReadFileBytes(cli));

    dialog_->Preview()->close();
    for (const QSlider* slider : sliders) {
        EXPECT_EQ(slider->value(), 100);
    }
    EXPECT_NE(LumpOf(SaveTo(dir / "closed.bsp"), LUMP_LIGHTING), LumpOf(open, LUMP_LIGHTING));
}

// "foo" typed with foo and foo.bsp present: one question, about foo.bsp,
// the file written; foo stays, and the status line then names foo.bsp.
TEST_F(PreviewWindowTest, OneQuestionAboutTheFileWrittenAndTheStatusLineNamesIt) {
    ScratchDir dir;
    WriteFileBytes(dir / "foo", {1, 2, 3});
    WriteFileBytes(dir / "foo.bsp", {4, 5, 6});
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    const QString before = Status();
    EXPECT_FALSE(before.contains(QStringLiteral("foo")));
    platform_.AnswerYesNo(true);
    SaveTo(dir / "foo");
    const std::vector<PlatformCall> questions = platform_.CallsOf(PlatformCall::Kind::kQuestion);
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].text, QStringLiteral("foo.bsp already exists. Do you want to replace it?"));
    EXPECT_EQ(ReadFileBytes(dir / "foo"), (Bytes{1, 2, 3}));
    EXPECT_NE(ReadFileBytes(dir / "foo.bsp"), (Bytes{4, 5, 6}));
    EXPECT_TRUE(Status().endsWith(QStringLiteral("Saved as foo.bsp"))) << Status().toStdString();
    EXPECT_TRUE(Status().startsWith(before)) << Status().toStdString();
    // A picture that comes later keeps the note.
    Slider()->setValue(14);
    EXPECT_TRUE(Status().endsWith(QStringLiteral("Saved as foo.bsp"))) << Status().toStdString();
}

TEST_F(PreviewWindowTest, OpensBesideTheMainWindowOnLoad) {
    EXPECT_EQ(dialog_->Preview(), nullptr);
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Lumivex preview - sample.bsp"));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumivex - sample.bsp"));
    // The offscreen screen (800 x 800) has no side for the whole window: by
    // the shared rule it goes where its picture is largest, shrunk (on the
    // left, now that the lines under the picture wrap at its width), on the
    // screen and clear of the main window, its picture keeping its shape.
    const QRect screen = dialog_->screen()->availableGeometry();
    const QRect main = dialog_->frameGeometry();
    const QRect shown = preview->frameGeometry();
    const int status_height = shown.height() - preview->findChild<PreviewPicture*>()->height();
    const ScreenRect placed = PlacePreview(
        {main.left(), main.top(), main.width(), main.height()},
        {screen.left(), screen.top(), screen.width(), screen.height()}, {PREVIEW_WIDTH, PREVIEW_HEIGHT},
        {shown.width() - preview->findChild<PreviewPicture*>()->width(), status_height});
    EXPECT_EQ(shown, QRect(placed.left, placed.top, placed.width, placed.height));
    EXPECT_EQ(shown.right() + 1 + 8, main.left());
    EXPECT_TRUE(screen.contains(shown));
    EXPECT_FALSE(shown.intersects(main));
    EXPECT_NEAR(Settled().image.height, Settled().image.width * 3 / 4, 1);
    EXPECT_EQ(Status(),
              QStringLiteral("Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188"));
    EXPECT_EQ(Settled().view, PreviewView::kStart);
    EXPECT_GE(Settled().image.width, 16);
    EXPECT_TRUE(Settled().image.pixels == Expected(10, false).pixels);
}

// Steps that come while a picture is drawn are shaded as one picture, the
// last; until it comes, the picture shown and its status line stay.
TEST_F(PreviewWindowTest, ABurstOfStepsWhileAPictureIsDrawnShadesOneAtTheLast) {
    PictureStart& gate = Watch(0, PictureStart::Hold::kUntilOpened);
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    const std::int64_t before = Settled().shaded_pictures;
    const QString shown_status = Status();
    gate.WatchNext();
    for (int step = 1; step <= 20; ++step) {
        Slider()->setValue(step % 2 == 0 ? step : 20 - step);
        if (step == 1) {
            ASSERT_TRUE(gate.WaitUntilBegun());
        }
        QApplication::processEvents();
        EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("PreviewStatus"))->text(), shown_status);
        EXPECT_FALSE(preview->ShowsLatest());
    }
    ASSERT_EQ(Slider()->value(), 20);
    gate.Open();
    EXPECT_EQ(Settled().shaded_pictures, before + 1);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Brightness 2.0, shadows 1.0, lift 0, ")))
        << Status().toStdString();
    EXPECT_TRUE(Settled().image.pixels == Expected(20, false).pixels);
}

TEST_F(PreviewWindowTest, RedrawsAtEverySliderStep) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    const std::vector<std::uint8_t> at_10 = Settled().image.pixels;
    for (const int position : {13, 6, 20, 0}) {
        SCOPED_TRACE(position);
        Slider()->setValue(position);
        EXPECT_TRUE(Settled().image.pixels == Expected(position, false).pixels);
        EXPECT_FALSE(Settled().image.pixels == at_10);
        EXPECT_TRUE(Status().startsWith(QStringLiteral("Brightness ") +
                                        QString::fromStdString(FactorText(position)) + QStringLiteral(", ")))
            << Status().toStdString();
    }
    // The share clipped: the sample map's lighting at 1.5.
    Slider()->setValue(15);
    EXPECT_EQ(Status(),
              QStringLiteral("Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188"));
}

TEST_F(PreviewWindowTest, KeysSwitchTheViewAndTheClippingAndMove) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    Slider()->setValue(15);
    const PreviewCamera start = Settled().camera;

    QTest::keyClick(preview, Qt::Key_C);
    EXPECT_TRUE(Settled().clipping);
    EXPECT_TRUE(Settled().image.pixels == Expected(15, true).pixels);
    EXPECT_TRUE(Status().endsWith(QStringLiteral(" (shown in magenta)"))) << Status().toStdString();

    QTest::keyClick(preview, Qt::Key_T);
    EXPECT_EQ(Settled().view, PreviewView::kTop);
    EXPECT_TRUE(Settled().camera.orthographic);
    EXPECT_TRUE(Settled().image.pixels == Expected(15, true).pixels);

    QTest::keyClick(preview, Qt::Key_T);
    EXPECT_EQ(Settled().view, PreviewView::kStart);
    EXPECT_EQ(Settled().camera.position, start.position);

    // Forward along the start's yaw, then back again.
    QTest::keyClick(preview, Qt::Key_W);
    EXPECT_NE(Settled().camera.position, start.position);
    EXPECT_TRUE(Settled().image.pixels == Expected(15, true).pixels);
    QTest::keyClick(preview, Qt::Key_Down);
    EXPECT_NEAR(Settled().camera.position[0], start.position[0], 1e-9);
    EXPECT_NEAR(Settled().camera.position[1], start.position[1], 1e-9);

    QTest::keyClick(preview, Qt::Key_C);
    EXPECT_FALSE(Settled().clipping);
    EXPECT_TRUE(Settled().image.pixels == Expected(15, false).pixels);

    QTest::keyClick(preview, Qt::Key_V);
    EXPECT_TRUE(Settled().split);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Left: as loaded; right: brightness 1.5")))
        << Status().toStdString();
    EXPECT_FALSE(Settled().image.pixels == Expected(15, false).pixels);
    QTest::keyClick(preview, Qt::Key_V);
    EXPECT_FALSE(Settled().split);
    EXPECT_TRUE(Settled().image.pixels == Expected(15, false).pixels);
}

TEST_F(PreviewWindowTest, TheSkyFollowsTheSkyFieldAsItIsTyped) {
    // A sky wall ahead; the images of "desert" lie beside the map, rt red.
    ScratchDir dir;
    SkyWallAhead("cloudy").WriteTo(dir.path() / "sky.bsp");
    std::filesystem::create_directories(dir.path() / "gfx" / "env");
    constexpr std::array<std::uint8_t, 3> kRed = {220, 10, 10};
    // "$include", which a save refuses, has images too: only the refusal keeps them off.
    for (const char* name : {"desert", "$include"}) {
        for (const char* side : SKY_SIDES) {
            WriteFileBytes(
                dir.path() / "gfx" / "env" / (std::string(name) + side + ".tga"),
                TgaFile({1, 1, {std::string(side) == "rt" ? kRed : std::array<std::uint8_t, 3>{9, 9, 9}}}));
        }
    }
    Load(ToQString(dir.path() / "sky.bsp"));
    ASSERT_NE(dialog_->Preview(), nullptr);
    const auto centre = [this] {
        const RgbImage& image = Settled().image;
        const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(image.height / 2) *
                                                           static_cast<std::size_t>(image.width) +
                                                       static_cast<std::size_t>(image.width / 2)) *
                                                          3;
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(centre(), SKY_COLOUR);
    auto* field = dialog_->findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("deser"));
    EXPECT_EQ(centre(), SKY_COLOUR);
    QTest::keyClicks(field, QStringLiteral("t"));
    EXPECT_EQ(centre(), kRed);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(centre(), SKY_COLOUR);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("$include"));
    EXPECT_EQ(centre(), SKY_COLOUR);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("des\"ert"));
    EXPECT_EQ(centre(), SKY_COLOUR);
}

TEST_F(PreviewWindowTest, DragTurnsTheView) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    const double yaw = Settled().camera.yaw;
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), preview->mapToGlobal(QPointF(140, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(140, 100));
    EXPECT_DOUBLE_EQ(Settled().camera.yaw, yaw - 10.0);
    EXPECT_TRUE(Settled().image.pixels == Expected(10, false).pixels);
}

// A click on a face of the map of three floor squares (the door's lies out
// of the picture from above, which fits the world),
// picks its brush entity, Shift+click its texture, Ctrl+click its styles;
// Save then writes what the command line writes with the same selection,
// and a drag, Escape or the preview's closing picks nothing or clears.
TEST_F(PreviewWindowTest, AClickPicksAPartAndSaveWritesWhatTheCommandLineWrites) {
    ScratchDir dir;
    const std::filesystem::path map = dir / "room.bsp";
    PartsOfARoom().Builder().WriteTo(map);
    Load(QString::fromStdString(map.string()));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    Slider()->setValue(15);
    QTest::keyClick(preview, Qt::Key_T);
    auto* picture = InPreview<QWidget>("PreviewPicture");
    // A pixel of the picture that shows the map face, in the window's pixels.
    const auto pixel_of = [&](std::int32_t map_face) {
        const PreviewShot& shot = Settled();
        for (std::int32_t y = 0; y < shot.image.height; ++y) {
            for (std::int32_t x = 0; x < shot.image.width; ++x) {
                // Inside the face, away from its outline.
                if (MapFaceAt(shot, x, y) == map_face && MapFaceAt(shot, x + 4, y + 4) == map_face) {
                    return picture->mapTo(preview, QPoint(x + 2, y + 2));
                }
            }
        }
        ADD_FAILURE() << "face " << map_face << " is not in the picture";
        return QPoint();
    };
    const struct {
        std::int32_t face;
        Qt::KeyboardModifiers keys;
        std::vector<std::string> option;
        const char* status_end;
    } cases[] = {
        {0, Qt::NoModifier, {"--only-model", "0"}, "; only the world, 2 faces"},
        {1, Qt::ShiftModifier, {"--only-texture", "~LIGHT3A"}, "; only texture ~LIGHT3A, 1 face"},
        {0, Qt::ControlModifier, {"--only-style", "0"}, "; only light style 0, 3 faces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status_end);
        QTest::mouseClick(preview, Qt::LeftButton, c.keys, pixel_of(c.face));
        EXPECT_TRUE(Status().contains(QString::fromLatin1(c.status_end))) << Status().toStdString();
        const std::filesystem::path cli_out = dir / "cli.bsp";
        std::vector<std::string> args = {"-p", "15", "-o", cli_out.string()};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.push_back(map.string());
        const ChildResult cli = RunCli(args);
        ASSERT_EQ(cli.status, 0) << cli.err;
        const std::filesystem::path saved = dir / ("saved" + std::to_string(&c - cases) + ".bsp");
        EXPECT_EQ(SaveTo(saved), ReadFileBytes(cli_out));
    }
    // The picture is the renderer's at the selection, outlined.
    const RgbImage& shown = Settled().image;
    EXPECT_NE(std::find(shown.pixels.begin(), shown.pixels.end(), SELECTION_OUTLINE_COLOUR[1]),
              shown.pixels.end());

    // A drag from a face turns the view and picks nothing.
    const QPoint from = pixel_of(1);
    QTest::mousePress(preview, Qt::LeftButton, Qt::ShiftModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(20, 0)),
                     preview->mapToGlobal(QPointF(from + QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(20, 0));
    EXPECT_TRUE(Status().contains(QStringLiteral("; only light style 0, 3 faces"))) << Status().toStdString();

    const std::filesystem::path whole = dir / "whole.bsp";
    ASSERT_EQ(RunCli({"-p", "15", "-o", whole.string(), map.string()}).status, 0);
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(Status().contains(QStringLiteral("; only"))) << Status().toStdString();
    EXPECT_EQ(SaveTo(dir / "escaped.bsp"), ReadFileBytes(whole));

    QTest::keyClick(preview, Qt::Key_T);
    QTest::keyClick(preview, Qt::Key_T);
    QTest::mouseClick(preview, Qt::LeftButton, Qt::ShiftModifier, pixel_of(1));
    EXPECT_TRUE(Status().contains(QStringLiteral("; only texture"))) << Status().toStdString();
    preview->close();
    Slider()->setValue(15);
    EXPECT_EQ(SaveTo(dir / "closed.bsp"), ReadFileBytes(whole));
}

TEST_F(PreviewWindowTest, ClosesAloneAndComesBackWithTheNextLoad) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    // The program must not end: a loop that ends with anything but 7 failed.
    QTimer::singleShot(0, [this] { dialog_->Preview()->close(); });
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_FALSE(dialog_->Preview()->isVisible());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(IsMapLoaded());

    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    EXPECT_TRUE(dialog_->Preview()->isVisible());
}

// Ctrl+P on the main window brings a closed preview back where the user
// left it, at the slider as it is, without a load that would reset it;
// before any load it does nothing. A later load keeps the place too.
TEST_F(PreviewWindowTest, CtrlPReopensTheClosedPreviewWhereItWasWithTheSettings) {
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    QTest::keyClick(dialog_.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialog_->Preview(), nullptr);

    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* first = dialog_->Preview();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    const QRect placed(first->x() + 17, first->y() + 11, first->width() - 40, first->height() - 30);
    first->setGeometry(placed);
    Slider()->setValue(14);
    first->close();
    ASSERT_FALSE(first->isVisible());

    // The key is the main window's, pressed while it is the active one.
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    QTest::keyClick(dialog_.get(), Qt::Key_P, Qt::ControlModifier);
    PreviewWindow* again = dialog_->Preview();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->geometry(), placed);
    EXPECT_EQ(Slider()->value(), 14);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Brightness 1.4"))) << Status().toStdString();

    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    EXPECT_EQ(dialog_->Preview()->geometry(), placed);
}

// The small "Preview" button beside Save BSP does what Ctrl+P does: nothing
// before a load, the closed preview back with the settings as they are,
// and the open one kept (not built anew) when it is clicked again.
TEST_F(PreviewWindowTest, ThePreviewButtonReopensTheClosedPreviewWithItsSettings) {
    auto* button = dialog_->findChild<QPushButton*>(QStringLiteral("IDC_PREVIEW"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Ctrl+P"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(dialog_->Preview(), nullptr);

    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    Slider()->setValue(13);
    dialog_->Preview()->close();
    ASSERT_FALSE(dialog_->Preview()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    PreviewWindow* again = dialog_->Preview();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(Slider()->value(), 13);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Brightness 1.3"))) << Status().toStdString();
    EXPECT_TRUE(Settled().image.pixels == Expected(13, false).pixels);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(dialog_->Preview(), again);
    EXPECT_TRUE(again->isVisible());
}

// The longest status line (clipping shown, a save's note after it) wraps
// instead of losing its end, in a window 640 pixels wide and in one placed
// beside the main window on a 1024 x 768 screen; the view's keys are listed
// under it, whole as well, and the settings' buttons show uncut.
TEST_F(PreviewWindowTest, TheStatusLineWrapsWholeAndTheKeysAreListedUnderIt) {
    ScratchDir dir;
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    Slider()->setValue(15);
    QTest::keyClick(preview, Qt::Key_C);
    SaveTo(dir / "lit.bsp");
    const QString whole = QStringLiteral(
        "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188 (shown in magenta)"
        "  \u2014  Saved as lit.bsp");
    auto* status = InPreview<QLabel>("PreviewStatus");
    auto* keys = InPreview<QLabel>("PreviewKeys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->text(),
              QStringLiteral("Drag to turn, arrow keys or W/A/S/D to move, T: start or top view, "
                             "C: clipping, V: split before and after\n"
                             "Click: brush entity, Shift+click: texture, Ctrl+click: light styles, "
                             "Esc: clear the selection"));

    const struct {
        const char* name;
        std::function<void()> place;
    } cases[] = {
        {"640 pixels wide", [preview] { preview->resize(640, preview->height()); }},
        {"beside on 1024 x 768",
         [this, preview] { preview->PlaceBeside(QRect(0, 0, 360, 220), QRect(0, 0, 1024, 768)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        QApplication::processEvents();
        EXPECT_EQ(Status(), whole);
        for (QLabel* line : {status, keys}) {
            SCOPED_TRACE(line->objectName().toStdString());
            EXPECT_TRUE(line->isVisible());
            EXPECT_TRUE(line->wordWrap());
            // Tall enough for every line the text wraps to, and inside the window.
            EXPECT_GE(line->height(), line->heightForWidth(line->width()));
            EXPECT_LE(line->mapTo(preview, QPoint(0, line->height())).y(), preview->height());
            EXPECT_LE(line->width(), preview->width());
        }
        for (const char* name : {"PreviewCopyCommandLine", "PreviewSaveSettings"}) {
            auto* button = InPreview<QPushButton>(name);
            SCOPED_TRACE(name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_LE(button->mapTo(preview, QPoint(button->width(), 0)).x(), preview->width());
        }
        // The window is too narrow for the line on one row: it did wrap.
        EXPECT_GT(status->fontMetrics().horizontalAdvance(whole), status->contentsRect().width());
        EXPECT_LE(status->mapTo(preview, QPoint(0, status->height())).y(),
                  keys->mapTo(preview, QPoint(0, 0)).y());
    }
}

// The picture, the sliders, the limit's controls and the settings' buttons
// take the focus by Tab;
// a slider with the focus moves by its arrows and leaves the view where it
// is, and the picture, clicked, takes the view's arrows again.
TEST_F(PreviewWindowTest, TheSlidersTakeTheArrowsAndThePictureTheViewKeys) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    PreviewWindow* preview = dialog_->Preview();
    ASSERT_NE(preview, nullptr);
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    auto* picture = preview->findChild<PreviewPicture*>();
    auto* shadows = InPreview<QSlider>("PreviewShadows");
    auto* lift = InPreview<QSlider>("PreviewLift");
    EXPECT_EQ(QApplication::focusWidget(), picture);
    const PreviewCamera start = Settled().camera;

    // Tab goes from the picture through the sliders to the limit's controls
    // and the settings' buttons, then through the colour's sliders.
    const QWidget* order[] = {shadows,
                              lift,
                              InPreview<QComboBox>("PreviewLimit"),
                              InPreview<QCheckBox>("PreviewKeepHue"),
                              InPreview<QPushButton>("PreviewCopyCommandLine"),
                              InPreview<QPushButton>("PreviewSaveSettings"),
                              InPreview<QSlider>("PreviewSaturation"),
                              InPreview<QSlider>("PreviewRed"),
                              InPreview<QSlider>("PreviewGreen"),
                              InPreview<QSlider>("PreviewBlue")};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }

    const struct {
        QSlider* slider;
        Qt::Key key;
        int value;
        const char* status;
    } steps[] = {
        {shadows, Qt::Key_Right, 11, "Brightness 1.0, shadows 1.1, lift 0, "},
        {shadows, Qt::Key_Up, 12, "Brightness 1.0, shadows 1.2, lift 0, "},
        {lift, Qt::Key_Right, 1, "Brightness 1.0, shadows 1.2, lift 1, "},
        {lift, Qt::Key_Left, 0, "Brightness 1.0, shadows 1.2, lift 0, "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        step.slider->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), step.slider);
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(step.slider->value(), step.value);
        EXPECT_TRUE(Status().startsWith(QString::fromLatin1(step.status))) << Status().toStdString();
        EXPECT_EQ(Settled().camera.position, start.position);
        EXPECT_DOUBLE_EQ(Settled().camera.yaw, start.yaw);
    }

    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(QApplication::focusWidget(), picture);
    QTest::keyClick(picture, Qt::Key_Up);
    // The click picked what it landed on too; Escape gives the sliders the whole map back.
    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_NE(Settled().camera.position, start.position);
    EXPECT_EQ(shadows->value(), 12);
    EXPECT_TRUE(Settled().image.pixels == Expected(10, false, {12, 0}).pixels);
}

TEST_F(PreviewWindowTest, ClosingTheMainWindowClosesBothAndEndsWith0) {
    Load(QStringLiteral(LUMIVEX_SAMPLE_MAP));
    ASSERT_NE(dialog_->Preview(), nullptr);
    QTimer::singleShot(0, [this] { dialog_->close(); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(dialog_->Preview(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
    }
}

// A map of 65,535 copies of one wall takes seconds a picture: while one is
// drawn the main window's slider, sky field and Save BSP answer as ever,
// and closing ends the drawing at once.
TEST_F(PreviewWindowTest, TheMainWindowAnswersWhileASlowMapIsDrawn) {
    ScratchDir dir;
    CopiesOfOneWall(65535).Builder().WriteTo(dir / "slow.bsp");
    PictureStart& started = Watch(1, PictureStart::Hold::kNone);
    Load(ToQString(dir / "slow.bsp"));
    ASSERT_NE(dialog_->Preview(), nullptr);
    ASSERT_TRUE(started.WaitUntilBegun());

    Slider()->setValue(15);
    EXPECT_EQ(dialog_->findChild<QLineEdit*>(QStringLiteral("IDC_FACTOR"))->text(), QStringLiteral("1.5"));
    auto* field = dialog_->findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"));
    QTest::keyClicks(field, QStringLiteral("desert"));
    EXPECT_EQ(field->text(), QStringLiteral("desert"));
    // Every lighting byte of 100 at 1.5.
    EXPECT_EQ(LumpOf(SaveTo(dir / "saved.bsp"), LUMP_LIGHTING), Bytes(17 * 17 * 3, 150));
    EXPECT_EQ(platform_.Log().back(), "message Wooo-Hooo!: BSP file was saved.");

    const auto closing = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [this] { dialog_->close(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    EXPECT_EQ(dialog_->Preview(), nullptr);
}

// A map of 20,069 texture names and a WAD of 2,000,000 entries named 4
// times, whose scene takes a second and more to build: from before its load
// until its first picture shows, an event posted to the main window every
// 10 ms is handled within 100 ms of its posting.
TEST_F(PreviewWindowTest, TheMainWindowAnswersThroughoutTheLoadOfAMapOfManyWadEntries) {
    ScratchDir dir;
    ManyExternalTextures(20069, "big.wad", 4).Builder().WriteTo(dir / "many.bsp");
    WriteFileBytes(dir / "big.wad", WadOfManyEntries(2000000));
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> posting = true;
    Clock::duration latest = Clock::duration::zero();  // on the window's thread only
    int handled = 0;
    std::thread poster([&] {
        while (posting) {
            QMetaObject::invokeMethod(
                dialog_.get(),
                [&, posted = Clock::now()] {
                    latest = std::max(latest, Clock::now() - posted);
                    ++handled;
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    QTest::qWait(50);
    const Clock::time_point loading = Clock::now();
    Load(ToQString(dir / "many.bsp"));
    PreviewWindow* preview = dialog_->Preview();
    const bool shown =
        preview != nullptr && QTest::qWaitFor([preview] { return !preview->Shown().status.empty(); },
                                              static_cast<int>(PREVIEW_PATIENCE.count() * 1000));
    const Clock::duration load_time = Clock::now() - loading;
    posting = false;
    poster.join();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(shown) << "the first picture never came";
    EXPECT_EQ(preview->Shown().status,
              "Brightness 1.0, shadows 1.0, lift 0, 0.00% of lighting bytes above 188");
    EXPECT_LT(latest, std::chrono::milliseconds(100));
    EXPECT_GT(handled, 5);
    std::printf(
        "load and first picture in %lld ms; the longest wait of a posted event %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(load_time).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(latest).count()));
}

// When memory ran out for the copy of the map, the window opens all the
// same: no picture, and its line says so.
TEST_F(PreviewWindowTest, NotEnoughMemoryIsTheStatusLine) {
    PreviewWindow window(PreviewSource{"many.bsp", std::nullopt});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.ShowsLatest() && !window.Shown().status.empty(); },
                                static_cast<int>(PREVIEW_PATIENCE.count() * 1000)));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("PreviewStatus"))->text(),
              QStringLiteral("Not enough memory to draw many.bsp"));
    EXPECT_TRUE(window.Shown().image.pixels.empty());
}

}  // namespace
}  // namespace lumivex::fixtures
