// --settings and --print-settings in process: which value wins between a
// file and the command line, and every way a file is refused before any
// map is read. No process is started, so these run on Windows too.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frontend/dialog_settings.h"
#include "in_process_run.h"
#include "test_support.h"

namespace lumivex::cli {
namespace {

using fixtures::ScratchDir;
using nlohmann::json;

// Every setting as the command line leaves it, written out by hand.
const json kDefaults = {
    {"position", "10"},
    {"brightness", nullptr},
    {"gamma", "1.0"},
    {"lift", "0"},
    {"auto-factor", nullptr},
    {"sky", nullptr},
    {"sky-bytes", nullptr},
    {"jobs", nullptr},
    {"view", "start"},
    {"size", "1024x768"},
    {"split", false},
    {"show-clipping", false},
    {"wad-dir", json::array()},
    {"lenient", false},
    {"visible-limit", "188"},
    {"keep-hue", false},
    {"only-box", json::array()},
    {"only-texture", json::array()},
    {"only-model", json::array()},
    {"only-style", json::array()},
    {"part", json::array()},
};

// GoogleTest builds a new fixture object for each TEST_F, so no settings file carries over through
// these members. Within one test the same path is rewritten case by case, and a case sees only the
// text written last.
class Settings : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this path is
    // built from it. It is also kept as a member because Printed passes its c_str() on, and that
    // pointer has to outlive the run.
    std::string file = (dir / "settings.json").string();

    void WriteSettings(const std::string& text) const {
        // Binary mode keeps the text byte for byte on Windows too. Opening truncates what the
        // previous case wrote, and the stream closes on return, so the program run next finds the
        // complete text.
        std::ofstream out(std::filesystem::path(file), std::ios::binary);
        out << text;
    }

