// The load, save and close commands and the texts the window shows, driven
// through a window that records what it is told and answers from a script.
#include "frontend/dialog_commands.h"

#include "frontend/command_failure.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "adjust/map_edit.h"
#include "bsp/bsp_format.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

class RecordingWindow : public DialogWindow {
  public:
    std::deque<std::optional<ChosenMap>> load_answers;
    std::deque<std::optional<ChosenMap>> save_answers;
    std::deque<bool> yes_no_answers;
    std::vector<std::string> log;  // one line per call that shows something
    std::string sky_field;
    bool sky_editable = true;
    // -1 lies outside the 0..20 range a load sets, so a position nobody set cannot pass for a real
    // one.
    std::int32_t slider = -1;

    std::optional<ChosenMap> AskLoadPath() override {
        log.push_back("ask load");
        return Next(load_answers);
    }
    std::optional<ChosenMap> AskSaveName() override {
        log.push_back("ask save");
        return Next(save_answers);
    }
    void ShowMessage(const char* text, const char* caption) override {
        log.push_back(std::string("message ") + caption + ": " + text);
    }
    bool AskYesNo(const char* text, const char* caption) override {
        log.push_back(std::string("question ") + caption + ": " + text);
        return Next(yes_no_answers);
    }
    void SetTitle(const std::string& title) override { log.push_back("title " + title); }
    void SetSkyName(const std::string& sky_name) override {
        sky_field = sky_name;
        log.push_back("sky " + sky_name);
    }
    void SetSkyNameEditable(bool editable) override { sky_editable = editable; }
    std::string SkyName() override { return sky_field; }
    bool SkyNameLosesCharacters() override { return sky_field_loses; }
    bool sky_field_loses = false;  // as if the field held what the code page lacks
    void SetSliderRange(std::int32_t minimum, std::int32_t maximum) override {
        log.push_back("range " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void SetSliderPosition(std::int32_t position) override {
        slider = position;
        log.push_back("position " + std::to_string(position));
    }
    std::int32_t SliderPosition() override { return slider; }
    void SetFactorText(const std::string& text) override { log.push_back("factor " + text); }
    void MapLoaded() override { log.push_back("loaded"); }
    void MapReleased() override { log.push_back("released"); }
    void MapSaved(const std::string& path) override { saved_path = path; }
    void ReopenPreview(const std::string& edited_sky) override { log.push_back("reopen " + edited_sky); }
    std::string saved_path;  // the last file a save wrote
    void SliderMoved(std::int32_t position) override { log.push_back("moved " + std::to_string(position)); }
    void SkyNameEdited(const std::string& edited_sky) override { log.push_back("sky edited " + edited_sky); }

  private:
    // Takes the next scripted answer. With none left it records a failure and returns an empty
    // value, which is a cancel for the two path dialogs and a No for the question. After such a No
    // the save dialog opens again and is cancelled in turn, so the command still comes to an end.
    template <typename T>
    static T Next(std::deque<T>& answers) {
        EXPECT_FALSE(answers.empty()) << "a dialog nobody expected";
        // EXPECT_FALSE records the failure but does not return, so this check is what keeps
        // front() from being called on an empty deque.
        if (answers.empty()) {
            return T{};
        }
        // Moved out first, because pop_front destroys the element that front() refers to.
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// Each test gets its own folder and window, but the loaded map, its sky text and the start folder
// live outside the fixture and are shared by the whole program. Tests declared with plain TEST do
// not run this SetUp.
class DialogCommands : public ::testing::Test {
  protected:
    // Start-up leaves no map loaded and the sky text empty, as the last test checks, so no test
    // here begins with a map that an earlier one loaded.
    void SetUp() override { PrepareDialogStartup(""); }

    // A map with a world entity that names its sky, and one light.
    FilePath MakeMap(const std::string& name, const std::string& sky_name) {
        const FilePath path = scratch_ / name;
        // The sky name goes between the quotes as it is, so it must not hold a double quote
        // itself.
        SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + sky_name +
                 "\"\n}\n{\n\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n}\n")
            .WriteTo(path);
        return path;
    }
    // Queues exactly one answer for the one dialog the command opens. The load writes its own
    // lines to the log, so a test that checks only a later command clears the log after this call.
    void Load(const FilePath& path, const std::string& title) {
        window_.load_answers.push_back(ChosenMap{path.c_str(), title});
        RunLoadCommand(window_);
    }
    // Reads the sky name from the saved file itself rather than from the program's state. The
    // search key ends with the value's opening quote, so its position plus its 11 bytes is the
    // first byte of the value, and the next quote ends it: \"skyname\" \"desert\" gives desert.
    // The map must hold the key, as those from MakeMap do.
    std::string SkyNameIn(const FilePath& path) {
        const Bytes entities = LumpOf(ReadFileBytes(path), LUMP_ENTITIES);
        const std::string text(entities.begin(), entities.end());
        const std::string key = "\"skyname\" \"";
        const std::size_t value = text.find(key) + key.size();
        return text.substr(value, text.find('"', value) - value);
    }

    ScratchDir scratch_;
    RecordingWindow window_;
};

// The lengths lie on both sides of the limit: 70 bytes are cut to 63, exactly 63 stay whole, and
// shorter or empty text is unchanged.
TEST(SkyTextOfField, KeepsTheFirst63Bytes) {
    const std::string long_name(70, 'x');
    EXPECT_EQ(SkyTextOfField(long_name), std::string(63, 'x'));
    EXPECT_EQ(SkyTextOfField(std::string(63, 'y')), std::string(63, 'y'));
    EXPECT_EQ(SkyTextOfField("night"), "night");
    EXPECT_EQ(SkyTextOfField(""), "");
}

// The dot is looked for in the title because folders may hold dots too: v1.2 has one, yet canyon
// still gets its extension. Any dot in the title counts, so canyon.map and even canyon. with
// nothing after the dot stay as typed.
TEST(BspExtensionRule, LooksAtTheTitleAndAddsToTheFullPath) {
    const struct {
        const char* path;
        const char* title;
        const char* written;
    } cases[] = {
        {"C:\\maps\\v1.2\\canyon", "canyon", "C:\\maps\\v1.2\\canyon.bsp"},
        {"C:\\maps\\canyon.map", "canyon.map", "C:\\maps\\canyon.map"},
        {"D:canyon", "canyon", "D:canyon.bsp"},
        {"/maps/canyon.", "canyon.", "/maps/canyon."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WithMapExtension(c.path, c.title), c.written);
    }
}

TEST_F(DialogCommands, SaveBeforeAnyLoadOnlyShowsTheErrorBox) {
    RunSaveCommand(window_);
    // There is no \"ask save\" line: the command checks for a map before it opens the dialog.
    EXPECT_EQ(window_.log, std::vector<std::string>{"message Error: You have to Load a BSP file first!"});
}

TEST_F(DialogCommands, LoadShowsTitleAndSkyAndPutsTheSliderBack) {
    // Starts away from the middle, so the position 10 in the log must come from the load. Position
    // 10 of 0..20 stands for factor 1.0.
    window_.slider = 3;
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    EXPECT_EQ(window_.log, (std::vector<std::string>{"ask load", "title Lumivex - canyon.bsp", "sky desert",
                                                     "range 0..20", "position 10", "factor 1.0", "loaded"}));
}

// A map named on the command line or dropped: what a load through the open
// dialog does, and the next dialogs start in its folder.
TEST_F(DialogCommands, OpenLoadsAsTheOpenDialogWouldAndRemembersTheFolder) {
    window_.slider = 3;
    const FilePath map = MakeMap("Canyon.BSP", "desert");
    RunOpenCommand(window_, map.c_str());
    // The log has no \"ask load\" line, and the title is the file name taken from the path with
    // its case kept.
    EXPECT_EQ(window_.log, (std::vector<std::string>{"title Lumivex - Canyon.BSP", "sky desert",
                                                     "range 0..20", "position 10", "factor 1.0", "loaded"}));
    std::string folder;
    ExtractDirectory(map.c_str(), folder, MAX_DIALOG_PATH);
    EXPECT_EQ(initial_directory, folder);
    EXPECT_EQ(loaded_path, map.c_str());
}

// The extension must end the file name and have a name before it: a folder called maps.bsp does
// not count, nor does a file that is only .bsp. Two maps are refused although each alone would be
// opened. The path comes back with its case unchanged.
TEST(DroppedMap, OnlyASingleBspFileInAnyCase) {
    const struct {
        std::vector<std::string> dropped;
        std::optional<std::string> opened;
    } cases[] = {
        {{"/maps/canyon.bsp"}, "/maps/canyon.bsp"},     {{"/maps/CANYON.Bsp"}, "/maps/CANYON.Bsp"},
        {{"/maps.bsp/canyon"}, std::nullopt},           {{"/maps/canyon.map"}, std::nullopt},
        {{"/maps/canyon.bsp.txt"}, std::nullopt},       {{"/maps/.bsp"}, std::nullopt},
        {{"/maps/a.bsp", "/maps/b.bsp"}, std::nullopt}, {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped.empty() ? "nothing" : c.dropped.front());
        EXPECT_EQ(DroppedMap(c.dropped), c.opened);
    }
}

TEST_F(DialogCommands, CancelledLoadKeepsTheLoadedMap) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.log.clear();
    window_.load_answers.push_back(std::nullopt);
    RunLoadCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{"ask load"});
    EXPECT_EQ(LoadedWindowTitle(), "Lumivex - canyon.bsp");
}

TEST_F(DialogCommands, SaveWritesTheFieldsFirst63BytesAndSaysSo) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.log.clear();
    // 68 bytes typed, 63 of one letter and five others, so a name cut at the wrong place would
    // differ from the expected one.
    window_.sky_field = std::string(63, 'a') + "bcdef";
    window_.slider = 15;
    const FilePath out = scratch_ / "out.bsp";
    window_.save_answers.push_back(ChosenMap{out.c_str(), "out.bsp"});
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"ask save", "message Wooo-Hooo!: BSP file was saved."}));
    EXPECT_EQ(SkyNameIn(out), std::string(63, 'a'));
}

