// The program around the window: its exit statuses, the fatal-error box,
// and Qt's real file dialogs, which must leave no settings behind.
#include "ui/app.h"

#include <cstdio>
#include <cstdlib>

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "adjust/map_edit.h"
#include "fixtures.h"
#include "scripted_platform.h"
#include "support/fatal_error.h"
#include "test_support.h"
#include "ui/file_dialogs.h"
#include "ui/main_dialog.h"
#include "ui/preview_window.h"
#include "ui/qt_platform.h"
#include "ui_test_maps.h"

namespace lumivex::fixtures {
namespace {

// Drives the dialog program as a user would: clicks, typing and a repeated driver are set up
// first, and then a call that blocks in the event loop lets them run. Tests that end the program
// do so in a child process, where the exit status and stderr carry the result back. The
// QtFileDialogs tests stay in the test process: their driver records what each modal window shows,
// and the checks follow once the dialog has returned. The main window is found by its object name,
// and the result is null while there is none.
QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("IDD_MAIN")) {
            return widget;
        }
    }
    return nullptr;
}

// The window is looked up when the click runs, not when it is queued, so this may be called before
// the window exists. By the time it runs, both window and button must be there, as neither is
// checked. Only the pointer to the name is kept, so pass a string literal.
void ClickLater(const char* button) {
    Later([button] {
        QTest::mouseClick(MainWindow()->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

// As the user types into the name field (selectFile skips a focused field).
void TypeFileName(QFileDialog* dialog, const QString& name) {
    // This is the object name inside Qt's own dialog, so the field is found only when Qt draws the
    // dialog itself and does not hand it to the system.
    QLineEdit* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
}

TEST(DialogProgram, ClosingTheWindowEndsWithStatus0) {
    ScratchDir dir;
    WriteTestMap(dir / "canyon.bsp", "desert");
    for (const bool load_first : {false, true}) {
        SCOPED_TRACE(load_first ? "with a map loaded" : "without a map");
        // The block runs in a child process and ends it, so nothing it creates or loads reaches
        // the next case.
        EXPECT_EXIT(
            {
                TestApplication();
                ScriptedPlatform platform;
                if (load_first) {
                    // The answer must be in place before the click below makes the program ask for
                    // a path.
                    platform.AnswerOpen(ToQString(dir / "canyon.bsp"));
                    // The click must run before the close queued below; otherwise the window would
                    // go without a map loaded.
                    ClickLater("IDC_LOAD_BSP");
                }
                QTimer::singleShot(0, [] { MainWindow()->close(); });
                const int status = RunMainDialog(platform);
                if (load_first && loaded_title != "canyon.bsp") {
                    // A status of its own, so a load that never happened is not taken for a normal
                    // close.
                    std::exit(3);
                }
                std::exit(status);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// What the program takes from its command line once Qt has taken its own.
TEST(DialogCommandLine, TheOneArgumentIsTheMapToOpen) {
    // Each argv begins with the program's name, so a single entry means no map. The paths are
    // expected back exactly as given, spaces and capitals included.
    const struct {
        std::vector<const char*> argv;
        std::optional<std::string> map;
    } cases[] = {
        {{"lumivex"}, std::nullopt},
        {{"lumivex", "maps/canyon.bsp"}, "maps/canyon.bsp"},
        {{"lumivex", "/maps/Canyon v2.BSP"}, "/maps/Canyon v2.BSP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "no argument");
        EXPECT_EQ(MapOnCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.map);
    }
}

// A map given at start loads as one chosen in the open dialog: the title,
// the sky, the preview, and the next dialog starting in its folder. A
// relative name is found from the working folder.
TEST(DialogProgram, AMapGivenAtStartIsLoadedAsTheOpenDialogWouldLoadIt) {
    ScratchDir dir;
    WriteTestMap(dir / "canyon.bsp", "desert");
    // The working folder is changed in the child only, so other tests keep theirs. Status 3 means
    // the window did not show the map; 4 means a wrong exit status, loaded path or dialog log.
    EXPECT_EXIT(
        {
            TestApplication();
            std::filesystem::current_path(dir.path());
            ScriptedPlatform platform;
            platform.AnswerOpen(std::nullopt);
            QTimer::singleShot(0, [] {
                // The cast is unchecked and relies on the window named IDD_MAIN being a
                // MainDialog.
                auto* window = static_cast<MainDialog*>(MainWindow());
                const bool shown = window->windowTitle() == QStringLiteral("Lumivex - canyon.bsp") &&
                                   window->findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"))->text() ==
                                       QStringLiteral("desert") &&
                                   window->Preview() != nullptr;
                if (!shown) {
                    std::exit(3);
                }
                // Opens the dialog only to log the folder it starts in. The scripted answer is no
                // path, so the first map stays loaded. The close queued next must come after this
                // click, or the log would lack its one line.
                ClickLater("IDC_LOAD_BSP");
                QTimer::singleShot(0, [window] { window->close(); });
            });
            const int status = RunMainDialog(platform, std::string("canyon.bsp"));
            const std::vector<std::string> expected_log{"open " + dir.path().string()};
            std::exit(status == 0 && loaded_path == (dir / "canyon.bsp").string() &&
                              platform.Log() == expected_log
                          ? 0
                          : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// Drops the first and last character of the pattern ExactStderr makes, keeping the escaped text
// between them. The death test can then find that text anywhere in the child's stderr, with other
// output around it.
std::string EscapedForRegex(const std::string& text) {
    std::string pattern = ExactStderr(text);
    return pattern.substr(1, pattern.size() - 2);
}

// A fatal error outside a load or save (none is known; this one is raised
// from an event) still shows its box, holds off commands and ends with 1.
TEST(DialogProgram, FatalErrorOutsideACommandShowsItsBoxHoldsOffCommandsAndEndsWithStatus1) {
    ScratchDir dir;
    WriteTestMap(dir / "canyon.bsp", "desert");
    const std::string path = (dir / "canyon.bsp").string();
    TestApplication();

    // While the box shows, the user clicks both buttons and the close box;
    // the log printed then must hold nothing but the box.
    const std::string expected = "log: message Error: the broken invariant | window still shown\n";
    EXPECT_EXIT(
        {
            TestApplication();
            ScriptedPlatform platform;
            platform.AnswerOpen(QString::fromStdString(path));
            platform.on_message = [&platform](const PlatformCall&) {
                QWidget* window = MainWindow();
                for (const char* button : {"IDC_LOAD_BSP", "IDC_SAVE_BSP"}) {
                    QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(button)),
                                      Qt::LeftButton);
                }
                window->close();
                std::string log = "log:";
                for (const std::string& line : platform.Log()) {
                    log += (log.size() > 4 ? " | " : " ") + line;
                }
                log += window->isVisible() ? " | window still shown\n" : " | window closed\n";
                std::fputs(log.c_str(), stderr);
            };
            QTimer::singleShot(0, [] { FatalError("the broken invariant"); });
            RunMainDialog(platform);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), EscapedForRegex(expected));
}

// A map that cannot be read, loaded by the button or given at start, and a
// save that cannot be written: the box shows, the window stays, and closing
// it afterwards ends the program with status 0. After the failed load the
// window is as at start; after the failed save the map and its slider stay.
TEST(DialogProgram, AFailedLoadOrSaveShowsItsBoxAndTheWindowGoesOn) {
    ScratchDir dir;
    WriteTestMap(dir / "canyon.bsp", "desert");
    const Bytes whole = ReadFileBytes(dir / "canyon.bsp");
    WriteFileBytes(dir / "short.bsp", Bytes(whole.begin(), whole.begin() + 200));
    WriteFileBytes(dir / "empty.bsp", Bytes{});
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Version(29).WriteTo(dir / "old.bsp");
    const std::string canyon = (dir / "canyon.bsp").string();
    const std::string missing = (dir / "gone" / "copy.bsp").string();
    const std::string at_start =
        " title=Lumivex - BSP map brightness adjustment tool sky= slider=10 preview=no";
    const struct {
        const char* what;
        std::string start_map;  // on the command line
        std::string load;       // chosen in the open dialog
        std::string save;       // chosen in the save dialog
        std::string message;    // the box's text, a regular expression
        std::string after;      // the window while the box shows
    } cases[] = {
        {"a version 29 map loaded", canyon, (dir / "old.bsp").string(), "",
         EscapedForRegex((dir / "old.bsp").string() + " is version 29, not 30"), at_start},
        {"an empty file loaded", "", (dir / "empty.bsp").string(), "",
         EscapedForRegex((dir / "empty.bsp").string() + " is too short to be a BSP file"), at_start},
        {"a cut-short map given at start", (dir / "short.bsp").string(), "", "",
         "short\\.bsp is damaged or cut short: its [a-z]+ lump reaches past the end of the file", at_start},
        {"a save into a missing folder", canyon, "", missing,
         EscapedForRegex("Error opening " + missing + ": "),
         " title=Lumivex - canyon.bsp sky=desert slider=15 preview=yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                TestApplication();
                ScriptedPlatform platform;
                if (!c.load.empty()) {
                    platform.AnswerOpen(QString::fromStdString(c.load));
                }
                if (!c.save.empty()) {
                    platform.AnswerSave(QString::fromStdString(c.save));
                }
                platform.on_message = [](const PlatformCall& call) {
                    auto* window = static_cast<MainDialog*>(MainWindow());
                    const std::string state =
                        "box " + call.caption.toStdString() + ": " + call.text.toStdString() + " |" +
                        " title=" + window->windowTitle().toStdString() + " sky=" +
                        window->findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"))->text().toStdString() +
                        " slider=" +
                        std::to_string(window->findChild<QSlider*>(QStringLiteral("IDC_SLIDER"))->value()) +
                        " preview=" +
                        (window->Preview() != nullptr && window->Preview()->isVisible() ? "yes" : "no") +
                        " shown=" + (window->isVisible() ? "yes" : "no") + "\n";
                    std::fputs(state.c_str(), stderr);
                    QTimer::singleShot(0, [window] { window->close(); });
                };
                QTimer::singleShot(0, [&c] {
                    if (!c.load.empty()) {
                        ClickLater("IDC_LOAD_BSP");
                    }
                    if (!c.save.empty()) {
                        MainWindow()->findChild<QSlider*>(QStringLiteral("IDC_SLIDER"))->setValue(15);
                        ClickLater("IDC_SAVE_BSP");
                    }
                });
                const int status = RunMainDialog(
                    platform, c.start_map.empty() ? std::nullopt : std::optional<std::string>(c.start_map));
                std::exit(status);
            },
            ::testing::ExitedWithCode(0), "box Error: " + c.message + ".* \\|" + c.after + " shown=yes\n");
    }
}

// Loads a map and saves "copy" next to it through Qt's own file dialogs,
// then closes the window; HOME is the given folder throughout.
[[noreturn]] void LoadAndSaveThroughRealFileDialogs(const std::filesystem::path& home,
                                                    const std::filesystem::path& maps) {
    // Set before the application object is made, so Qt sees the scratch home from the start.
    qputenv("HOME", QFile::encodeName(ToQString(home)));
    // These would take precedence over HOME and send settings to a folder the test does not look
    // in.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qunsetenv(variable);
    }
    TestApplication();
    QtPlatform platform;
    enum class Stage { kLoad, kSave, kClose };
    Stage stage = Stage::kLoad;
    // Called again and again, also while a dialog runs its own loop, so each call decides what to
    // do from the modal window that is up and the stage reached.
    Drive(QApplication::instance(), [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            const bool opening = dialog->acceptMode() == QFileDialog::AcceptOpen;
            // The save name is typed without an extension, yet the test waits for copy.bsp: the
            // program adds it.
            TypeFileName(dialog, ToQString(maps / (opening ? "canyon.bsp" : "copy")));
            // QFileDialog makes accept() protected, but it is public in QDialog, and the virtual
            // call still runs the file dialog's own checks. It is queued so that the driver
            // returns before the dialog acts on it.
            Later([dialog] { static_cast<QDialog*>(dialog)->accept(); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Any other box, such as an error, ends the child at once and does not leave it
            // waiting for an answer.
            if (box->text() != QStringLiteral("BSP file was saved.")) {
                std::exit(4);
            }
            Later([box] { box->accept(); });
        } else if (modal == nullptr && MainWindow() != nullptr) {
            if (stage == Stage::kLoad) {
                // The stage moves on before the click is queued, so a driver call that comes
                // before the dialog opens does not click again.
                stage = Stage::kSave;
                ClickLater("IDC_LOAD_BSP");
            } else if (stage == Stage::kSave && IsMapLoaded()) {
                // Reached only when the map is loaded; until then the driver does nothing and
                // waits for its next call.
                stage = Stage::kClose;
                ClickLater("IDC_SAVE_BSP");
            } else if (stage == Stage::kClose && std::filesystem::exists(maps / "copy.bsp")) {
                // With the file on disk and no modal window left, the save and its notice are both
                // over.
                MainWindow()->close();
            }
        }
    });
    std::exit(RunMainDialog(platform));
}

TEST(DialogProgram, RealFileDialogsLeaveNoSettingsInHome) {
    ScratchDir home;
    // Kept apart from home, so that the maps are not counted among the entries left there.
    ScratchDir maps;
    WriteTestMap(maps / "canyon.bsp", "desert");
    EXPECT_EXIT(LoadAndSaveThroughRealFileDialogs(home.path(), maps.path()), ::testing::ExitedWithCode(0),
                "");
    // Shows that the save went through; without it, an empty home would prove nothing.
    EXPECT_TRUE(std::filesystem::exists(maps / "copy.bsp"));
    EXPECT_EQ(home.Entries(), std::vector<std::string>{});
}

// Gives each test a visible owner window and a request that lacks only its caption. The tests then
// open a real dialog for each case and work it through a driver.
class QtFileDialogs : public ApplicationTest {
  protected:
    void SetUp() override {
        PrepareStartup();
        // A known place on the screen gives the centring check a frame to measure against.
        owner_.setGeometry(200, 150, 420, 228);
        owner_.show();
        request_.initial_directory = ToQString(dir_.path());
        request_.name_filters = {QStringLiteral("BSP Files (*.bsp)")};
    }

    // New for each test but shared by the cases within it, so a file written for one case is still
    // there for the next.
    ScratchDir dir_;
    QWidget owner_;
    FileDialogRequest request_;
};

// Qt's dialog asks nothing about replacing a file, whether the name typed
// is an existing file or not: the save command asks about the name the
// ".bsp" rule makes (MainDialogTest), so there is one question, not two.
TEST_F(QtFileDialogs, SaveOpensCentredAndAsksNothingAboutReplacing) {
    WriteFileBytes(dir_ / "copy.bsp", {1, 2, 3});
    WriteFileBytes(dir_ / "copy", {4, 5, 6});
    request_.caption = QStringLiteral("Lumivex - Save BSP file");
    const struct {
        const char* typed;
        std::filesystem::path path;
    } cases[] = {
        {"copy.bsp", dir_ / "copy.bsp"},
        {"copy", dir_ / "copy"},
        {"fresh", dir_ / "fresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QString question;
        QString title;
        QStringList filters;
        QString directory;
        QPoint placed;
        QPoint centred;
        QObject driver;
        Drive(&driver, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                question = box->text();
                Later([box] {
                    box->button(QMessageBox::No) != nullptr ? box->button(QMessageBox::No)->click()
                                                            : box->reject();
                });
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (!question.isEmpty()) {
                    Later([dialog] { dialog->reject(); });
                    return;
                }
                if (!title.isEmpty()) {
                    return;
                }
                title = dialog->windowTitle();
                filters = dialog->nameFilters();
                directory = dialog->directory().absolutePath();
                placed = dialog->frameGeometry().topLeft();
                centred = CenteredPosition(dialog->frameGeometry(), owner_.frameGeometry());
                TypeFileName(dialog, QString::fromLatin1(c.typed));
                Later([dialog] { static_cast<QDialog*>(dialog)->accept(); });
            }
        });
        QtPlatform platform;
        const std::optional<QString> path = platform.AskPathToSave(&owner_, request_);
        EXPECT_TRUE(question.isEmpty()) << question.toStdString();
        EXPECT_EQ(title, request_.caption);
        EXPECT_EQ(filters, request_.name_filters);
        EXPECT_EQ(directory, request_.initial_directory);
        EXPECT_EQ(placed, centred);
        EXPECT_EQ(path, std::optional<QString>(ToQString(c.path)));
    }
    EXPECT_EQ(ReadFileBytes(dir_ / "copy.bsp"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFileBytes(dir_ / "copy"), (Bytes{4, 5, 6}));
}

// The replace question: the file's name, Yes and No with No the default.
TEST_F(QtFileDialogs, YesNoBoxDefaultsToNoAndShowsTheTextAsIs) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QString text;
        QString caption;
        bool no_is_default = false;
        bool plain = false;
        QObject driver;
        Drive(&driver, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Read before the click is queued, since the box closes on it.
                text = box->text();
                caption = box->windowTitle();
                no_is_default = box->defaultButton() == box->button(QMessageBox::No);
                plain = box->textFormat() == Qt::PlainText;
                Later([box, yes] { box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click(); });
            }
        });
        QtPlatform platform;
        // As rich text the tags would vanish and the name turn bold; as plain text they must stay
        // visible.
        const QString asked = QStringLiteral("<b>try</b>.bsp already exists. Do you want to replace it?");
        EXPECT_EQ(platform.AskYesNo(&owner_, asked, QStringLiteral("Lumivex - Save BSP file")), yes);
        EXPECT_EQ(text, asked);
        EXPECT_EQ(caption, QStringLiteral("Lumivex - Save BSP file"));
        EXPECT_TRUE(no_is_default);
        EXPECT_TRUE(plain);
    }
}

// A mistyped folder is refused with a notice and the dialog stays open,
// as the open dialog refuses a missing file; an existing folder is taken.
TEST_F(QtFileDialogs, SaveTakesOnlyAPathInAnExistingFolder) {
    // An existing file, so that "plain.bsp/out" tests a path whose folder part is not a folder.
    WriteFileBytes(dir_ / "plain.bsp", {1});
    request_.caption = QStringLiteral("Lumivex - Save BSP file");
    struct Case {
        const char* typed;
        std::optional<std::filesystem::path> path;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"nonexist/out", std::nullopt},
        {"plain.bsp/out", std::nullopt},
        {"out", dir_ / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString notice;
        QObject driver;
        Drive(&driver, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                notice = box->text();
                Later([box] { box->accept(); });
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (!notice.isEmpty()) {
                    Later([dialog] { dialog->reject(); });  // still open after the notice
                    return;
                }
                // The name is relative, so it is taken from the folder the dialog starts in.
                TypeFileName(dialog, QString::fromLatin1(c.typed));
                Later([dialog] { static_cast<QDialog*>(dialog)->accept(); });
            }
        });
        QtPlatform platform;
        const std::optional<QString> path = platform.AskPathToSave(&owner_, request_);
        if (c.path) {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            EXPECT_EQ(path, ToQString(*c.path));
        } else {
            EXPECT_TRUE(notice.contains(QStringLiteral("does not exist"))) << notice.toStdString();
            EXPECT_EQ(path, std::nullopt);
        }
    }
    // Even the accepted "out" is not created: the dialog only names a path.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"plain.bsp"});
}

// A desktop's title bar draws the caption in a larger bold font beside its
// icon and three buttons: each box leaves room for that, so "Wooo-Hooo!"
// above "BSP file was saved." is not cut to "Wo... o!".
TEST_F(QtFileDialogs, BoxesAreWideEnoughForTheirCaptionInATitleBar) {
    const struct {
        const char* caption;
        const char* text;
        bool question;
    } cases[] = {
        {"Wooo-Hooo!", "BSP file was saved.", false},
        {"Error", "You have to Load a BSP file first!", false},
        {"Lumivex - Save BSP file", "a.bsp already exists. Do you want to replace it?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0;
        QFont title_font;
        QObject driver;
        Drive(&driver, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                title_font = box->font();
                Later([box] {
                    box->button(box->buttons().front() == box->button(QMessageBox::Ok) ? QMessageBox::Ok
                                                                                       : QMessageBox::No)
                        ->click();
                });
            }
        });
        QtPlatform platform;
        if (c.question) {
            platform.AskYesNo(&owner_, QString::fromLatin1(c.text), QString::fromLatin1(c.caption));
        } else {
            platform.ShowMessage(&owner_, QString::fromLatin1(c.text), QString::fromLatin1(c.caption));
        }
        // Half as large again and bold, beside 160 pixels of icon, buttons and margins.
        title_font.setBold(true);
        title_font.setPointSizeF(title_font.pointSizeF() * 1.4);
        EXPECT_GE(width, QFontMetrics(title_font).horizontalAdvance(QString::fromLatin1(c.caption)) + 160);
    }
}

// The open dialog's list shows its Size, Type and Date Modified columns
// whole beside the names, within the list's width.
TEST_F(QtFileDialogs, TheFileListShowsItsColumnsWhole) {
    WriteTestMap(dir_ / "a map with a rather long name of its own.bsp", "");
    WriteFileBytes(dir_ / "big.bsp", Bytes(3 * 1024 * 1024, 0));
    request_.caption = QStringLiteral("Lumivex - Select BSP file to load");
    std::vector<int> sizes;
    std::vector<int> needed;
    int shown_width = 0;
    int list_length = 0;
    // The model reads the files' details in the background and the columns
    // follow a layout pass later: the columns are looked at for a while
    // (200 ticks of 10 ms) before the last look is taken as final.
    int looks_left = 200;
    bool done = false;
    QObject driver;
    Drive(&driver, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = dialog != nullptr ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (list == nullptr || done || list->model()->rowCount(list->rootIndex()) < 2) {
            return;
        }
        sizes.clear();
        needed.clear();
        const QModelIndex root = list->rootIndex();
        for (int column = 1; column < list->header()->count(); ++column) {
            sizes.push_back(list->header()->sectionSize(column));
            // The widest of the column's cells, or its heading where that is wider.
            int widest = list->header()->sectionSizeHint(column);
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                widest =
                    std::max(widest, list->sizeHintForIndex(list->model()->index(row, column, root)).width());
            }
            needed.push_back(widest);
        }
        shown_width = list->viewport()->width();
        list_length = list->header()->length();
        bool whole = list_length <= shown_width;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            whole = whole && sizes[i] >= needed[i];
        }
        if (whole || --looks_left == 0) {
            done = true;
            Later([dialog] { dialog->reject(); });
        }
    });
    QtPlatform platform;
    EXPECT_EQ(platform.AskPathToOpen(&owner_, request_), std::nullopt);
    ASSERT_EQ(sizes.size(), 3U);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_GE(sizes[i], needed[i]);
    }
    EXPECT_LE(list_length, shown_width);
}

