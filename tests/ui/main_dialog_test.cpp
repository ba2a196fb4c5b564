// The window driven as a user would, through the scripted platform layer:
// its controls, the slider and factor display, load, save and close.
#include "ui/main_dialog.h"

#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/bsp_format.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "scripted_platform.h"
#include "shown_dialog.h"
#include "test_support.h"
#include "ui/app.h"
#include "ui/file_dialogs.h"
#include "ui/preview_window.h"
#include "ui_test_maps.h"

namespace lumivex::fixtures {
namespace {

// Drives the shown main window with synthetic clicks, keys and drops while a scripted platform
// layer answers its file dialogs and boxes, then checks the widgets, the call log and the bytes on
// disk. An answer has to be queued before the click that needs it, because the click runs the load
// or save before it returns. Maps are written into a scratch folder, so its listing shows what a
// save created. Loading resets the sky name and the slider, so the tests set both after the load
// and before the save.
class MainDialogTest : public ShownDialogTest {
  protected:
    template <typename T>
    T* Control(const char* name) const {
        // Gives null when no child has this name or when the child is of another class. EXPECT is
        // used because ASSERT_NE cannot stand in a function that returns a value; the control's
        // name is then in the test output.
        T* found = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* SkyName() const { return Control<QLineEdit>("IDC_SKYNAME"); }
    QSlider* Slider() const { return Control<QSlider>("IDC_SLIDER"); }
    QLineEdit* Factor() const { return Control<QLineEdit>("IDC_FACTOR"); }
    // The press and release are delivered synchronously, so the button's whole handler, with the
    // scripted dialogs it opens, has run when this returns.
    void Click(const char* button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }

    std::filesystem::path MakeMap(const std::string& name, const std::string& sky_name) {
        const std::filesystem::path path = maps_ / name;
        WriteTestMap(path, sky_name);
        return path;
    }
    void Load(const std::filesystem::path& path) {
        platform_.AnswerOpen(ToQString(path));
        Click("IDC_LOAD_BSP");
    }
    // An empty path scripts a Cancel. Answers queued earlier with AnswerSave are used first, so a
    // test can queue one and let this call supply the answer for a second dialog of the same
    // click.
    void Save(const std::optional<std::filesystem::path>& path) {
        platform_.AnswerSave(path ? std::optional<QString>(ToQString(*path)) : std::nullopt);
        Click("IDC_SAVE_BSP");
    }
    // What the window system is told to show as the title.
    QString ShownTitle() const { return dialog_->windowHandle()->title(); }

    // GoogleTest builds a new fixture for each test, so no test sees another's maps. Several tests
    // compare the full listing of this folder, so a file added here must be added to their
    // expected lists too.
    ScratchDir maps_;
};

struct ExpectedControl {
    // Compared with the meta-object's class name, so a subclass with its own Q_OBJECT would not
    // match even though it is still a QLabel or a QSlider.
    const char* class_name;
    // The labels all carry -1, so the id does not tell them apart. A missing property would read
    // as 0, so the window must set -1 explicitly for these rows to match.
    int id;
    const char* text;
    // Dialog units, not pixels: the test converts them with the base units of the dialog's font,
    // so the expected pixels follow the font's metrics.
    QRect units;
};

// The dialog template: kind, id, text, x, y, width, height in dialog units.
const ExpectedControl kTemplate[] = {
    {"QLabel", -1, "Skyname:", {20, 18, 32, 8}},
    {"QLineEdit", 1000, "", {60, 16, 100, 14}},
    {"QSlider", 1002, "", {95, 54, 100, 26}},
    {"QLabel", -1, "Lighting Adjustment:", {20, 62, 64, 8}},
    {"QLabel", -1, "Darker", {93, 83, 22, 8}},
    {"QLabel", -1, "Lighter", {175, 83, 22, 8}},
    {"QLabel", -1, "0.0", {93, 43, 22, 8}},
    {"QLabel", -1, "1.0", {134, 43, 22, 8}},
    {"QLabel", -1, "2.0", {175, 43, 22, 8}},
    {"QLineEdit", 1003, "1.0", {203, 60, 17, 14}},
    {"QPushButton", 1004, "Load BSP", {62, 103, 50, 14}},
    {"QPushButton", 1005, "Save BSP", {128, 103, 50, 14}},
    {"QPushButton", 1006, "Preview", {192, 103, 36, 14}},
};

// A widget that is none of the three kinds, here the slider, gives a null string. QString compares
// null and empty as equal, so its row can hold "".
QString TextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    return {};
}

// The room an edit field leaves for its text inside frame and margins.
int TextRoomOf(const QLineEdit* edit) {
    // The option is filled by hand because QLineEdit's own initStyleOption is protected. The frame
    // width has to be set before the style is asked for the contents, or the frame would not be
    // taken off.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const int horizontal_margin = 2;  // QLineEdit's own, on each side
    // The style's rectangle already excludes the frame but not the inner margins. A contents width
    // of 30 leaves 30 - 2 * 2 = 26 pixels for text.
    return edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() -
           2 * horizontal_margin;
}

// Every lighting byte of the copy is the loaded one scaled at this position.
void ExpectLightingScaled(const std::filesystem::path& loaded_map, const std::filesystem::path& copy,
                          int position) {
    const Bytes loaded = LumpOf(ReadFileBytes(loaded_map), LUMP_LIGHTING);
    const Bytes saved = LumpOf(ReadFileBytes(copy), LUMP_LIGHTING);
    // The loop below indexes both lumps with one counter, so the sizes must agree first. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(saved.size(), loaded.size());
    // ScaleBrightnessValue works from the factor set here. This replaces the factor in use, so
    // call the helper after the save it checks, not before it.
    SetBrightnessFactor(position);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        // Stops at the first differing byte, so a wrong factor gives one message with an index
        // rather than one for each byte of the lump.
        ASSERT_EQ(saved[i], ScaleBrightnessValue(loaded[i])) << "lighting byte " << i;
    }
}

TEST_F(MainDialogTest, StartsAsTheTemplateLaysItOut) {
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumivex - BSP map brightness adjustment tool"));
    EXPECT_TRUE(dialog_->isWindow());
    // A QDialog would bring its own handling of Enter and Escape, with Escape closing the window.
    // TabEnterAndEscapeDoNothing relies on the window having none of that.
    EXPECT_EQ(qobject_cast<QDialog*>(dialog_.get()), nullptr);
    // QFontInfo reports the font really in use, not the one asked for. A substituted font would
    // shift the measurements below, so this failure explains those that follow it.
    EXPECT_EQ(QFontInfo(dialog_->font()).family(), QStringLiteral("Liberation Sans"));

    const QFontMetrics metrics(dialog_->font());
    const DialogBaseUnits base = BaseUnitsOf(metrics);
    const QSize size = DialogUnitsToPixels(QRect(0, 0, 240, 130), base).size();
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so both are
    // checked against the same 240 by 130 units.
    EXPECT_EQ(dialog_->minimumSize(), size);
    EXPECT_EQ(dialog_->maximumSize(), size);
    const Qt::WindowFlags flags = dialog_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Direct children come in the order they were added to the parent, so the window must create
    // its controls in the order of kTemplate. Widgets nested inside a control are left out.
    const QList<QWidget*> controls = dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Must stop the test on a mismatch, since the loop indexes the list by the template's row
    // number.
    ASSERT_EQ(controls.size(), std::size(kTemplate));
    for (std::size_t i = 0; i < std::size(kTemplate); ++i) {
        const ExpectedControl& expected = kTemplate[i];
        const QWidget* control = controls[static_cast<qsizetype>(i)];
        SCOPED_TRACE(::testing::Message() << "control " << i + 1 << " " << expected.text);
        EXPECT_STREQ(control->metaObject()->className(), expected.class_name);
        EXPECT_EQ(control->property(CONTROL_ID_PROPERTY).toInt(), expected.id);
        EXPECT_EQ(TextOf(control), QString::fromLatin1(expected.text));
        // The slider is widened around its template place (see below).
        if (qobject_cast<const QSlider*>(control) == nullptr) {
            EXPECT_EQ(control->geometry(), DialogUnitsToPixels(expected.units, base));
        } else {
            // Only the vertical place is the template's. The horizontal one depends on where the
            // style puts the ticks, which TheEndTicksStandUnderTheLabelsCentres measures.
            const QRect place = DialogUnitsToPixels(expected.units, base);
            EXPECT_EQ(control->y(), place.y());
            EXPECT_EQ(control->height(), place.height());
        }
        // Every text is shown whole in its control.
        if (qobject_cast<const QLabel*>(control) != nullptr) {
            EXPECT_LE(metrics.horizontalAdvance(TextOf(control)), control->width());
            EXPECT_LE(metrics.height(), control->height());
        }
    }
    // The display is always a digit, a dot and a digit, and the digits of Liberation Sans share
    // one width, so fitting "2.0" covers the other factors as well.
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("2.0")), TextRoomOf(Factor()));

    QSlider* slider = Slider();
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    // The slider counts tenths of the factor: 0 is 0.0, the starting value 10 is 1.0 and 20 is
    // 2.0.
    EXPECT_EQ(slider->maximum(), 20);
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBothSides);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_TRUE(Factor()->isReadOnly());
    EXPECT_FALSE(Factor()->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(SkyName()->text().isEmpty());
    for (const char* button : {"IDC_LOAD_BSP", "IDC_SAVE_BSP", "IDC_PREVIEW"}) {
        EXPECT_FALSE(Control<QPushButton>(button)->autoDefault()) << button;
    }
    // Opening the window must not ask for a file or show a box by itself.
    EXPECT_TRUE(platform_.calls().empty());
}