// Both windows meet a sky name that would not read back the same way: a box
// says why, no save dialog opens, nothing is written.
TEST_F(DialogCommands, SkyNameThatWouldNotReadBackOnlyShowsTheErrorBox) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\"b",
         "message Error: Not saved: the sky name holds a double quote, which would end it early in the map."},
        {"$include",
         "message Error: Not saved: the sky name is $include, which the map would read as an include "
         "directive."},
    };
    for (const auto& [typed, logged] : cases) {
        SCOPED_TRACE(typed);
        window_.log.clear();
        window_.sky_field = typed;
        RunSaveCommand(window_);
        EXPECT_EQ(window_.log, std::vector<std::string>{logged});
        // Only the loaded map is in the folder, so neither a target nor a temporary file was made.
        EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"canyon.bsp"});
    }
}

TEST_F(DialogCommands, CancelledSaveShowsNothing) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.log.clear();
    window_.save_answers.push_back(std::nullopt);
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{"ask save"});
    EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"canyon.bsp"});
}

// The save dialog asks nothing; when the name, as typed or as the ".bsp"
// rule makes it, is an existing file, the command asks before replacing it,
// and No goes back to the save dialog.
TEST_F(DialogCommands, ANameTheRuleMakesReplacesAFileOnlyAfterAYes) {
    const Bytes old_bytes = {1, 2, 3};
    const std::string question =
        "question Lumivex - Save BSP file: try.bsp already exists. Do you want to replace it?";
    const struct Case {
        const char* name;
        const char* typed;          // under the scratch folder
        std::vector<bool> answers;  // to the question, in order
        bool cancel_afterwards;     // the dialog shown again is cancelled
        std::vector<std::string> log;
        bool replaced;
    } cases[] = {
        {"no then cancel", "try", {false}, true, {"ask save", question, "ask save"}, false},
        {"no then yes",
         "try",
         {false, true},
         false,
         {"ask save", question, "ask save", question, "message Wooo-Hooo!: BSP file was saved."},
         true},
        {"yes",
         "try",
         {true},
         false,
         {"ask save", question, "message Wooo-Hooo!: BSP file was saved."},
         true},
        // With a dot the name is as typed, and asked about the same way.
        {"typed in full",
         "try.bsp",
         {true},
         false,
         {"ask save", question, "message Wooo-Hooo!: BSP file was saved."},
         true},
        {"typed in full, no then cancel",
         "try.bsp",
         {false},
         true,
         {"ask save", question, "ask save"},
         false},
    };
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    const FilePath target = scratch_ / "try.bsp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(target, old_bytes);
        window_.log.clear();
        const ChosenMap typed{(scratch_ / c.typed).c_str(), c.typed};
        for (const bool answer : c.answers) {
            window_.save_answers.push_back(typed);
            window_.yes_no_answers.push_back(answer);
        }
        if (c.answers.empty() || c.cancel_afterwards) {
            window_.save_answers.push_back(c.answers.empty() ? std::optional<ChosenMap>(typed)
                                                             : std::nullopt);
        }
        RunSaveCommand(window_);
        EXPECT_EQ(window_.log, c.log);
        EXPECT_EQ(ReadFileBytes(target) != old_bytes, c.replaced);
        EXPECT_EQ(window_.saved_path, c.replaced ? target.string() : std::string());
        window_.saved_path.clear();
        EXPECT_TRUE(window_.save_answers.empty());
        EXPECT_EQ(scratch_.Entries(), (std::vector<std::string>{"canyon.bsp", "try.bsp"}));
    }
}

