// The ".bsp" rule, the filter, the centring arithmetic, and what the
// dialogs are asked and give back.
#include "ui/file_dialogs.h"

#include <QDialog>
#include <QScreen>

#include "scripted_platform.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

TEST(BspExtensionRule, LooksAtTheFileTitleOnly) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"/maps/canyon", "/maps/canyon.bsp"},     {"/maps/v1.2/canyon", "/maps/v1.2/canyon.bsp"},
        {"/maps/canyon.bsp", "/maps/canyon.bsp"}, {"/maps/canyon.map", "/maps/canyon.map"},
        {"/maps/canyon.v2", "/maps/canyon.v2"},   {"/maps/canyon.", "/maps/canyon."},
        {"/maps/.canyon", "/maps/.canyon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(WithMapExtension(c.typed), c.written);
    }
}

TEST(FileFilter, BecomesNulSeparatedAndOneQtFilter) {
    PrepareFileFilter();
    // The literal holds NULs, so its length must be given: 17 characters and a NUL, then 5 and a
    // NUL, make 24.
    EXPECT_EQ(bsp_filter, std::string("BSP Files (*.bsp)\0*.bsp\0", 24));
    // The string's own terminator follows the last NUL, which gives the double NUL that ends a
    // Windows filter list.
    EXPECT_EQ(bsp_filter.c_str()[24], '\0');
    EXPECT_EQ(NameFiltersOf(bsp_filter), QStringList{QStringLiteral("BSP Files (*.bsp)")});
    // A description without its patterns in parentheses gets them.
    EXPECT_EQ(NameFiltersOf(std::string("Maps\0*.bsp;*.map\0", 17)),
              QStringList{QStringLiteral("Maps (*.bsp *.map)")});
}

// Across, 100 + (641 - 301) / 2 = 270; down, 281 spare pixels halve to 140.5 and the half is
// dropped, so 50 + 140 = 190. The window's old origin of 5, 5 plays no part.
TEST(CenteredPosition, TakesQtsRectangles) {
    // The rule itself is tested with the other toolkit-free parts.
    EXPECT_EQ(CenteredPosition(QRect(5, 5, 301, 200), QRect(100, 50, 641, 481)), QPoint(270, 190));
}

TEST(CenterWindow, PutsADialogOverItsOwnerAndAWindowOnItsScreen) {
    TestApplication();
    QWidget owner;
    owner.setGeometry(100, 80, 421, 229);
    QDialog dialog(&owner);
    dialog.resize(250, 111);
    ASSERT_TRUE(CenterWindow(&dialog));
    // Passing the already moved frame is fine because only its size enters the result.
    EXPECT_EQ(dialog.frameGeometry().topLeft(),
              CenteredPosition(dialog.frameGeometry(), owner.frameGeometry()));

    ASSERT_TRUE(CenterWindow(&owner));
    EXPECT_EQ(owner.frameGeometry().topLeft(),
              CenteredPosition(owner.frameGeometry(), owner.screen()->geometry()));
}

class FileDialogRequests : public ApplicationTest {
  protected:
    void SetUp() override {
        PrepareFileFilter();
        initial_directory = "/start/Dir";
    }

    ScriptedPlatform platform_;
    QWidget owner_;
};

TEST_F(FileDialogRequests, AskTheTitlesFilterAndStartingDirectory) {
    // Answers are queued before the call, which returns with them; nullopt stands for Cancel.
    platform_.AnswerOpen(std::nullopt);
    platform_.AnswerSave(std::nullopt);
    EXPECT_FALSE(AskLoadPath(platform_, &owner_));
    EXPECT_FALSE(AskSaveName(platform_, &owner_));

    ASSERT_EQ(platform_.calls().size(), 2u);
    const PlatformCall& open = platform_.calls()[0];
    const PlatformCall& save = platform_.calls()[1];
    EXPECT_EQ(open.kind, PlatformCall::Kind::kOpen);
    EXPECT_EQ(save.kind, PlatformCall::Kind::kSave);
    EXPECT_EQ(open.request.caption, QStringLiteral("Lumivex - Select BSP file to load"));
    EXPECT_EQ(save.request.caption, QStringLiteral("Lumivex - Save BSP file"));
    for (const PlatformCall* call : {&open, &save}) {
        EXPECT_EQ(call->owner, &owner_);
        EXPECT_EQ(call->request.name_filters, QStringList{QStringLiteral("BSP Files (*.bsp)")});
        EXPECT_EQ(call->request.initial_directory, QStringLiteral("/start/Dir"));
    }
}

TEST_F(FileDialogRequests, RememberTheDirectoryOfAChosenFileButNotOfACancel) {
    // Queued in the order of the six calls below.
    platform_.AnswerOpen(QStringLiteral("/Maps/Old/Canyon.BSP"));
    platform_.AnswerSave(std::nullopt);
    platform_.AnswerSave(QStringLiteral("/Copies/Bright/canyon_15"));
    platform_.AnswerOpen(std::nullopt);
    platform_.AnswerOpen(QStringLiteral("/x.bsp"));
    platform_.AnswerSave(std::nullopt);

    const std::optional<ChosenMap> chosen = AskLoadPath(platform_, &owner_);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, "/Maps/Old/Canyon.BSP");
    EXPECT_EQ(chosen->title, "Canyon.BSP");
    EXPECT_FALSE(AskSaveName(platform_, &owner_));
    // As typed: the ".bsp" rule is the save command's, which may have to ask.
    const std::optional<ChosenMap> saved = AskSaveName(platform_, &owner_);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path, "/Copies/Bright/canyon_15");
    EXPECT_EQ(saved->title, "canyon_15");
    EXPECT_FALSE(AskLoadPath(platform_, &owner_));
    EXPECT_TRUE(AskLoadPath(platform_, &owner_));
    EXPECT_FALSE(AskSaveName(platform_, &owner_));

    // An entry shows where a dialog started, so a choice appears only in the next one. Open and
    // save share one directory, and "/x.bsp" leaves the root.
    EXPECT_EQ(platform_.Log(),
              (std::vector<std::string>{"open /start/Dir", "save /Maps/Old", "save /Maps/Old",
                                        "open /Copies/Bright", "open /Copies/Bright", "save /"}));
}

}  // namespace
}  // namespace lumivex::fixtures