// Where the style draws the tick of a value, in the dialog's coordinates:
// the handle's centre when it stands at that value.
int TickX(const QSlider* slider, int value) {
    // Asks the style where the handle would be at this value without moving the real slider, so no
    // value change is signalled and the factor display stays as it is.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.tickPosition = slider->tickPosition();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    // The style answers in the slider's own coordinates. A handle from 10 to 20 has its centre at
    // 15, and with the slider at x 100 the tick is at 115 in the dialog.
    return slider->x() + handle.center().x();
}

// The columns of the ticks as drawn above the groove, in the dialog's
// coordinates: along the row in the slider's top third that crosses the
// most marks darker than the background.
std::vector<int> DrawnTickColumns(QSlider* slider) {
    const QImage image = slider->grab().toImage();
    // The corner pixel is taken as the background, so nothing may be drawn there.
    const int background = image.pixelColor(0, 0).lightness();
    std::vector<int> best;
    // The top third keeps the scan to the upper ticks; further down the groove and the handle
    // would add dark columns of their own.
    for (int y = 0; y < image.height() / 3; ++y) {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            // The margin of 30 lightness steps passes over faint shading: on a background of 239
            // only pixels below 209 count. Adding the slider's x assumes one image pixel for each
            // widget pixel, a device pixel ratio of 1.
            if (image.pixelColor(x, y).lightness() < background - 30) {
                columns.push_back(slider->x() + x);
            }
        }
        // With equal counts the upper row is kept. A row without dark pixels never replaces
        // anything, so a slider drawn without ticks gives an empty list.
        if (columns.size() > best.size()) {
            best = columns;
        }
    }
    return best;
}