// "foo" typed where a file "foo" is: the ".bsp" rule writes foo.bsp, which
// is new, so nothing is asked about either file and foo stays as it was.
TEST_F(DialogCommands, AFileOfTheNameAsTypedIsNeitherAskedAboutNorTouched) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    const Bytes old_bytes = {1, 2, 3};
    WriteFileBytes(scratch_ / "foo", old_bytes);
    window_.log.clear();
    window_.save_answers.push_back(ChosenMap{FilePath(scratch_ / "foo").c_str(), "foo"});
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"ask save", "message Wooo-Hooo!: BSP file was saved."}));
    EXPECT_EQ(ReadFileBytes(scratch_ / "foo"), old_bytes);
    EXPECT_EQ(window_.saved_path, FilePath(scratch_ / "foo.bsp").string());
    EXPECT_EQ(SavedFileNote(window_.saved_path), "Saved as foo.bsp");
}

// A sky name the code page cannot hold: asked before the save dialog; No
// saves nothing, Yes saves the name as the window gives it.
TEST_F(DialogCommands, ASkyNameTheMapCannotHoldIsSavedOnlyAfterAYes) {
    const std::string question =
        "question Lumivex - Save BSP file: The sky name has characters the map cannot "
        "hold; they will be saved as '?'. Save anyway?";
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.sky_field = "????";
    window_.sky_field_loses = true;
    const FilePath out = scratch_ / "out.bsp";
    const struct {
        bool yes;
        std::vector<std::string> log;
    } cases[] = {
        {false, {question}},
        {true, {question, "ask save", "message Wooo-Hooo!: BSP file was saved."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes ? "yes" : "no");
        window_.log.clear();
        window_.yes_no_answers.push_back(c.yes);
        if (c.yes) {
            window_.save_answers.push_back(ChosenMap{out.c_str(), "out.bsp"});
        }
        RunSaveCommand(window_);
        EXPECT_EQ(window_.log, c.log);
        EXPECT_EQ(std::filesystem::exists(out), c.yes);
    }
    EXPECT_EQ(SkyNameIn(out), "????");

    // A name the code page holds is not asked about.
    window_.sky_field = "night";
    window_.sky_field_loses = false;
    window_.log.clear();
    window_.save_answers.push_back(std::nullopt);
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{"ask save"});
}