    // --print-settings with the file written first, its output read back.
    json Printed(const std::string& text, std::vector<const char*> arguments) {
        WriteSettings(text);
        arguments.insert(arguments.begin(), {"--print-settings", "--settings", file.c_str()});
        const InProcessRun run = RunInProcess(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // With exceptions turned off, output that is not JSON gives a discarded value, so the
        // caller's comparison fails instead of the test ending in a parse exception.
        return json::parse(run.out, nullptr, false);
    }
};

// Replaces top-level keys whole: an array in changes takes the place of the default array, and a
// null is stored as a value. merge_patch would drop a key whose change is null, and the printed
// settings do hold such keys.
json DefaultsWith(const json& changes) {
    json expected = kDefaults;
    expected.update(changes);
    return expected;
}

TEST_F(Settings, PrintedWithoutAFileAreTheDefaults) {
    const InProcessRun run = RunInProcess({"--print-settings"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), kDefaults);
}

TEST_F(Settings, TheCommandLineOverridesTheFilesKeyAndItsWholeGroup) {
    const std::string wads = (dir / "wads").string();
    const std::string more = (dir / "more").string();
    // Both folders have to exist, since --wad-dir refuses a path that is not an existing folder.
    std::filesystem::create_directory(std::filesystem::path(wads));
    std::filesystem::create_directory(std::filesystem::path(more));
    // dump() quotes the folder's path and escapes it for JSON, which matters for the backslashes
    // of a Windows path.
    const std::string file_text = R"({"brightness": 1.5, "gamma": "1.2", "lift": 4, "sky": "night",
        "split": true, "size": "256x128", "wad-dir": [)" +
                                  json(wads).dump() + "]}";
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        json changes;
    };
    // The file alone already moves one default: position, brightness and auto-factor exclude each
    // other, so its brightness turns position from "10" to null. The number 1.5 is expected back
    // as the text "1.5".
    const json from_file = {{"brightness", "1.5"}, {"gamma", "1.2"},   {"lift", "4"},
                            {"sky", "night"},      {"split", true},    {"size", "256x128"},
                            {"position", nullptr}, {"wad-dir", {wads}}};
    const std::vector<Case> cases = {
        {"the file alone", {}, from_file},
        {"-p takes the group from -b", {"-p", "7"}, {{"position", "7"}, {"brightness", nullptr}}},
        {"--auto-factor takes the group from -b",
         {"--auto-factor", "0.5"},
         {{"auto-factor", "0.5"}, {"brightness", nullptr}, {"position", nullptr}}},
        {"-b replaces the file's -b", {"-b", "0.7"}, {{"brightness", "0.7"}}},
        {"a curve option only its own key", {"--gamma", "2.0"}, {{"gamma", "2.0"}, {"lift", "4"}}},
        {"an empty sky name", {"-s", ""}, {{"sky", ""}}},
        {"a repeatable option replaces the list",
         {"--render", "p.png", "--wad-dir", more.c_str()},
         {{"wad-dir", {more}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Expectations are layered like the sources: defaults, then file, then command line. For
        // -p 7, position goes from "10" to null to "7", and brightness from null to "1.5" and back
        // to null.
        json expected = DefaultsWith(from_file);
        expected.update(c.changes);
        EXPECT_EQ(Printed(file_text, c.arguments), expected);
    }
}

TEST_F(Settings, NumbersNullsAndFlagsReadAsTheCommandLineWouldSpellThem) {
    struct Case {
        const char* file_text;
        json changes;
    };
    // A key whose value equals the default is left out of changes, as lift 0 is in the gamma case.
    // A null counts as not given: brightness null leaves position at "10", while brightness 2
    // clears it.
    const Case cases[] = {
        {R"({"position": 7})", {{"position", "7"}}},
        {R"({"brightness": 0.7})", {{"brightness", "0.7"}, {"position", nullptr}}},
        {R"({"brightness": 2})", {{"brightness", "2"}, {"position", nullptr}}},
        {R"({"gamma": 1.5, "lift": 0})", {{"gamma", "1.5"}}},
        {R"({"brightness": null, "sky": null, "gamma": null})", json::object()},
        {R"({"split": false, "show-clipping": true})", {{"show-clipping", true}}},
        {R"({"auto-factor": "0.25", "jobs": 3})",
         {{"auto-factor", "0.25"}, {"jobs", "3"}, {"position", nullptr}}},
        {R"({})", json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_text);
        EXPECT_EQ(Printed(c.file_text, {}), DefaultsWith(c.changes));
    }
}

TEST_F(Settings, PrintedSettingsReadBackAsTheSame) {
    const InProcessRun first = RunInProcess(
        {"--print-settings", "-b", "1.3", "--gamma", "1.4", "-s", "night", "--render", "p.png", "--split"});
    // Stops the test here on failure, because the output becomes the settings file of the second
    // run.
    ASSERT_EQ(first.status, 0) << first.err;
    WriteSettings(first.out);
    const InProcessRun again = RunInProcess({"--print-settings", "--settings", file.c_str()});
    EXPECT_EQ(again.status, 0) << again.err;
    // Compares the raw text, so key order and layout must match as well as values. The first
    // output holds position as null beside brightness "1.3"; reading that null as a given value
    // would make the two clash.
    EXPECT_EQ(again.out, first.out);
}

// The dialogs' "Save settings…" file, read back by --settings: each of its
// keys is one of the command line's and keeps its value.
TEST_F(Settings, DialogsFileReadsBackAsItsSettings) {
    struct Case {
        const char* name;
        DialogSettings settings;
        json changes;
    };
    DialogSettings changed;
    // The curve's 22 is gamma in tenths, expected back as "2.2", while its 12 is the lift as it
    // stands. FULL_RANGE_LIMIT comes back as "255".
    changed.adjustment = AdjustmentSettings{17, LightingCurve{22, 12}, FULL_RANGE_LIMIT, true};
    changed.sky = "night";
    changed.lenient = true;
    DialogSettings escaped;
    // The lone byte E9 is not valid UTF-8, so a JSON string cannot carry it as it is. The name is
    // expected under sky-bytes with that byte spelled \xe9 and the backslash doubled, and sky
    // stays null.
    escaped.sky = "caf\xE9\\";
    const Case cases[] = {
        {"as at start", DialogSettings{}, json::object()},
        {"every setting changed",
         changed,
         {{"position", "17"},
          {"gamma", "2.2"},
          {"lift", "12"},
          {"visible-limit", "255"},
          {"keep-hue", true},
          {"sky", "night"},
          {"lenient", true}}},
        {"a sky outside ASCII", escaped, {{"sky-bytes", "caf\\xe9\\\\"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key the command line does not know would end the run with status 2, which Printed
        // reports before the values are compared.
        EXPECT_EQ(Printed(lumivex::SettingsFileText(SettingsOf(c.settings)), {}), DefaultsWith(c.changes));
    }
}

// The first line of the usage error, with the file's name where %s is.
TEST_F(Settings, RefusalsNameTheKeyAndReadNoMap) {
    struct Case {
        const char* file_text;
        const char* reason;
    };
    // Each reason follows directly on the quoted file name, so those about a key start with a
    // colon and those about the whole file with a space. Two settings of one group are refused
    // inside a file, although an option on the command line simply overrides the file's.
    const Case cases[] = {
        {R"({"gama": 1.5})", ": unknown key \"gama\""},
        {R"({"output": "x.bsp"})", ": unknown key \"output\""},
        {R"({"in-place": true})", ": unknown key \"in-place\""},
        {R"({"gamma": true})", ": \"gamma\" must be text or a number"},
        {R"({"sky": ["a"]})", ": \"sky\" must be text or a number"},
        {R"({"split": "yes"})", ": \"split\" must be true or false"},
        {R"({"wad-dir": "wads"})", ": \"wad-dir\" must be an array of text"},
        {R"({"wad-dir": [1]})", ": \"wad-dir\" must be an array of text"},
        {R"({"gamma": 3.5})",
         ": \"gamma\": --gamma must be 1.0 to 3.0 with at most one digit after the point, not '3.5'"},
        {R"({"position": 21})",
         ": \"position\": -p/--position must be a whole number from 0 to 20, not '21'"},
        {R"({"brightness": "1.05"})",
         ": \"brightness\": -b/--brightness must be 0.0 to 2.0 with at most one digit after the point, not "
         "'1.05'"},
        {R"({"view": "side"})", ": \"view\": --view must be start or top, not 'side'"},
        {R"({"wad-dir": ["/lumivex-missing"]})",
         ": \"wad-dir\": --wad-dir must name an existing folder, not '/lumivex-missing'"},
        {R"({"position": 7, "brightness": "0.7"})", ": \"position\" and \"brightness\" cannot both be given"},
        {R"({"brightness": "0.7", "auto-factor": 1})",
         ": \"brightness\" and \"auto-factor\" cannot both be given"},
        {R"([{"position": 7}])", " must hold one JSON object"},
        {R"({"position": 7)", " must hold one JSON object"},
        {"", " must hold one JSON object"},
    };
    const std::string out = (dir / "out.bsp").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_text);
        WriteSettings(c.file_text);
        // The map is missing: reading it would fail with 1, not 2.
        const InProcessRun run =
            RunInProcess({"--settings", file.c_str(), "-o", out.c_str(), "/lumivex-missing/in.bsp"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Only the first line is compared. If there is no line break, find gives npos and substr
        // returns the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: --settings '" + file + "'" + c.reason);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
    }
    // This path is never written, so opening it fails; --print-settings does not soften that to
    // printing the defaults.
    const std::string missing = (dir / "missing.json").string();
    const InProcessRun run = RunInProcess({"--settings", missing.c_str(), "--print-settings"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "lumivex-cli: --settings '" + missing + "' cannot be read");
}

}  // namespace
}  // namespace lumivex::cli