TEST_F(MainDialogTest, TheEndTicksStandUnderTheLabelsCentres) {
    QSlider* slider = Slider();
    const auto label_centre = [this](const char* text) {
        for (const QLabel* label : dialog_->findChildren<QLabel*>()) {
            if (label->text() == QString::fromLatin1(text)) {
                return label->geometry().center().x();
            }
        }
        // The lambda must return a number, so a missing label is recorded as a failure here and -1
        // makes the comparison that follows fail too.
        ADD_FAILURE() << "no label " << text;
        return -1;
    };
    // Within a pixel: an odd handle or label width leaves half a pixel over.
    EXPECT_NEAR(TickX(slider, 0), label_centre("0.0"), 1);
    EXPECT_NEAR(TickX(slider, 10), label_centre("1.0"), 1);
    EXPECT_NEAR(TickX(slider, 20), label_centre("2.0"), 1);
    // And every step the same distance on.
    const int step = TickX(slider, 1) - TickX(slider, 0);
    // Without this, ticks all drawn in one place would have a step of 0 and pass the even spacing
    // check below.
    EXPECT_GT(step, 0);
    for (int value = 1; value <= 20; ++value) {
        // The slider's length need not divide by 20, so rounding to whole pixels can make
        // neighbouring steps differ by one, such as 7 and 8.
        EXPECT_NEAR(TickX(slider, value) - TickX(slider, value - 1), step, 1) << "value " << value;
    }
    // And where the style really draws them: 21 one-pixel marks.
    const std::vector<int> drawn = DrawnTickColumns(slider);
    // The count is asserted because front(), back() and index 10 are read next. With 21 marks,
    // index 10 is the middle one, the tick of value 10.
    ASSERT_EQ(drawn.size(), 21u) << ::testing::PrintToString(drawn);
    EXPECT_NEAR(drawn.front(), label_centre("0.0"), 1);
    EXPECT_NEAR(drawn[10], label_centre("1.0"), 1);
    EXPECT_NEAR(drawn.back(), label_centre("2.0"), 1);
}

