// The preview's "Copy command line" and "Save settings…" on Qt: the line
// run by sh, and lumivex-cli run with the saved file, write the very copy
// that Save BSP writes at the same settings, a sky name outside ASCII too,
// and the line never writes over the loaded map.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "child_process.h"
#include "shown_dialog.h"
#include "test_support.h"
#include "ui/preview_window.h"
#include "ui_test_maps.h"

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

struct LineCase {
    const char* name;
    const char* folder;  // where the map lies, inside the test's folder
    QString sky;         // typed into the field; empty: the map's own kept
    int position;
    int shadows;
    int lift;
    bool full_range;
    bool keep_hue;
    const char* in_line;  // a piece the line must hold
};

const LineCase kLineCases[] = {
    {"every setting", "plain", QStringLiteral("night"), 15, 16, 8, true, true,
     "lumivex-cli --position 15 --gamma 1.6 --lift 8 --visible-limit 255 --keep-hue --sky night -o "},
    {"sky outside ASCII", "it's $HOME & 100%", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"), 12, 10, 0,
     false, false, "--sky-bytes 'caf\\xe9 \\x80'"},
    {"the map's own sky", "a \"b\" \\c", QString(), 7, 10, 4, false, true,
     "lumivex-cli --position 7 --lift 4 --keep-hue -o '"},
    {"sky starting with a dash", "dash", QStringLiteral("-dusk"), 10, 10, 0, false, false,
     "lumivex-cli --sky=-dusk -o "},
};

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CopiedLine : public ShownDialogTest, public testing::WithParamInterface<LineCase> {
  protected:
    template <typename T>
    T* InPreview(const char* name) const {
        return dialog_->Preview()->findChild<T*>(QString::fromLatin1(name));
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The window's settings as the case gives them.
    void Apply(const LineCase& c) {
        dialog_->findChild<QSlider*>(QStringLiteral("IDC_SLIDER"))->setValue(c.position);
        if (!c.sky.isEmpty()) {
            auto* field = dialog_->findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"));
            field->selectAll();
            // Typed as text: QTest's key clicks know no key for a character outside ASCII.
            for (const QChar ch : c.sky) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &key);
            }
        }
        InPreview<QSlider>("PreviewShadows")->setValue(c.shadows);
        InPreview<QSlider>("PreviewLift")->setValue(c.lift);
        InPreview<QComboBox>("PreviewLimit")->setCurrentIndex(c.full_range ? 1 : 0);
        InPreview<QCheckBox>("PreviewKeepHue")->setChecked(c.keep_hue);
    }

    // lumivex-cli found on PATH, as a user's shell finds it.
    static ChildResult RunShell(const std::string& line) {
        ChildOptions options;
        options.environment = std::vector<std::string>{
            "PATH=" + BuiltProgram("lumivex-cli").parent_path().string() + ":/usr/bin:/bin"};
        return RunChild({"/bin/sh", "-c", line}, options);
    }
};

TEST_P(CopiedLine, WritesWhatSaveBspWrites) {
    const LineCase& c = GetParam();
    ScratchDir dir;
    const fs::path folder = dir / c.folder;
    fs::create_directory(folder);
    const fs::path map = folder / "map one.bsp";
    WriteTestMap(map, "desert");
    const fs::path original = dir / "original.bsp";
    fs::copy_file(map, original);
    platform_.AnswerOpen(ToQString(map));
    Click(dialog_->findChild<QPushButton*>(QStringLiteral("IDC_LOAD_BSP")));
    ASSERT_NE(dialog_->Preview(), nullptr);
    Apply(c);

    Click(InPreview<QPushButton>("PreviewCopyCommandLine"));
    const std::string line = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_NE(line.find(c.in_line), std::string::npos) << line;
    EXPECT_TRUE(dialog_->Preview()->StatusLine().endsWith(QStringLiteral("Command line copied")));
    const fs::path settings = dir / "settings.json";
    platform_.AnswerSave(ToQString(settings));
    Click(InPreview<QPushButton>("PreviewSaveSettings"));
    EXPECT_TRUE(dialog_->Preview()->StatusLine().endsWith(QStringLiteral("Settings saved as settings.json")));
    const fs::path saved = dir / "dialog.bsp";
    platform_.AnswerSave(ToQString(saved));
    Click(dialog_->findChild<QPushButton*>(QStringLiteral("IDC_SAVE_BSP")));
    const Bytes dialog_copy = ReadFileBytes(saved);
    ASSERT_FALSE(dialog_copy.empty());
    EXPECT_NE(dialog_copy, ReadFileBytes(original));

    const fs::path from_file = dir / "from-settings.bsp";
    const ChildResult with_file = RunChild({BuiltProgram("lumivex-cli").string(), "--settings",
                                            settings.string(), "-o", from_file.string(), original.string()});
    EXPECT_EQ(with_file.status, 0) << with_file.err;
    EXPECT_EQ(ReadFileBytes(from_file), dialog_copy);
    // Right after a load the save dialog proposes the map's own name: the
    // line writes beside the map instead and leaves its bytes as they were.
    const ChildResult run = RunShell(line);
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
    EXPECT_EQ(ReadFileBytes(folder / "map one_adjusted.bsp"), dialog_copy) << line;
    EXPECT_EQ(ReadFileBytes(map), ReadFileBytes(original)) << line;
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"map one.bsp", "map one_adjusted.bsp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopiedLine, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& ch : name) {
                                 ch = ch == ' ' || ch == '\'' ? '_' : ch;
                             }
                             return name;
                         });

class SaveSettings : public ShownDialogTest {};

TEST_F(SaveSettings, CancelledWritesNothing) {
    ScratchDir dir;
    WriteTestMap(dir / "a.bsp", "desert");
    platform_.AnswerOpen(ToQString(dir / "a.bsp"));
    QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("IDC_LOAD_BSP")), Qt::LeftButton);
    ASSERT_NE(dialog_->Preview(), nullptr);
    platform_.AnswerSave(std::nullopt);
    QTest::mouseClick(dialog_->Preview()->findChild<QPushButton*>(QStringLiteral("PreviewSaveSettings")),
                      Qt::LeftButton);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.bsp"});
    const std::vector<PlatformCall> saves = platform_.CallsOf(PlatformCall::Kind::kSave);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_EQ(saves[0].caption, QStringLiteral("Lumivex - Save settings"));
    EXPECT_EQ(saves[0].request.name_filters, QStringList{QStringLiteral("Settings Files (*.json)")});
}

}  // namespace
}  // namespace lumivex::fixtures
