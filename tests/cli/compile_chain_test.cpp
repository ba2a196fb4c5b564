// lumivex-cli as an editor's compile step: --in-place on one map and
// several, maps named without ".bsp", a settings file on a real save, and
// the TrenchBroom profile of docs/compile-chain.md run as the editor runs it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Used for the maps written as version 29, which a save must refuse.
const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n";
// Nine bytes, so three RGB samples, with values from 0 to 255 so that brightness, gamma and lift
// have dark, middle and full bytes to work on.
const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50};

// Most tests compare an in-place save or a settings file with what plain options write through -o.
// The reference copies go to reference_dir, so the checks that list the entries of dir never see
// them.
class CompileChain : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScratchDir reference_dir;

    // The sky name is put between the quotes unescaped, so it must not hold a double quote itself.
    static void WriteMap(const fs::path& path, const std::string& sky = "desert") {
        SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + sky + "\"\n}\n")
            .Lump(LUMP_LIGHTING, kLighting)
            .WriteTo(path);
    }

    // Binary mode keeps newlines as given. Opening the file drops its earlier content, which lets
    // the cases of a test reuse one settings path, and it is closed on return, before a child
    // reads it.
    static void WriteText(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // What -o writes from the map at path with these options.
    Bytes CopyOf(const fs::path& path, std::vector<std::string> options) {
        // The map at path is only read, but the copy reflects it as it is now. Callers that go on
        // to replace the map in place must therefore take their copy first.
        const fs::path copy = reference_dir / "reference.bsp";
        options.insert(options.end(), {"-o", copy.string(), path.string()});
        const ChildResult run = RunCli(options);
        EXPECT_EQ(run.status, 0) << run.err;
        Bytes bytes = ReadFileBytes(copy);
        // Removed so that each call starts without a file, and a save that wrote nothing cannot
        // pass off the bytes of the call before.
        fs::remove(copy);
        return bytes;
    }
};