// The preview key reopens only while a map is loaded, under the sky the
// field holds now (its first 63 bytes), and not while commands are held off.
TEST_F(DialogCommands, ThePreviewKeyReopensOnlyWhileAMapIsLoaded) {
    RunReopenPreviewCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{});
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.sky_field = "night" + std::string(70, 'x');
    window_.log.clear();
    RunReopenPreviewCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{"reopen night" + std::string(58, 'x')});
    HoldOffCommands();
    window_.log.clear();
    RunReopenPreviewCommand(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{});
}

TEST(StatusWithNote, PutsTheNoteAfterTheStatusOnlyWhenThereIsOne) {
    EXPECT_EQ(StatusWithNote("Factor 1.0", ""), "Factor 1.0");
    EXPECT_EQ(StatusWithNote("", "Saved as foo.bsp"), "Saved as foo.bsp");
    EXPECT_EQ(StatusWithNote("Factor 1.0", "Saved as foo.bsp"), "Factor 1.0  \u2014  Saved as foo.bsp");
}

TEST_F(DialogCommands, ANameTheRuleMakesOfNoFileIsWrittenWithoutAQuestion) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.log.clear();
    window_.save_answers.push_back(ChosenMap{FilePath(scratch_ / "fresh").c_str(), "fresh"});
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"ask save", "message Wooo-Hooo!: BSP file was saved."}));
    EXPECT_EQ(scratch_.Entries(), (std::vector<std::string>{"canyon.bsp", "fresh.bsp"}));
}

TEST(ReplaceQuestion, NamesTheFileNotItsFolder) {
    // Both forms of the path must give the same text, with the folder dropped.
    EXPECT_EQ(
        ReplaceQuestion(kNativePathStyle == PathStyle::kWindows ? "C:\\maps\\try.bsp" : "/maps/try.bsp"),
        "try.bsp already exists. Do you want to replace it?");
}

TEST_F(DialogCommands, TheDisplayFollowsTheSliderAndTellsTheWindow) {
    window_.slider = 7;
    UpdateFactorDisplay(window_);
    // Position 7 is shown as 7 / 10 = 0.7, and the text is set before the window hears of the
    // move.
    EXPECT_EQ(window_.log, (std::vector<std::string>{"factor 0.7", "moved 7"}));
}

TEST_F(DialogCommands, AnEditedSkyFieldTellsTheWindowTheSkyTextASaveWouldUse) {
    window_.sky_field = "dusk";
    RunSkyNameEdit(window_);
    EXPECT_EQ(window_.log, std::vector<std::string>{});  // nothing loaded yet
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    window_.log.clear();
    window_.sky_field = std::string(63, 'a') + "bcdef";
    RunSkyNameEdit(window_);
    // Clearing the field is an edit like any other: the window is told of the empty text.
    window_.sky_field = "";
    RunSkyNameEdit(window_);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"sky edited " + std::string(63, 'a'), "sky edited "}));
    // The log is not cleared here, so a size still at 2 means the held-off edit added nothing to
    // the two lines above.
    HoldOffCommands();
    RunSkyNameEdit(window_);
    EXPECT_EQ(window_.log.size(), 2u);
}

// Once a fatal error's box shows, nothing reaches the workflow or the
// window's additions, and the window stays open; only the display follows
// the slider.
TEST(HeldOffCommands, ReachNothingButTheDisplay) {
    HoldOffCommands();
    // No answers are queued, so a load or save that got as far as its dialog would fail in Next as
    // well as show in the log.
    RecordingWindow window;
    RunLoadCommand(window);
    RunSaveCommand(window);
    EXPECT_FALSE(RunCloseCommand());
    window.slider = 3;
    UpdateFactorDisplay(window);
    EXPECT_TRUE(CommandsHeldOff());
    // Only the text changes: the \"moved 3\" line that normally follows it is missing.
    EXPECT_EQ(window.log, std::vector<std::string>{"factor 0.3"});
}