TEST_F(MainDialogTest, LoadShowsTheMapAndPutsTheSliderBack) {
    // Moved off 10 first, as otherwise the check after the load could not tell a reset slider from
    // an untouched one.
    Slider()->setValue(3);
    ASSERT_EQ(Factor()->text(), QStringLiteral("0.3"));
    Load(MakeMap("canyon.bsp", "desert"));
    EXPECT_EQ(ShownTitle(), QStringLiteral("Lumivex - canyon.bsp"));
    EXPECT_EQ(SkyName()->text(), QStringLiteral("desert"));
    EXPECT_EQ(Slider()->value(), 10);
    EXPECT_EQ(Factor()->text(), QStringLiteral("1.0"));
    EXPECT_EQ(platform_.CallsOf(PlatformCall::Kind::kOpen).front().owner, dialog_.get());

    // A second map replaces the first, also with an empty sky name.
    Slider()->setValue(17);
    // The empty sky name shows that the field is cleared, not left with "desert" from the first
    // map.
    Load(MakeMap("plain.bsp", ""));
    EXPECT_EQ(ShownTitle(), QStringLiteral("Lumivex - plain.bsp"));
    EXPECT_TRUE(SkyName()->text().isEmpty());
    EXPECT_EQ(Slider()->value(), 10);
    EXPECT_EQ(Factor()->text(), QStringLiteral("1.0"));
    EXPECT_TRUE(platform_.CallsOf(PlatformCall::Kind::kMessage).empty());
}

TEST_F(MainDialogTest, CancelledLoadChangesNothing) {
    Load(MakeMap("canyon.bsp", "desert"));
    Slider()->setValue(15);
    SkyName()->setText(QStringLiteral("typed"));
    platform_.AnswerOpen(std::nullopt);
    Click("IDC_LOAD_BSP");
    EXPECT_EQ(ShownTitle(), QStringLiteral("Lumivex - canyon.bsp"));
    EXPECT_EQ(SkyName()->text(), QStringLiteral("typed"));
    EXPECT_EQ(Slider()->value(), 15);
    EXPECT_EQ(Factor()->text(), QStringLiteral("1.5"));
    // The cancel must leave the program's own record of the loaded map alone too, not only what
    // the window shows.
    EXPECT_EQ(loaded_title, "canyon.bsp");
    EXPECT_EQ(platform_.CallsOf(PlatformCall::Kind::kOpen).size(), 2u);
    EXPECT_TRUE(platform_.CallsOf(PlatformCall::Kind::kMessage).empty());
}

TEST_F(MainDialogTest, SaveBeforeLoadShowsOnlyTheErrorBox) {
    Click("IDC_SAVE_BSP");
    // The whole log is compared, so this also proves that no save dialog was opened before or
    // after the box.
    EXPECT_EQ(platform_.Log(), std::vector<std::string>{"message Error: You have to Load a BSP file first!"});
    EXPECT_EQ(platform_.calls().front().owner, dialog_.get());
}

TEST_F(MainDialogTest, SaveWritesTheAdjustedCopyAndSaysSo) {
    const std::filesystem::path map = MakeMap("canyon.bsp", "desert");
    Load(map);
    Slider()->setValue(15);
    SkyName()->setText(QStringLiteral("night"));
    Save(maps_ / "bright.bsp");

    const std::vector<PlatformCall> messages = platform_.CallsOf(PlatformCall::Kind::kMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("BSP file was saved."));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wooo-Hooo!"));
    EXPECT_EQ(messages[0].owner, dialog_.get());
    EXPECT_EQ(platform_.CallsOf(PlatformCall::Kind::kSave).front().owner, dialog_.get());

    ASSERT_TRUE(std::filesystem::exists(maps_ / "bright.bsp"));
    EXPECT_EQ(SkyNameInFile(maps_ / "bright.bsp"), "night");
    // The lighting is compared with the map that was loaded, at the slider's position 15, a factor
    // of 1.5.
    ExpectLightingScaled(map, maps_ / "bright.bsp", 15);
    // The window keeps what the user set.
    EXPECT_EQ(Slider()->value(), 15);
    EXPECT_EQ(SkyName()->text(), QStringLiteral("night"));
}

// "небо" typed: the save asks first, owned by the window; No writes
// nothing, Yes writes "????" and the field keeps what was typed.
TEST_F(MainDialogTest, ASkyNameTheMapCannotHoldIsAskedAboutBeforeTheSave) {
    Load(MakeMap("canyon.bsp", "desert"));
    const QString typed = QString::fromUtf8("\u043D\u0435\u0431\u043E");
    SkyName()->setText(typed);
    platform_.AnswerYesNo(false);
    // Clicked directly and not through Save(), because after a No no save dialog opens and a
    // queued answer would be left over for the next one.
    Click("IDC_SAVE_BSP");
    EXPECT_TRUE(platform_.CallsOf(PlatformCall::Kind::kSave).empty());
    platform_.AnswerYesNo(true);
    Save(maps_ / "sky.bsp");
    const std::vector<PlatformCall> questions = platform_.CallsOf(PlatformCall::Kind::kQuestion);
    ASSERT_EQ(questions.size(), 2U);
    for (const PlatformCall& question : questions) {
        EXPECT_EQ(question.text,
                  QStringLiteral("The sky name has characters the map cannot hold; they will be "
                                 "saved as '?'. Save anyway?"));
        EXPECT_EQ(question.owner, dialog_.get());
    }
    // One '?' for each character, not for each byte: the four letters take eight bytes in UTF-8
    // but give four marks.
    EXPECT_EQ(SkyNameInFile(maps_ / "sky.bsp"), "????");
    EXPECT_EQ(SkyName()->text(), typed);
    EXPECT_EQ(maps_.Entries(), (std::vector<std::string>{"canyon.bsp", "sky.bsp"}));
}