TEST_F(QtFileDialogs, OpenTakesOnlyAnExistingFile) {
    WriteTestMap(dir_ / "canyon.bsp", "");
    request_.caption = QStringLiteral("Lumivex - Select BSP file to load");
    for (const char* name : {"missing.bsp", "canyon.bsp"}) {
        SCOPED_TRACE(name);
        bool refused = false;
        QString title;
        QObject driver;
        Drive(&driver, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Any message box counts as the refusal. Once it has been seen, the driver rejects
                // the dialog, which is still open, and does not type the missing name again.
                refused = true;
                Later([box] { box->accept(); });
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (refused) {
                    Later([dialog] { dialog->reject(); });
                    return;
                }
                title = dialog->windowTitle();
                TypeFileName(dialog, QString::fromLatin1(name));
                Later([dialog] { static_cast<QDialog*>(dialog)->accept(); });
            }
        });
        QtPlatform platform;
        const std::optional<QString> path = platform.AskPathToOpen(&owner_, request_);
        EXPECT_EQ(title, request_.caption);
        if (std::string(name) == "missing.bsp") {
            EXPECT_TRUE(refused);
            // The empty result comes from rejecting the dialog after the notice.
            EXPECT_EQ(path, std::nullopt);
        } else {
            EXPECT_FALSE(refused);
            EXPECT_EQ(path, ToQString(dir_ / "canyon.bsp"));
        }
    }
}

}  // namespace
}  // namespace lumivex::fixtures