// What the frontend holds comes back with the reset each test starts from.
// The preview's sliders reach the save while the preview is open; its
// closing and a new load put the curve back to neutral.
TEST_F(DialogCommands, SaveAppliesThePreviewCurveOnlyWhileThePreviewIsOpen) {
    const FilePath map = MakeMap("canyon.bsp", "desert");
    Load(map, "canyon.bsp");
    window_.slider = 12;
    const auto save = [this](const std::string& name) {
        const FilePath out = scratch_ / name;
        window_.save_answers.push_back(ChosenMap{out.c_str(), name});
        RunSaveCommand(window_);
        return ReadFileBytes(out);
    };
    const auto core_save = [this](const LightingCurve& curve) {
        const FilePath out = scratch_ / "core.bsp";
        SaveAdjustedMap(
            12, "desert", [&] { return std::optional<std::string>(out.c_str()); }, curve);
        return ReadFileBytes(out);
    };
    const LightingCurve curve{16, 16};
    const Bytes neutral = core_save({});
    const Bytes curved = core_save(curve);
    ASSERT_NE(LumpOf(neutral, LUMP_LIGHTING), LumpOf(curved, LUMP_LIGHTING));

    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    RunPreviewCurveCommand(session, curve);
    EXPECT_EQ(session.Curve(), curve);
    EXPECT_EQ(SaveCurve(), curve);
    EXPECT_EQ(save("open.bsp"), curved);

    RunPreviewClosedCommand();
    EXPECT_TRUE(SaveCurve().IsNeutral());
    EXPECT_EQ(save("closed.bsp"), neutral);

    RunPreviewCurveCommand(session, curve);
    Load(map, "canyon.bsp");
    EXPECT_TRUE(SaveCurve().IsNeutral());

    // The preview's hue rule reaches the save the same way, and goes with
    // the window and with a load.
    window_.slider = 12;
    AdjustmentSettings hued;
    hued.slider_position = 12;
    hued.keep_hue = true;
    const FilePath core = scratch_ / "core_hue.bsp";
    SaveAdjustedMap(hued, "desert", [&] { return std::optional<std::string>(core.c_str()); });
    const PreviewLimit keep{STOCK_ENGINE_LIMIT, true};
    RunPreviewLimitCommand(session, keep);
    EXPECT_EQ(session.Limit(), keep);
    EXPECT_EQ(SaveLimit(), keep);
    EXPECT_EQ(save("hue.bsp"), ReadFileBytes(core));
    RunPreviewClosedCommand();
    EXPECT_EQ(SaveLimit(), PreviewLimit{});
    EXPECT_EQ(save("after_hue.bsp"), neutral);
    RunPreviewLimitCommand(session, keep);
    Load(map, "canyon.bsp");
    EXPECT_EQ(SaveLimit(), PreviewLimit{});

    // And the colour sliders' saturation and tint.
    window_.slider = 12;
    AdjustmentSettings coloured;
    coloured.slider_position = 12;
    coloured.colour = {60, {80, 90, 130}};
    const FilePath core_colour = scratch_ / "core_colour.bsp";
    SaveAdjustedMap(coloured, "desert", [&] { return std::optional<std::string>(core_colour.c_str()); });
    ASSERT_NE(LumpOf(ReadFileBytes(core_colour), LUMP_LIGHTING), LumpOf(neutral, LUMP_LIGHTING));
    RunPreviewColourCommand(session, coloured.colour);
    EXPECT_EQ(session.Colour(), coloured.colour);
    EXPECT_EQ(SaveColour(), coloured.colour);
    EXPECT_EQ(save("colour.bsp"), ReadFileBytes(core_colour));
    RunPreviewClosedCommand();
    EXPECT_TRUE(SaveColour().IsNeutral());
    EXPECT_EQ(save("after_colour.bsp"), neutral);
    RunPreviewColourCommand(session, coloured.colour);
    Load(map, "canyon.bsp");
    EXPECT_TRUE(SaveColour().IsNeutral());
}

// A click in the preview picks a part of the map; the picture names it and
// the save adjusts it alone, as the core does with the same selection (what
// --only-texture, --only-style and --only-model give), until Escape, the
// preview's closing or a new load.
TEST_F(DialogCommands, SaveAppliesThePreviewSelectionOnlyWhileItIsPicked) {
    const FilePath map = scratch_ / "room.bsp";
    fixtures::PartsOfARoom().Builder().WriteTo(map);
    Load(map, "room.bsp");
    window_.slider = 15;
    const auto save = [this](const std::string& name) {
        const FilePath out = scratch_ / name;
        window_.save_answers.push_back(ChosenMap{out.c_str(), name});
        RunSaveCommand(window_);
        return ReadFileBytes(out);
    };
    const auto core_save = [this](const FaceSelection& only) {
        const FilePath out = scratch_ / "core.bsp";
        AdjustmentSettings settings;
        settings.slider_position = 15;
        settings.only = only;
        SaveAdjustedMap(settings, window_.sky_field, [&] { return std::optional<std::string>(out.c_str()); });
        return ReadFileBytes(out);
    };
    const Bytes whole = core_save({});
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    PreviewSelection selection;

    struct PickedCase {
        std::int32_t face;
        PickKind kind;
        FaceSelection only;
        const char* status_end;
    };
    const PickedCase kCases[] = {
        {1, PickKind::kTexture, {{}, {"~LIGHT3A"}, {}, {}}, "; only texture ~LIGHT3A, 1 face"},
        {0, PickKind::kStyles, {{}, {}, {}, {0}}, "; only light style 0, 3 faces"},
        {2, PickKind::kBrushEntity, {{}, {}, {1}, {}}, "; only brush entity 1 (func_door), 1 face"},
    };
    for (const PickedCase& c : kCases) {
        SCOPED_TRACE(c.status_end);
        RunPreviewPickCommand(selection, session, c.face, c.kind);
        EXPECT_EQ(SaveSelection(), c.only);
        EXPECT_TRUE(session.HasSelection());
        const std::string status = session.StatusText();
        EXPECT_EQ(status.substr(status.size() - std::string(c.status_end).size()), c.status_end);
        const Bytes picked = save(std::to_string(&c - kCases) + "picked.bsp");
        EXPECT_EQ(picked, core_save(c.only));
        EXPECT_NE(LumpOf(picked, LUMP_LIGHTING), LumpOf(whole, LUMP_LIGHTING));
    }
    // A click on no face keeps what was picked.
    RunPreviewPickCommand(selection, session, -1, PickKind::kTexture);
    EXPECT_EQ(SaveSelection(), kCases[2].only);

    const auto cleared = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(SaveSelection().HoldsEveryFace());
        EXPECT_EQ(save(std::string(how) + ".bsp"), whole);
    };
    RunPreviewClearSelectionCommand(selection, session);
    EXPECT_FALSE(session.HasSelection());
    EXPECT_EQ(session.StatusText().find("; only"), std::string::npos);
    EXPECT_TRUE(selection.IsEmpty());
    cleared("Escape");
    RunPreviewPickCommand(selection, session, 0, PickKind::kTexture);
    RunPreviewClosedCommand();
    cleared("the preview closed");
    RunPreviewPickCommand(selection, session, 0, PickKind::kTexture);
    Load(map, "room.bsp");
    window_.slider = 15;
    cleared("a new load");
}