// A name typed without a dot whose ".bsp" form is an existing map: the
// window asks, owned by itself; No shows the save dialog again, Yes replaces.
TEST_F(MainDialogTest, SaveAsksBeforeTheBspRuleReplacesAFile) {
    Load(MakeMap("canyon.bsp", "desert"));
    const std::filesystem::path target = maps_ / "try.bsp";
    const Bytes old_bytes = {1, 2, 3};
    WriteFileBytes(target, old_bytes);
    const std::string question =
        "question Lumivex - Save BSP file: try.bsp already exists. Do you want to replace it?";
    const std::string maps = maps_.path().string();

    platform_.AnswerSave(ToQString(maps_ / "try"));
    platform_.AnswerYesNo(false);
    // Two save answers are now queued, "try" and then a Cancel. The No sends the user back to the
    // dialog, the Cancel ends the save, and the old three bytes stay.
    Save(std::nullopt);  // the save dialog shown again after No
    EXPECT_EQ(ReadFileBytes(target), old_bytes);

    platform_.AnswerYesNo(true);
    Save(maps_ / "try");
    EXPECT_NE(ReadFileBytes(target), old_bytes);
    EXPECT_EQ(SkyNameInFile(target), "desert");

    const std::vector<std::string> log = platform_.Log();
    // The first entry, the open call of the load, is skipped. The first click gives save,
    // question, save; the second gives save, question and the success message.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              (std::vector<std::string>{"save " + maps, question, "save " + maps, "save " + maps, question,
                                        "message Wooo-Hooo!: BSP file was saved."}));
    for (const PlatformCall& call : platform_.CallsOf(PlatformCall::Kind::kQuestion)) {
        EXPECT_EQ(call.owner, dialog_.get());
    }
    EXPECT_EQ(maps_.Entries(), (std::vector<std::string>{"canyon.bsp", "try.bsp"}));
}

// A map refused for its entity text: the window asks, owned by itself;
// Yes loads it, its sky field read-only where the text is kept as it is,
// No leaves the window as at start with nothing loaded.
TEST_F(MainDialogTest, MapRefusedForItsEntityTextLoadsOnlyAfterAYes) {
    const struct {
        const char* name;
        std::string text;
        const char* reason;
        // What the sky field shows after a Yes; after a No it is expected to be empty in each
        // case.
        const char* sky_shown;
        bool read_only;
    } cases[] = {
        {"braces on one line", BracesOnOneLineText(), "Line 4 is incomplete", "desert", false},
        {"a value running on", ValueRunningOnText(),
         "Entity 0, key \"skyname\"\": the key holds a double quote, which would end it early in the map", "",
         true},
        {"a lump of 150 KB", LongEntityText(), "CopyLump: entities lump longer than 131072 bytes", "desert",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = maps_ / "refused.bsp";
        SmallMap(c.text).WriteTo(path);
        const std::string question = std::string("question Lumivex - BSP map brightness adjustment tool: ") +
                                     "refused.bsp's entity text breaks the rules (" + c.reason +
                                     "). Load it anyway, read as the game reads it (kept as it is where even "
                                     "that fails)?";
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(yes ? "Yes" : "No");
            // A valid map with another sky name comes first, so a title or "night" left behind by
            // it would show up. It also has to lift the read-only state that an earlier case left
            // on the field.
            Load(MakeMap("canyon.bsp", "night"));
            // Counted after the valid map has loaded, so the two entries expected below are the
            // open dialog and the question for the refused one.
            const std::size_t before = platform_.Log().size();
            platform_.AnswerYesNo(yes);
            Load(path);
            const std::vector<std::string> log = platform_.Log();
            ASSERT_EQ(log.size(), before + 2);
            EXPECT_EQ(log.back(), question);
            EXPECT_EQ(platform_.CallsOf(PlatformCall::Kind::kQuestion).back().owner, dialog_.get());
            // A No does not bring back canyon.bsp, which was loaded just before: nothing is loaded
            // afterwards and the title is the starting one.
            EXPECT_EQ(IsMapLoaded(), yes);
            EXPECT_EQ(ShownTitle(), yes ? QStringLiteral("Lumivex - refused.bsp")
                                        : QStringLiteral("Lumivex - BSP map brightness adjustment tool"));
            EXPECT_EQ(SkyName()->text(), yes ? QString::fromLatin1(c.sky_shown) : QString());
            EXPECT_EQ(SkyName()->isReadOnly(), yes && c.read_only);
        }
    }
    EXPECT_TRUE(platform_.CallsOf(PlatformCall::Kind::kMessage).empty());
}