// For each case the expected bytes come from -o with the same options. Then one --in-place run has
// to give those bytes, one line for each map and no other file.
TEST_F(CompileChain, InPlaceReplacesEachMapWithWhatOWouldWrite) {
    struct Case {
        const char* name;
        std::vector<std::string> maps;   // written, then named as given below
        std::vector<std::string> given;  // relative to dir
        // File names after any ".bsp" is added, in the order their lines are expected in the
        // output.
        std::vector<std::string> replaced;
        std::vector<std::string> options{};  // after --in-place
    };
    // The file "c" exists under the name given, so it is replaced as it stands and no "c.bsp"
    // appears beside it.
    const std::vector<Case> cases = {
        {"one map", {"a.bsp"}, {"a.bsp"}, {"a.bsp"}},
        {"one map named without .bsp", {"a.bsp"}, {"a"}, {"a.bsp"}},
        {"two maps side by side", {"a.bsp", "b.bsp"}, {"a.bsp", "b"}, {"a.bsp", "b.bsp"}},
        {"three maps two at a time",
         {"a.bsp", "b.bsp", "c.bsp"},
         {"a.bsp", "b.bsp", "c.bsp"},
         {"a.bsp", "b.bsp", "c.bsp"},
         {"--jobs", "2"}},
        {"one map with --jobs", {"a.bsp"}, {"a.bsp"}, {"a.bsp"}, {"--jobs", "3"}},
        {"a file without an extension", {"c"}, {"c"}, {"c"}},
        // UTF-8 here; wide in a Windows program's calls.
        {"a name outside ASCII without .bsp",
         {"h\u00e9\u0142\u00eb.bsp"},
         {"h\u00e9\u0142\u00eb"},
         {"h\u00e9\u0142\u00eb.bsp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since its entries are compared with c.maps and leftovers of
        // an earlier case would show up there.
        ScratchDir maps;
        std::map<std::string, Bytes> expected;
        for (const std::string& name : c.maps) {
            WriteMap(maps / name);
            // Must come before the run below, which overwrites the map this copy is made from.
            expected[name] = CopyOf(maps / name, {"-b", "1.5", "--gamma", "1.4"});
        }
        std::vector<std::string> args = {"-b", "1.5", "--gamma", "1.4", "--in-place"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const std::string& name : c.given) {
            args.push_back((maps / name).string());
        }
        const ChildResult run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string lines;
        for (const std::string& name : c.replaced) {
            // The line names the file replaced, so "b" is reported as "b.bsp". Lift was not given
            // and is reported as 0 beside the gamma.
            lines += "Wrote " + (maps / name).string() +
                     " (brightness 1.5, gamma 1.4, lift 0, sky name \"desert\")\n";
            EXPECT_EQ(ReadFileBytes(maps / name), expected[name]) << name;
        }
        // The lines follow the order of the command line, also when several jobs run at once.
        EXPECT_EQ(run.out, lines);
        // Catches a temporary file left behind as well as a new file made under the name without
        // ".bsp".
        EXPECT_EQ(maps.Entries(), c.maps);
    }
}

// Refused before anything is read: every map stays as it was.
TEST_F(CompileChain, InPlaceUsageErrorsLeaveEveryMapAlone) {
    const fs::path a = dir / "a.bsp";
    WriteMap(a);
    // A second name for the same file, which comparing path texts cannot reveal.
    fs::create_hard_link(a, dir / "hard.bsp");
    fs::create_directory(dir / "out");
    const Bytes before = ReadFileBytes(a);
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::string a_text = a.string();
    // The shared start of the three messages about one file named twice; each case adds the second
    // path.
    const std::string twice = "'" + a_text + "' and '";
    // The second path is reported as the file it leads to: "a" is given, but the message says
    // "a.bsp".
    const std::vector<Case> cases = {
        {{"--in-place", "-o", (dir / "x.bsp").string(), a_text}, "--output excludes --in-place"},
        {{"--in-place", "--out-dir", (dir / "out").string(), a_text}, "--out-dir excludes --in-place"},
        {{"--in-place", a_text, a_text},
         twice + a_text + "' are one file; --in-place would replace it twice"},
        {{"--in-place", a_text, (dir / "a").string()},
         twice + (dir / "a.bsp").string() + "' are one file; --in-place would replace it twice"},
        {{"--in-place", a_text, (dir / "hard.bsp").string()},
         twice + (dir / "hard.bsp").string() + "' are one file; --in-place would replace it twice"},
        {{"--in-place", "--info", a_text}, "--in-place excludes --info"},
        {{"--in-place", "--render", (dir / "p.png").string(), a_text}, "--in-place excludes --render"},
        {{"--jobs", "2", "-o", (dir / "x.bsp").string(), a_text}, "--jobs requires --out-dir or --in-place"},
        {{"--in-place", "--jobs", "0", a_text}, "--jobs must be a whole number from 1 to 64, not '0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ChildResult run = RunCli(c.args);
        // Status 2 stands for a refused command line; a save that was tried and failed gives 1, as
        // in the next test.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Only the first line of the error text is compared, so whatever follows it is free to
        // change. Without a newline, find gives npos and substr takes the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + c.reason);
        EXPECT_EQ(ReadFileBytes(a), before);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.bsp", "hard.bsp", "out"}));
    }
}

// A save that fails in place, alone or beside one that works, leaves the
// map as it was and no file beside it.
TEST_F(CompileChain, FailedInPlaceSaveLeavesTheMapUntouched) {
    const fs::path good = dir / "good.bsp";
    const fs::path bad = dir / "bad.bsp";
    WriteMap(good);
    // A save wants version 30, so this map is read and then refused, unlike the usage errors
    // above.
    SmallMap(kWorld).Version(29).WriteTo(bad);
    const Bytes bad_before = ReadFileBytes(bad);
    // Taken while good.bsp is still unchanged, as the second run below replaces it.
    const Bytes good_after = CopyOf(good, {"-p", "15"});
    // Named without ".bsp", yet the error has to name bad.bsp, the file that was opened.
    const ChildResult alone = RunCli({"-p", "15", "--in-place", (dir / "bad").string()});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "Error: " + bad.string() + " is version 29, not 30\n");
    // The failing map comes first, so this also shows that the one after it is still saved,
    // although the status of the whole run is 1.
    const ChildResult both = RunCli({"-p", "15", "--in-place", bad.string(), good.string()});
    EXPECT_EQ(both.status, 1);
    // With several maps each error is led by the path of its map; with one map, as above, it is
    // not.
    EXPECT_EQ(both.err, bad.string() + ": Error: " + bad.string() + " is version 29, not 30\n");
    EXPECT_EQ(ReadFileBytes(bad), bad_before);
    EXPECT_EQ(ReadFileBytes(good), good_after);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.bsp", "good.bsp"}));
}

// NAME.bsp is read only when NAME is no file; -o's rule stays its own.
TEST_F(CompileChain, MapNamedWithoutBspIsReadFromNameBsp) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> maps;  // file, sky name
        std::string given;
        std::string sky_read;  // empty: refused
    };
    // The suffix is added and does not replace an extension: "m.v2" leads to "m.v2.bsp", not
    // "m.bsp". A name already ending in ".BSP" gets no second suffix, so "m.BSP" is refused
    // although "m.BSP.bsp" is there.
    const std::vector<Case> cases = {
        {"only NAME.bsp", {{"m.bsp", "dusk"}}, "m", "dusk"},
        {"both: the name as given wins", {{"m.bsp", "dusk"}, {"m", "noon"}}, "m", "noon"},
        {"a dotted name", {{"m.v2.bsp", "dusk"}}, "m.v2", "dusk"},
        {"NAME.BSP is not NAME.bsp", {{"m.BSP.bsp", "dusk"}}, "m.BSP", ""},
        {"neither", {{"other.bsp", "dusk"}}, "m", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir maps;
        for (const auto& [file, sky] : c.maps) {
            // The maps of a case differ in their sky name alone, so the name in the output tells
            // which of them was read.
            WriteMap(maps / file, sky);
        }
        const std::string given = (maps / c.given).string();
        // Also given without ".bsp"; the expected line shows that -o adds it to the output name.
        const std::string out = (maps / "out").string();
        const ChildResult run = RunCli({"-o", out, given});
        if (c.sky_read.empty()) {
            EXPECT_EQ(run.status, 1);
            // The error has to name the path as the user typed it; its other words are left open.
            EXPECT_NE(run.err.find(given), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(out + ".bsp"));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote " + out + ".bsp (brightness 1.0, sky name \"" + c.sky_read + "\")\n");
    }
}

// --sky-bytes on the command line and in a settings file: the escapes
// give the bytes a dialog holds, whatever the command line's encoding.
TEST_F(CompileChain, SkyBytesWriteTheExactBytes) {
    const fs::path map = dir / "a.bsp";
    WriteMap(map);
    const fs::path out = dir / "out.bsp";
    const fs::path settings = dir / "settings.json";
    struct Case {
        std::vector<std::string> options;
        std::string settings_text;  // written and given with --settings when not empty
        std::string skyname;
    };
    const std::vector<Case> cases = {
        {{"--sky-bytes", "caf\\xe9"}, "", "caf\xE9"},
        {{"--sky-bytes", "\\x80\\xFF\\x01"}, "", "\x80\xFF\x01"},
        {{"--sky-bytes", "back\\\\slash"}, "", "back\\slash"},
        {{"--sky-bytes", "\xC3\xA9t\xC3\xA9"}, "", "\xC3\xA9t\xC3\xA9"},
        {{}, R"({"sky-bytes": "caf\\xe9"})", "caf\xE9"},
        {{"-s", "night"}, R"({"sky-bytes": "caf\\xe9"})", "night"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skyname);
        std::vector<std::string> args = c.options;
        // A settings file left by an earlier case does no harm, since --settings is passed only
        // when the case has text of its own.
        if (!c.settings_text.empty()) {
            WriteText(settings, c.settings_text);
            args.insert(args.end(), {"--settings", settings.string()});
        }
        args.insert(args.end(), {"-o", out.string(), map.string()});
        const ChildResult run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes entities = LumpOf(ReadFileBytes(out), LUMP_ENTITIES);
        const std::string text(entities.begin(), entities.end());
        // The closing quote and newline are part of the search, so a name with extra bytes at its
        // end does not match.
        EXPECT_NE(text.find("\"skyname\" \"" + c.skyname + "\"\n"), std::string::npos) << text;
    }
    // A batch's children take the same bytes, whatever they are.
    const fs::path b = dir / "b.bsp";
    WriteMap(b);
    // E9 80 at the end of a name is not valid UTF-8, so the bytes cannot get through to the
    // children if they are treated as UTF-8 text on the way. This run replaces both maps, so it
    // has to stay after the cases that read the first one.
    const ChildResult batch =
        RunCli({"--sky-bytes", "caf\\xe9\\x80", "--jobs", "2", "--in-place", map.string(), b.string()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    for (const fs::path& each : {map, b}) {
        const Bytes entities = LumpOf(ReadFileBytes(each), LUMP_ENTITIES);
        const std::string text(entities.begin(), entities.end());
        EXPECT_NE(text.find("\"skyname\" \"caf\xE9\x80\"\n"), std::string::npos) << text;
    }
}

TEST_F(CompileChain, SkyBytesRefusalsNameTheOption) {
    const fs::path map = dir / "a.bsp";
    WriteMap(map);
    const fs::path settings = dir / "settings.json";
    const std::string out = (dir / "out.bsp").string();
    // Errors from a settings file start with the option and the file's path, so the user can tell
    // them from errors on the command line.
    const std::string where = "--settings '" + settings.string() + "': ";
    struct Case {
        std::vector<std::string> options;
        std::string settings_text;
        std::string reason;
    };
    // The first three fail as escapes: an unknown letter, one hex digit instead of two, and the
    // zero byte. \x22 is a well-formed escape but decodes to a double quote, so it is refused for
    // what it gives, with another message. Two sky options in the same place exclude each other,
    // on the command line as in one file.
    const std::vector<Case> cases = {
        {{"--sky-bytes", "a\\q"},
         "",
         "--sky-bytes takes \\xHH (not \\x00) and \\\\ as its only escapes, not 'a\\q'"},
        {{"--sky-bytes", "caf\\xe"},
         "",
         "--sky-bytes takes \\xHH (not \\x00) and \\\\ as its only escapes, not 'caf\\xe'"},
        {{"--sky-bytes", "\\x00"},
         "",
         "--sky-bytes takes \\xHH (not \\x00) and \\\\ as its only escapes, not '\\x00'"},
        {{"--sky-bytes", "a\\x22b"},
         "",
         "--sky-bytes is refused: the sky name holds a double quote, which would end it early in the map"},
        {{"-s", "a", "--sky-bytes", "b"}, "", "--sky excludes --sky-bytes"},
        {{"--info", "--sky-bytes", "b"}, "", "--sky-bytes excludes --info"},
        {{},
         R"({"sky-bytes": "a\\q"})",
         where +
             "\"sky-bytes\": --sky-bytes takes \\xHH (not \\x00) and \\\\ as its only escapes, not 'a\\q'"},
        {{}, R"({"sky": "a", "sky-bytes": "b"})", where + "\"sky\" and \"sky-bytes\" cannot both be given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args = c.options;
        if (!c.settings_text.empty()) {
            WriteText(settings, c.settings_text);
            args.insert(args.end(), {"--settings", settings.string()});
        }
        // The --info case goes without -o, so that --sky-bytes is the option it is refused for.
        if (std::find(args.begin(), args.end(), "--info") == args.end()) {
            args.insert(args.end(), {"-o", out});
        }
        args.push_back(map.string());
        const ChildResult run = RunCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + c.reason);
        // No case may create this file, so it needs no removal between them.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Each case saves once with the settings file and the given options and once with plain options
// alone; the two files must be equal byte for byte.
TEST_F(CompileChain, SettingsFileSavesWhatItsOptionsWould) {
    const fs::path map = dir / "in.bsp";
    WriteMap(map);
    struct Case {
        std::string file_text;
        std::vector<std::string> given;
        std::vector<std::string> same_as;
    };
    // Numbers may be written as JSON numbers or as strings. In the second case -p on the command
    // line sets aside the file's brightness but keeps its sky. In the third, --gamma 1.0 overrides
    // the file's 2 and saves the same bytes as no gamma at all.
    const std::vector<Case> cases = {
        {R"({"brightness": 1.5, "gamma": "1.2", "lift": 4, "sky": "night"})",
         {},
         {"-b", "1.5", "--gamma", "1.2", "--lift", "4", "-s", "night"}},
        {R"({"brightness": 1.5, "sky": "night"})", {"-p", "7"}, {"-p", "7", "-s", "night"}},
        {R"({"position": 7, "gamma": 2})", {"--gamma", "1.0"}, {"-p", "7"}},
        // Settings a save takes no part of are left unused.
        {R"({"position": 12, "view": "top", "split": true, "jobs": 2, "wad-dir": []})", {}, {"-p", "12"}},
    };
    const fs::path settings = dir / "settings.json";
    const fs::path out = dir / "out.bsp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_text);
        WriteText(settings, c.file_text);
        std::vector<std::string> args = {"--settings", settings.string()};
        args.insert(args.end(), c.given.begin(), c.given.end());
        args.insert(args.end(), {"-o", out.string(), map.string()});
        const ChildResult run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The reference can be made after the run here, because -o leaves the source map
        // unchanged.
        EXPECT_EQ(ReadFileBytes(out), CopyOf(map, c.same_as));
    }
}

// The one ```json block of the page that holds a profile.
json ProfileInDocument() {
    // If the page cannot be opened the text stays empty, no block is found and the function
    // returns null, which its caller checks for.
    std::ifstream page(LUMIVEX_COMPILE_CHAIN_PAGE, std::ios::binary);
    std::stringstream text;
    text << page.rdbuf();
    const std::string doc = text.str();
    for (std::size_t start = doc.find("```json\n"); start != std::string::npos;
         start = doc.find("```json\n", start + 1)) {
        // The opening fence is 8 characters long: three ticks, "json" and the newline.
        const std::size_t body = start + 8;
        // The last argument turns exceptions off. A block that does not parse becomes a discarded
        // value, which is no object, and the search goes on to the next block.
        const json block = json::parse(doc.substr(body, doc.find("```", body) - body), nullptr, false);
        if (block.is_object() && block.contains("profiles")) {
            return block;
        }
    }
    return json();
}

// Works on its own copy of the text and leaves a placeholder without a variable as it stands, so a
// missing one shows up later as a wrong path or argument.
std::string Substituted(std::string text, const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) {
        const std::string placeholder = "${" + name + "}";
        // The search resumes behind the value just put in, so a value that holds its own
        // placeholder cannot keep the loop going forever.
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// Parameters split as a tool task's are: at spaces, a double-quoted run one
// argument, no shell.
std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Says that an argument has begun, which current alone cannot, as it is also empty for a pair
    // of quotes with nothing inside. For example, a "b c" "" gives three arguments: a, then b c,
    // then an empty one.
    bool any = false;
    for (const char c : parameters) {
        if (c == '"') {
            // The quotes are dropped and do not end an argument, so x"y z" is the single argument
            // xy z.
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // Skips the empty pieces that leading or repeated spaces would otherwise give.
            if (any) {
                arguments.push_back(current);
            }
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no space after it to end it, so it is added here.
    if (any) {
        arguments.push_back(current);
    }
    return arguments;
}

// The build's programs first on PATH while it lives, as an editor finds a
// tool named without a folder; the child is looked up with this process's.
class BuildOnPath {
  public:
    BuildOnPath() {
        const char* path = std::getenv("PATH");
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the variable is changed.
        old_ = path == nullptr ? "" : path;
        const std::string bin = BuiltProgram("lumivex-cli").parent_path().string();
        // The build's folder goes first, so its lumivex-cli is found before one installed
        // elsewhere on the system.
        setenv("PATH", (bin + ":" + old_).c_str(), 1);
    }
    ~BuildOnPath() { setenv("PATH", old_.c_str(), 1); }
    // Not copyable, since the end of a copy's life would put the old PATH back while the first
    // object is still in use.
    BuildOnPath(const BuildOnPath&) = delete;
    BuildOnPath& operator=(const BuildOnPath&) = delete;

  private:
    std::string old_;
};

TEST_F(CompileChain, TrenchBroomProfileOfTheDocsRunsAsWritten) {
    const json profiles = ProfileInDocument();
    // Stops here when the page has no profile, because the lookups with at below would throw on a
    // null value.
    ASSERT_TRUE(profiles.is_object()) << "no profile in " << LUMIVEX_COMPILE_CHAIN_PAGE;
    EXPECT_EQ(profiles.at("version"), 1);
    ASSERT_EQ(profiles.at("profiles").size(), 1u);
    const json& profile = profiles.at("profiles").at(0);
    const json& tasks = profile.at("tasks");

    // A map name with a space, as the editor fills it in.
    const fs::path map_dir = dir / "maps";
    fs::create_directory(map_dir);
    const fs::path map = map_dir / "dusty hall.bsp";
    WriteMap(map);
    // The values here and the options of the reference copy in the next statement must stay the
    // same, as the profile's task is expected to pick them up from this file.
    WriteText(map_dir / "lumivex.json", R"({"brightness": 1.5, "lift": 8})");
    const Bytes expected = CopyOf(map, {"-b", "1.5", "--lift", "8"});
    std::map<std::string, std::string> variables = {
        {"MAP_BASE_NAME", "dusty hall"},
        {"MAP_DIR_PATH", map_dir.string()},
        {"GAME_DIR_PATH", (dir / "Half-Life").string()},
        {"MODS[-1]", "valve"},
    };
    // Added after the others because the profile's workdir is itself text with placeholders,
    // filled in from them.
    variables["WORK_DIR_PATH"] = Substituted(profile.at("workdir").get<std::string>(), variables);

    int lumivex_tasks = 0;
    // Stays set once a tool with "hlrad" in its name has been passed, so the order of the tasks in
    // the profile decides the check below.
    bool after_light = false;
    for (const json& task : tasks) {
        if (task.at("type") != "tool") {
            continue;
        }
        const std::string tool = task.at("tool").get<std::string>();
        if (tool.find("hlrad") != std::string::npos) {
            after_light = true;
        }
        if (tool != "lumivex-cli") {
            continue;
        }
        ++lumivex_tasks;
        EXPECT_TRUE(after_light) << "the light compiler's task comes first";
        EXPECT_EQ(task.at("enabled"), true);
        EXPECT_EQ(task.at("treatNonZeroResultCodeAsError"), true);
        std::vector<std::string> argv = {tool};
        const std::vector<std::string> parameters =
            SplitParameters(Substituted(task.at("parameters").get<std::string>(), variables));
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        // Must exist before the child is started by its bare name, and lasts to the end of this
        // pass, so it serves both runs.
        const BuildOnPath on_path;
        ChildOptions options;
        // The child starts in the work folder, so relative names in the task's parameters are
        // resolved as they would be in the editor.
        options.folder = variables["WORK_DIR_PATH"];
        const ChildResult run = RunChild(argv, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(map), expected);
        EXPECT_EQ(fs::path(variables["WORK_DIR_PATH"]), map_dir);

        // A map the step cannot adjust stops the chain and stays as it was.
        SmallMap(kWorld).Version(29).WriteTo(map);
        const Bytes refused = ReadFileBytes(map);
        EXPECT_NE(RunChild(argv, options).status, 0);
        EXPECT_EQ(ReadFileBytes(map), refused);
    }
    // Without this count the test would pass when no task matched, as none of the checks in the
    // loop would have run.
    EXPECT_EQ(lumivex_tasks, 1);
    EXPECT_EQ(fs::path(map_dir).filename(), "maps");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(map_dir)) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison. Only the map and its settings may be left, even after the refused run.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dusty hall.bsp", "lumivex.json"}));
}

}  // namespace
}  // namespace lumivex::fixtures