// The page goes on after a fatal error: whether a load broke off half way
// or a save failed with the map adjusted, the recovery leaves no map
// loaded, commands work again, and the next load and save are whole.
TEST_F(DialogCommands, RecoveryAfterAFatalErrorLeavesNoMapAndTheNextLoadWhole) {
    const FilePath good = MakeMap("canyon.bsp", "desert");
    const FilePath truncated = scratch_ / "short.bsp";
    const Bytes whole = ReadFileBytes(good);
    WriteFileBytes(truncated, Bytes(whole.begin(), whole.begin() + 200));
    Load(good, "canyon.bsp");
    window_.slider = 10;
    const FilePath reference = scratch_ / "reference.bsp";
    window_.save_answers.push_back(ChosenMap{reference.c_str(), "reference.bsp"});
    RunSaveCommand(window_);
    const std::vector<std::pair<std::string, std::function<void()>>> failures = {
        {"a truncated map", [&] { Load(truncated, "short.bsp"); }},
        {"a save into a missing folder",
         [&] {
             Load(good, "canyon.bsp");
             window_.slider = 20;
             window_.save_answers.push_back(
                 ChosenMap{FilePath(scratch_ / "gone" / "out.bsp").c_str(), "out.bsp"});
             RunSaveCommand(window_);
         }},
    };
    for (const auto& [what, fail] : failures) {
        SCOPED_TRACE(what);
        Load(good, "canyon.bsp");
        EXPECT_FALSE(FatalMessageOf(fail).empty());
        HoldOffCommands();
        RunFatalErrorRecovery();
        EXPECT_FALSE(IsMapLoaded());
        EXPECT_EQ(sky_text, "");
        window_.log.clear();
        RunSaveCommand(window_);
        EXPECT_EQ(window_.log, std::vector<std::string>{"message Error: You have to Load a BSP file first!"});

        Load(good, "canyon.bsp");
        EXPECT_EQ(LoadedWindowTitle(), "Lumivex - canyon.bsp");
        window_.slider = 10;
        const FilePath copy = scratch_ / "copy.bsp";
        // A new file each time, so no replace question comes between.
        std::filesystem::remove(copy);
        window_.save_answers.push_back(ChosenMap{copy.c_str(), "copy.bsp"});
        RunSaveCommand(window_);
        EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(reference));
    }
}

// Maps whose entity text the rules refuse: the question before anything could
// end the window, then Yes loads the map (its sky field open to edits only
// where the text is read, not kept) and No leaves nothing loaded.
struct RefusedLoadCase {
    const char* name;
    std::string text;
    const char* reason;
    const char* sky_shown;  // after a Yes
    bool sky_editable;      // after a Yes
};

TEST_F(DialogCommands, AMapRefusedForItsEntityTextIsLoadedOnlyAfterAYes) {
    const RefusedLoadCase cases[] = {
        {"braces on one line", BracesOnOneLineText(), "Line 4 is incomplete", "desert", true},
        {"a value running on", ValueRunningOnText(),
         "Entity 0, key \"skyname\"\": the key holds a double quote, which would end it early in the map", "",
         false},
        {"a lump of 150 KB", LongEntityText(), "CopyLump: entities lump longer than 131072 bytes", "desert",
         true},
    };
    const std::vector<std::string> reset_window = {
        "released",    "title Lumivex - BSP map brightness adjustment tool",
        "sky ",        "range 0..20",
        "position 10", "factor 1.0"};
    for (const RefusedLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePath path = scratch_ / "refused.bsp";
        SmallMap(c.text).WriteTo(path);
        const std::string question = std::string("question Lumivex - BSP map brightness adjustment tool: ") +
                                     "refused.bsp's entity text breaks the rules (" + c.reason +
                                     "). Load it anyway, read as the game reads it (kept as it is where even "
                                     "that fails)?";
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "Yes" : "No");
            // A map loaded before is gone whatever the answer.
            Load(MakeMap("canyon.bsp", "night"), "canyon.bsp");
            window_.log.clear();
            window_.sky_editable = !c.sky_editable;
            window_.yes_no_answers.push_back(yes);
            Load(path, "refused.bsp");
            if (!yes) {
                std::vector<std::string> expected = {"ask load", question};
                expected.insert(expected.end(), reset_window.begin(), reset_window.end());
                EXPECT_EQ(window_.log, expected);
                EXPECT_FALSE(IsMapLoaded());
                EXPECT_TRUE(window_.sky_editable);
                continue;
            }
            EXPECT_EQ(window_.log,
                      (std::vector<std::string>{"ask load", question, "title Lumivex - refused.bsp",
                                                std::string("sky ") + c.sky_shown, "range 0..20",
                                                "position 10", "factor 1.0", "loaded"}));
            EXPECT_TRUE(IsMapLoaded());
            EXPECT_EQ(window_.sky_editable, c.sky_editable);
        }
    }
}