// A drop of one .bsp file loads it as "Load BSP" would; several files, a
// folder or another kind of file are ignored: no box, nothing changes.
TEST_F(MainDialogTest, DroppingOneMapLoadsItAndAnythingElseIsIgnored) {
    const std::filesystem::path map = MakeMap("canyon.bsp", "desert");
    // The upper case extension checks that ".BSP" is taken as well as ".bsp".
    const std::filesystem::path other = MakeMap("other.BSP", "night");
    WriteFileBytes(maps_ / "notes.txt", {'x'});
    // A folder whose name ends in ".bsp" shows that the name alone does not decide; the dropped
    // path has to be a file.
    std::filesystem::create_directory(maps_ / "folder.bsp");
    const auto drop = [this](const std::vector<std::filesystem::path>& files) {
        QList<QUrl> urls;
        for (const std::filesystem::path& file : files) {
            urls << QUrl::fromLocalFile(ToQString(file));
        }
        QMimeData data;
        data.setUrls(urls);
        // The events only point to the mime data, which must therefore outlive both of them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog_.get(), &enter);
        // Sent even when the drag was refused, which a real drag would not do, so the drop handler
        // has to turn down unfit files by itself.
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog_.get(), &dropped);
        return enter.isAccepted();
    };
    EXPECT_TRUE(dialog_->acceptDrops());
    Slider()->setValue(4);
    EXPECT_TRUE(drop({map}));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumivex - canyon.bsp"));
    EXPECT_EQ(SkyName()->text(), QStringLiteral("desert"));
    EXPECT_EQ(Slider()->value(), 10);
    EXPECT_NE(dialog_->Preview(), nullptr);
    // A drop also moves the folder where the next file dialog starts, as a load through the button
    // does.
    EXPECT_EQ(initial_directory, maps_.path().string());

    Slider()->setValue(4);
    for (const auto& files : std::vector<std::vector<std::filesystem::path>>{
             {map, other}, {maps_ / "notes.txt"}, {maps_ / "folder.bsp"}, {}}) {
        SCOPED_TRACE(files.empty() ? std::string("no file") : files.front().string());
        EXPECT_FALSE(drop(files));
        EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumivex - canyon.bsp"));
        EXPECT_EQ(Slider()->value(), 4);
    }
    EXPECT_TRUE(drop({other}));
    EXPECT_EQ(SkyName()->text(), QStringLiteral("night"));
    // The map was loaded without an open dialog and the refused drops showed no box, so the
    // platform layer was never called.
    EXPECT_TRUE(platform_.calls().empty());
}

// A map dropped on the preview loads as one dropped on the main window;
// anything else is refused there too.
TEST_F(MainDialogTest, ThePreviewTakesAMapDropToo) {
    const std::filesystem::path map = MakeMap("canyon.bsp", "desert");
    const std::filesystem::path other = MakeMap("other.bsp", "night");
    WriteFileBytes(maps_ / "notes.txt", {'x'});
    Load(map);
    ASSERT_NE(dialog_->Preview(), nullptr);
    QWidget* preview = dialog_->Preview();
    EXPECT_TRUE(preview->acceptDrops());
    // Captures the preview that exists now. After the second map has loaded the test asks the
    // dialog for its preview again instead of relying on this pointer.
    const auto drop = [preview](const std::filesystem::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(ToQString(file))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &dropped);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop(maps_ / "notes.txt"));
    // Lets a load that was put off to the event loop run, so that a wrongly accepted file would be
    // seen in the title.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumivex - canyon.bsp"));
    EXPECT_TRUE(drop(other));
    // The drop may return before the map is loaded, so the title is waited for and not read at
    // once.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return dialog_->windowTitle() == QStringLiteral("Lumivex - other.bsp"); }));
    EXPECT_EQ(SkyName()->text(), QStringLiteral("night"));
    ASSERT_NE(dialog_->Preview(), nullptr);
    EXPECT_TRUE(dialog_->Preview()->isVisible());
}

TEST_F(MainDialogTest, CancelledSaveShowsNothingAndWritesNothing) {
    Load(MakeMap("canyon.bsp", "desert"));
    Save(std::nullopt);
    // The two calls are the open dialog of the load and the cancelled save dialog.
    EXPECT_EQ(platform_.calls().size(), 2u);
    EXPECT_TRUE(platform_.CallsOf(PlatformCall::Kind::kMessage).empty());
    EXPECT_EQ(maps_.Entries(), std::vector<std::string>{"canyon.bsp"});
}