// A kept text is saved byte for byte, whatever the field holds, with the
// lighting adjusted; a text read as the game reads it is saved edited, a
// lump longer than the rules allow as long as it needs.
TEST_F(DialogCommands, AMapLoadedAfterAYesIsSavedWithItsLightingAdjusted) {
    const Bytes lighting = {0, 100, 255};
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> written;  // nothing: the lump as loaded
    } cases[] = {
        {"braces on one line", BracesOnOneLineText(),
         "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"night\"\n}\n{\n\"classname\" \"light\"\n\"_light\" "
         "\"100\"\n}\n"},
        {"a value running on", ValueRunningOnText(), std::nullopt},
        {"a lump of 150 KB", LongEntityText(), LongEntityText("night", "100")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePath path = scratch_ / "refused.bsp";
        SmallMap(c.text).Lump(LUMP_LIGHTING, lighting).WriteTo(path);
        window_.yes_no_answers.push_back(true);
        Load(path, "refused.bsp");
        window_.sky_field = "night";
        window_.slider = 5;
        const FilePath out = scratch_ / "out.bsp";
        // out.bsp is there after the first case: Yes to replacing it.
        if (std::filesystem::exists(out)) {
            window_.yes_no_answers.push_back(true);
        }
        window_.save_answers.push_back(ChosenMap{out.c_str(), "out.bsp"});
        RunSaveCommand(window_);
        ASSERT_EQ(window_.log.back(), "message Wooo-Hooo!: BSP file was saved.");
        const Bytes saved = ReadFileBytes(out);
        EXPECT_EQ(LumpOf(saved, LUMP_LIGHTING), (Bytes{0, 50, 127}));
        EXPECT_EQ(LumpOf(saved, LUMP_ENTITIES),
                  c.written ? EntityLump(*c.written) : LumpOf(ReadFileBytes(path), LUMP_ENTITIES));
        // The map as loaded stays for the next save, over the first.
        window_.yes_no_answers.push_back(true);
        window_.save_answers.push_back(ChosenMap{out.c_str(), "out.bsp"});
        RunSaveCommand(window_);
        EXPECT_EQ(ReadFileBytes(out), saved);
    }
}

// As a dialog's sink: a guarded command gets the message back; anywhere
// else the test's own sink throws, as the process would end.
void GuardedDialogSink(const std::string& message) {
    ThrowInGuardedCommand(message);
    ThrowingFatalErrorSink(message);
}

// A dialog goes on after a map it cannot read: the window as at start, no
// map loaded, and a message that names the file before what is wrong with it.
TEST_F(DialogCommands, AFailedLoadLeavesTheWindowAsAtStartWithANamedMessage) {
    SetFatalErrorSink(&GuardedDialogSink);
    const FilePath good = MakeMap("canyon.bsp", "desert");
    const Bytes whole = ReadFileBytes(good);
    const std::string text = "this is a note, not a map\n";
    const struct {
        const char* name;
        Bytes bytes;
        const char* message_start;  // after "message Error: "
        const char* message_part;
    } cases[] = {
        {"short.bsp", Bytes(whole.begin(), whole.begin() + 200), "short.bsp is damaged or cut short: its ",
         " lump reaches past the end of the file"},
        {"empty.bsp", Bytes{}, "", "empty.bsp is too short to be a BSP file (0 bytes"},
        {"note.bsp", Bytes(text.begin(), text.end()), "", "note.bsp is "},
        {"old.bsp", SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Version(29).Build(), "",
         "old.bsp is version 29, not 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePath path = scratch_ / c.name;
        WriteFileBytes(path, c.bytes);
        Load(good, "canyon.bsp");
        window_.slider = 17;
        window_.log.clear();
        Load(path, c.name);
        ASSERT_EQ(window_.log.size(), 8U);
        EXPECT_EQ(
            std::vector<std::string>(window_.log.begin(), window_.log.begin() + 7),
            (std::vector<std::string>{"ask load", "released", "title " + std::string(MAIN_DIALOG_CAPTION),
                                      "sky ", "range 0..20", "position 10", "factor 1.0"}));
        const std::string message = window_.log.back();
        const std::string head = std::string("message Error: ") + c.message_start;
        EXPECT_EQ(message.substr(0, head.size()), head);
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_EQ(message.find("CopyLump"), std::string::npos) << message;
        EXPECT_FALSE(IsMapLoaded());
        EXPECT_FALSE(CommandsHeldOff());
    }
    // And the next load is whole.
    Load(good, "canyon.bsp");
    EXPECT_EQ(LoadedWindowTitle(), "Lumivex - canyon.bsp");
    EXPECT_EQ(window_.sky_field, "desert");
}

// A failed save keeps the map as loaded: the next save at the same settings
// is the copy a first save would have made.
TEST_F(DialogCommands, AFailedSaveKeepsTheMapLoadedAndUnchanged) {
    SetFatalErrorSink(&GuardedDialogSink);
    const FilePath good = MakeMap("canyon.bsp", "desert");
    Load(good, "canyon.bsp");
    window_.slider = 20;
    window_.sky_field = "night";
    const FilePath reference = scratch_ / "reference.bsp";
    window_.save_answers.push_back(ChosenMap{reference.c_str(), "reference.bsp"});
    RunSaveCommand(window_);

    const FilePath missing = scratch_ / "gone" / "out.bsp";
    window_.sky_field = "dusk";
    window_.log.clear();
    window_.save_answers.push_back(ChosenMap{missing.c_str(), "out.bsp"});
    RunSaveCommand(window_);
    ASSERT_EQ(window_.log.size(), 2U);
    EXPECT_EQ(window_.log[0], "ask save");
    EXPECT_EQ(window_.log[1].rfind("message Error: Error opening " + std::string(missing.c_str()) + ": ", 0),
              0U)
        << window_.log[1];
    EXPECT_TRUE(IsMapLoaded());
    EXPECT_EQ(sky_text, "night");
    EXPECT_FALSE(std::filesystem::exists(missing));

    window_.sky_field = "night";
    const FilePath copy = scratch_ / "copy.bsp";
    window_.save_answers.push_back(ChosenMap{copy.c_str(), "copy.bsp"});
    RunSaveCommand(window_);
    EXPECT_EQ(window_.log.back(), "message Wooo-Hooo!: BSP file was saved.");
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(reference));
}

TEST(LoadFailureText, NamesTheFileOnceAndInAMapMakersWords) {
    const ChosenMap chosen{"/maps/canyon.bsp", "canyon.bsp"};
    const struct {
        const char* core;
        const char* shown;
    } cases[] = {
        {"/maps/canyon.bsp is version 29, not 30", "/maps/canyon.bsp is version 29, not 30"},
        {"Error opening /maps/canyon.bsp: Permission denied",
         "Error opening /maps/canyon.bsp: Permission denied"},
        {"CopyLump: models lump reaches past the end of the file",
         "canyon.bsp is damaged or cut short: its models lump reaches past the end of the file"},
        {"ParseEntity: { not found", "canyon.bsp has damaged entity text: { not found"},
        {"Entity text too long", "canyon.bsp: Entity text too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.core);
        EXPECT_EQ(LoadFailureText(c.core, chosen), c.shown);
    }
}

TEST(FrontendState, IsBackToProgramStartAfterTheModuleReset) {
    PreviewSession session{PreviewScene{}};
    RunPreviewCurveCommand(session, {20, 8});
    RunPreviewLimitCommand(session, {FULL_RANGE_LIMIT, true});
    RunPreviewColourCommand(session, {0, {200, 0, 50}});
    PreviewSelection selection;
    RunPreviewPickCommand(selection, session, 0, PickKind::kTexture);
    HoldOffCommands();
    RememberDirectoryOf(kNativePathStyle == PathStyle::kWindows ? "C:\\maps\\canyon.bsp"
                                                                : "/maps/canyon.bsp");
    PrepareFileFilter();
    ResetAllModuleState(&ThrowingFatalErrorSink);
    EXPECT_FALSE(CommandsHeldOff());
    EXPECT_TRUE(SaveCurve().IsNeutral());
    EXPECT_EQ(SaveLimit(), (PreviewLimit{STOCK_ENGINE_LIMIT, false}));
    EXPECT_TRUE(SaveColour().IsNeutral());
    EXPECT_TRUE(SaveSelection().HoldsEveryFace());
    EXPECT_TRUE(RunCloseCommand());
    EXPECT_EQ(initial_directory, "");
    EXPECT_EQ(bsp_filter, "BSP Files (*.bsp)|*.bsp|");
}

TEST_F(DialogCommands, StartUpTakesTheProgramsFolderAndEmptiesTheLoadedMap) {
    Load(MakeMap("canyon.bsp", "desert"), "canyon.bsp");
    PrepareDialogStartup(kNativePathStyle == PathStyle::kWindows ? "C:\\Tools\\Lumivex\\lumivex.exe"
                                                                 : "/opt/Lumivex/lumivex");
    // The file name and the separator before it are dropped. In the Windows style the folder comes
    // back in lower case; in the other it keeps its case.
    EXPECT_EQ(initial_directory,
              kNativePathStyle == PathStyle::kWindows ? "c:\\tools\\lumivex" : "/opt/Lumivex");
    EXPECT_FALSE(IsMapLoaded());
    EXPECT_EQ(sky_text, "");
}

}  // namespace
}  // namespace lumivex::fixtures