TEST_F(MainDialogTest, EverySliderStepShowsItsFactor) {
    QSlider* slider = Slider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(Factor()->text(), QStringLiteral("0.0"));
    for (int position = 1; position <= 20; ++position) {
        QTest::keyClick(slider, Qt::Key_Right);
        // Builds the text from whole and tenth: position 13 gives 13 / 10 = 1 and 13 % 10 = 3, so
        // "1.3".
        EXPECT_EQ(Factor()->text().toStdString(),
                  std::to_string(position / 10) + "." + std::to_string(position % 10));
    }
    // At the end of the range a further step must stay at 2.0.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(Factor()->text(), QStringLiteral("2.0"));
    QTest::keyClick(slider, Qt::Key_PageDown);
    // One page is four positions: from 20 down to 16.
    EXPECT_EQ(Factor()->text(), QStringLiteral("1.6"));

    // Dragging the handle updates the display while it moves.
    slider->setSliderDown(true);
    slider->setSliderPosition(7);
    // Read while the handle is still down; a display that waited for the release would still say
    // 1.6.
    EXPECT_EQ(Factor()->text(), QStringLiteral("0.7"));
    slider->setSliderDown(false);
}

TEST_F(MainDialogTest, TabEnterAndEscapeDoNothing) {
    dialog_->activateWindow();
    // QApplication::focusWidget() gives null while no window of the program is active, so the
    // focus checks below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    for (const char* name : {"IDC_SKYNAME", "IDC_SLIDER", "IDC_LOAD_BSP", "IDC_SAVE_BSP"}) {
        SCOPED_TRACE(name);
        QWidget* control = Control<QWidget>(name);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Tab);
        QTest::keyClick(control, Qt::Key_Backtab);
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both forms are
        // sent.
        QTest::keyClick(control, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClick(control, Qt::Key_Enter);
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(dialog_->isVisible());
    }
    // The loop also pressed Enter on the Load and Save buttons, so an empty log shows that Enter
    // does not trigger them.
    EXPECT_TRUE(platform_.calls().empty());
}

TEST_F(MainDialogTest, SkyNameIsSavedAsItsFirst63Characters) {
    Load(MakeMap("canyon.bsp", "desert"));
    const std::string seventy = "abcdefghij0123456789ABCDEFGHIJ0123456789abcdefghij0123456789KLMNOPQRST";
    ASSERT_EQ(seventy.size(), 70u);
    SkyName()->setText(QString::fromStdString(seventy));
    Save(maps_ / "cut.bsp");
    // The first 60 characters are six runs of ten, so the cut name ends in "KLM" and the last
    // seven characters, "NOPQRST", are dropped.
    EXPECT_EQ(SkyNameInFile(maps_ / "cut.bsp"), seventy.substr(0, 63));
}

// A sky name that would not read back is the user's to fix: a box says why,
// nothing is asked or written, and the window goes on.
TEST_F(MainDialogTest, SkyNameThatWouldNotReadBackIsRefusedAndTheWindowStays) {
    Load(MakeMap("canyon.bsp", "desert"));
    const std::vector<std::pair<QString, std::string>> cases = {
        {QStringLiteral("a\"b"),
         "message Error: Not saved: the sky name holds a double quote, which would end it early in the map."},
        {QStringLiteral("$include"),
         "message Error: Not saved: the sky name is $include, which the map would read as an include "
         "directive."},
    };
    for (const auto& [typed, logged] : cases) {
        SCOPED_TRACE(typed.toStdString());
        SkyName()->setText(typed);
        // Each call makes one log line, so this count is also the index where the lines of the
        // next click begin.
        const std::size_t before = platform_.calls().size();
        Click("IDC_SAVE_BSP");
        const std::vector<std::string> log = platform_.Log();
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
                  std::vector<std::string>{logged});
        EXPECT_EQ(platform_.calls().back().owner, dialog_.get());
        EXPECT_EQ(maps_.Entries(), std::vector<std::string>{"canyon.bsp"});
        EXPECT_EQ(SkyName()->text(), typed);
    }
    // The refusals must leave the map loaded: a valid name then saves without loading again.
    SkyName()->setText(QStringLiteral("night"));
    Save(maps_ / "fixed.bsp");
    EXPECT_EQ(SkyNameInFile(maps_ / "fixed.bsp"), "night");
}

TEST_F(MainDialogTest, SkyNameBytesTravelAsWindows1252) {
    std::string high_bytes;
    // Steps from 0x80 to 0xFE in threes, which makes 43 bytes. One of them is 0x8F, which
    // Windows-1252 leaves unassigned and which must still come back unchanged.
    for (int byte = 0x80; byte <= 0xFF; byte += 3) {
        high_bytes.push_back(static_cast<char>(byte));
    }
    // Stays within the 63 characters a save keeps, so a shortened name cannot be mistaken for a
    // wrong conversion.
    ASSERT_LE(high_bytes.size(), 63u);
    Load(MakeMap("ansi.bsp", high_bytes));
    EXPECT_EQ(SkyName()->text().front(), QChar(0x20AC));  // byte 0x80 is the euro sign
    Save(maps_ / "same.bsp");
    EXPECT_EQ(SkyNameInFile(maps_ / "same.bsp"), high_bytes);

    SkyName()->setText(QString::fromUtf8("caf\u00e9 \u4e2d"));
    platform_.AnswerYesNo(true);  // to the question about the '?'
    Save(maps_ / "typed.bsp");
    // The é has a Windows-1252 byte, 0xE9, while the Chinese character has none and becomes '?'.
    EXPECT_EQ(SkyNameInFile(maps_ / "typed.bsp"), "caf\xE9 ?");
}

TEST_F(MainDialogTest, DialogsStartInTheProgramsDirectoryThenWhereTheLastOkWas) {
    const std::filesystem::path copies = maps_ / "Copies";
    std::filesystem::create_directory(copies);
    Load(MakeMap("canyon.bsp", "desert"));
    // This cancelled save must not change the starting folder: the next save dialog is expected to
    // start in the same one.
    Save(std::nullopt);
    Save(copies / "canyon_Bright");
    platform_.AnswerOpen(std::nullopt);
    Click("IDC_LOAD_BSP");
    Save(std::nullopt);

    // encodeName turns the path into the bytes the file system uses, to match the byte strings in
    // the log.
    const std::string program_dir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const std::string maps = maps_.path().string();
    EXPECT_EQ(platform_.Log(),
              (std::vector<std::string>{"open " + program_dir, "save " + maps, "save " + maps,
                                        "message Wooo-Hooo!: BSP file was saved.", "open " + copies.string(),
                                        "save " + copies.string()}));
    // A name typed without a dot is saved with ".bsp" added.
    EXPECT_TRUE(std::filesystem::exists(copies / "canyon_Bright.bsp"));
    EXPECT_FALSE(std::filesystem::exists(copies / "canyon_Bright"));
}

TEST_F(MainDialogTest, TitleShowsTheWholeFileTitle) {
    // 246 letters and ".bsp" make 250 characters, close to the 255 that common file systems allow
    // for a name.
    const std::string long_title = std::string(246, 'm') + ".bsp";
    // Qt reads "[*]" in a window title as the place of the modified mark and removes it, and a
    // doubled one stands for a single literal. The name must be escaped to be shown whole, so the
    // title given to the window system is compared.
    for (const std::string& title : {long_title, std::string("odd[*]name[*][*].bsp")}) {
        SCOPED_TRACE(title);
        Load(MakeMap(title, "desert"));
        EXPECT_EQ(ShownTitle().toStdString(), "Lumivex - " + title);
    }
}

TEST_F(MainDialogTest, RealMapLoadsAndSavesThroughTheWindow) {
    const std::vector<std::filesystem::path> maps = RealMaps();
    // Has to come before front(), which is undefined on an empty list.
    SKIP_WITHOUT_REAL_MAPS(maps);
    Load(maps.front());
    EXPECT_EQ(ShownTitle().toStdString(), "Lumivex - " + maps.front().filename().string());
    Slider()->setValue(13);
    SkyName()->setText(QStringLiteral("night_sky"));
    Save(maps_ / "copy.bsp");
    EXPECT_EQ(SkyNameInFile(maps_ / "copy.bsp"), "night_sky");
    ExpectLightingScaled(maps.front(), maps_ / "copy.bsp", 13);
}

TEST_F(MainDialogTest, ClosingReleasesTheMapAndEndsTheLoopWith0) {
    Load(MakeMap("canyon.bsp", "desert"));
    // Both are asserted as filled first, since the zero and null after closing would otherwise
    // prove nothing.
    ASSERT_GT(num_entities, 0);
    ASSERT_NE(bsp_data.lighting, nullptr);
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [this] { dialog_->close(); });
    // The timer fires only once exec() runs, so the window closes inside the event loop and the
    // close itself has to end it.
    close.start(0);
    QTimer give_up;
    // If closing does not end the loop, this ends it after 20 seconds with 99, so the test fails
    // at the next check and does not hang.
    QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    give_up.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(num_entities, 0);
    EXPECT_EQ(bsp_data.lighting, nullptr);
    EXPECT_FALSE(dialog_->isVisible());
}

}  // namespace
}  // namespace lumivex::fixtures
