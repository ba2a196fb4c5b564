// The copied command line and the settings file the dialogs write: each
// argument quoted for sh and for cmd.exe, the escape form of exact bytes,
// the file's JSON, the dialog's settings as arguments and keys, and the
// line's output, which is never the map read.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/map_edit.h"
#include "fixtures.h"
#include "frontend/dialog_settings.h"
#include "frontend/file_choice.h"
#include "frontend/settings_text.h"
#include "frontend/shell_quoting.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

// Compares literal expected strings with what the frontend's text functions return. A dialog's
// settings take two paths: CommandArgumentsOf turns them into raw arguments, which CommandLineText
// then quotes and joins, while SettingsOf turns them into key and value pairs, which
// SettingsFileText writes as JSON. The quoting table feeds one parameterised suite, so a row added
// to it runs through both quoting functions and, outside Windows, through a real sh. The output
// tests work on global state: they set the save folder and the loaded map's path and title before
// asking CopiedLineOutput for a name.
struct QuoteCase {
    const char* name;
    std::string argument;
    // Within single quotes sh takes bytes literally, so only a single quote needs more: it closes
    // the quotes, adds \' and opens them again, which makes it's.bsp into 'it'\''s.bsp'. An empty
    // argument must still be written as '' or it would vanish from the line.
    const char* posix;
    // Two readers undo this form. cmd.exe drops the carets, and because the quotes carry carets
    // too it never enters its quoted mode, so & or | inside needs its own caret. The program's
    // argument parser then halves backslashes before a quote: a\"b is written ^"a\\\^"b^", reaches
    // the program as "a\\\"b" and is read as a\"b.
    const char* cmd;
};

// Literal answers: what a user would type to pass each argument unchanged.
const QuoteCase kQuoteCases[] = {
    {"plain", "e1m1.bsp", "e1m1.bsp", "e1m1.bsp"},
    {"empty", "", "''", "^\"^\""},
    {"posix path", "/maps/e1m1.bsp", "/maps/e1m1.bsp", "/maps/e1m1.bsp"},
    {"windows path", "C:\\maps\\e1m1.bsp", "'C:\\maps\\e1m1.bsp'", "C:\\maps\\e1m1.bsp"},
    {"space", "my maps/a b.bsp", "'my maps/a b.bsp'", "^\"my maps/a b.bsp^\""},
    {"folder ending in a backslash", "C:\\my maps\\", "'C:\\my maps\\'", "^\"C:\\my maps\\\\^\""},
    {"single quote", "it's.bsp", "'it'\\''s.bsp'", "^\"it's.bsp^\""},
    {"double quotes", "say \"hi\"", "'say \"hi\"'", "^\"say \\^\"hi\\^\"^\""},
    {"backslash before a quote", "a\\\"b", "'a\\\"b'", "^\"a\\\\\\^\"b^\""},
    {"dollar", "$HOME.bsp", "'$HOME.bsp'", "^\"$HOME.bsp^\""},
    {"percent", "100%", "100%", "^\"100^%^\""},
    {"variable", "%PATH%", "%PATH%", "^\"^%PATH^%^\""},
    {"caret", "a^b", "'a^b'", "^\"a^^b^\""},
    {"exclamation", "wow!", "'wow!'", "^\"wow^!^\""},
    {"ampersand and pipe", "a&b|c", "'a&b|c'", "^\"a^&b^|c^\""},
    {"brackets", "(x)<y>", "'(x)<y>'", "^\"^(x^)^<y^>^\""},
    {"backtick and star", "`ls` *", "'`ls` *'", "^\"`ls` *^\""},
    {"non-ASCII", "caf\xC3\xA9.bsp", "'caf\xC3\xA9.bsp'", "^\"caf\xC3\xA9.bsp^\""},
};

class Quoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, ForPosixShells) { EXPECT_EQ(QuotedForPosix(GetParam().argument), GetParam().posix); }

TEST_P(Quoting, ForCmd) { EXPECT_EQ(QuotedForCmd(GetParam().argument), GetParam().cmd); }

#ifndef _WIN32
// What sh itself makes of the quoted argument: the bytes given.
TEST_P(Quoting, ShGivesTheArgumentBack) {
    // The argument is data for '%s', not the format itself, so "100%" and backslashes print
    // unchanged and no line end is added. If quoting let an argument split, printf would repeat
    // the format and run the words together: "a b" would come back as "ab" and fail the
    // comparison.
    const std::string command = "printf '%s' " + QuotedForPosix(GetParam().argument);
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    // An int keeps EOF apart from a byte 0xFF; stored in a char first, the two could look alike
    // and end the loop early.
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        out += static_cast<char>(c);
    }
    // pclose waits for sh and returns its exit status, so a quoting that sh cannot parse fails
    // here as well as in the text.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, GetParam().argument);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, Quoting, testing::ValuesIn(kQuoteCases),
                         [](const testing::TestParamInfo<QuoteCase>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in a
                                 // parameter name, so "posix path" becomes posix_path. Names must
                                 // stay unique after this: two rows differing only in punctuation
                                 // would clash. The cast is needed because isalnum is undefined
                                 // for a negative char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(CommandLineText, JoinsQuotedArgumentsWithSpaces) {
    const std::vector<std::string> arguments = {"lumivex-cli", "--sky",   "night sky",
                                                "-o",          "a&b.bsp", "x.bsp"};
    // Only the arguments that need quotes get them. A bare & would end the command in both shells,
    // and the space in "night sky" would split the name in two.
    EXPECT_EQ(CommandLineText(arguments, Shell::kPosix), "lumivex-cli --sky 'night sky' -o 'a&b.bsp' x.bsp");
    EXPECT_EQ(CommandLineText(arguments, Shell::kCmd),
              "lumivex-cli --sky ^\"night sky^\" -o ^\"a^&b.bsp^\" x.bsp");
}

TEST(EscapedText, ReadsTheEscapesAndRefusesTheRest) {
    struct Case {
        const char* text;
        // An empty optional means the text was refused, which differs from an empty string: "" is
        // valid and gives no bytes.
        std::optional<std::string> bytes;
    };
    // Hex digits may be of either case, but the x must be small and exactly two digits must
    // follow. A doubled backslash is consumed first, so \\xe9 is a backslash and the three letters
    // xe9, not the byte 0xE9. \x00 is refused although it is well formed.
    const Case cases[] = {
        {"desert", "desert"},
        {"", ""},
        {"caf\\xe9", "caf\xE9"},
        {"\\xE9\\x80\\xff", "\xE9\x80\xFF"},
        {"a\\\\b", "a\\b"},
        {"\\\\xe9", "\\xe9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\\b", std::nullopt},
        {"a\\", std::nullopt},
        {"\\x", std::nullopt},
        {"\\xe", std::nullopt},
        {"\\xg0", std::nullopt},
        {"\\x0g", std::nullopt},
        {"\\x00", std::nullopt},
        {"\\X41", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BytesOfEscapedText(c.text), c.bytes);
    }
}

TEST(EscapedText, WritesThePlainestForm) {
    EXPECT_EQ(EscapedTextOfBytes("desert"), "desert");
    // Quotes stay bare here, since quoting for a shell or for JSON is a later step; only the
    // backslash and bytes outside printable ASCII change.
    EXPECT_EQ(EscapedTextOfBytes("caf\xE9 \\ \"x\""), "caf\\xe9 \\\\ \"x\"");
    EXPECT_EQ(EscapedTextOfBytes("\x01\x7F\x80\xFF"), "\\x01\\x7f\\x80\\xff");
}

TEST(EscapedText, EveryByteButNulRoundTrips) {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end. It starts at 1 since the reader refuses \x00.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(BytesOfEscapedText(EscapedTextOfBytes(bytes)), bytes);
}

TEST(EscapedText, PlainSkyTextIsPrintableAsciiWithoutBackslash) {
    EXPECT_TRUE(IsPlainSkyText("night sky 2"));
    EXPECT_TRUE(IsPlainSkyText(""));
    EXPECT_FALSE(IsPlainSkyText("caf\xE9"));
    // A backslash is printable but still not plain, because the escape form gives it a meaning of
    // its own.
    EXPECT_FALSE(IsPlainSkyText("a\\b"));
    EXPECT_FALSE(IsPlainSkyText("tab\there"));
}

TEST(SettingsFileText, WritesEachKindOfValue) {
    // A setting without a value becomes null and an empty list becomes [], so a reader of the file
    // can tell them apart.
    const std::vector<Setting> settings = {
        {"position", std::string("15")},
        {"brightness", {}},
        {"keep-hue", true},
        {"split", false},
        {"wad-dir", std::vector<std::string>{}},
        {"part", std::vector<std::string>{"a", "b"}},
    };
    EXPECT_EQ(
        SettingsFileText(settings),
        "{\n  \"position\": \"15\",\n  \"brightness\": null,\n  \"keep-hue\": true,\n  \"split\": false,\n"
        "  \"wad-dir\": [],\n  \"part\": [\n    \"a\",\n    \"b\"\n  ]\n}\n");
    EXPECT_EQ(SettingsFileText({}), "{}\n");
}

TEST(SettingsFileText, EscapesTextAndReplacesWhatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string text;
        const char* json;
    };
    // Invalid input costs one U+FFFD per byte, not one per broken sequence: the three surrogate
    // bytes ED A0 80 give three, and the cut-short E2 82 gives two. Valid sequences of two to four
    // bytes pass through unescaped.
    const Case cases[] = {
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls", std::string("\t\n\x01\x1F", 4), "\"\\t\\n\\u0001\\u001f\""},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99\""},
        {"Windows-1252 byte", "caf\xE9", "\"caf\xEF\xBF\xBD\""},
        {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"cut short", "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsFileText({{"sky", c.text}}), std::string("{\n  \"sky\": ") + c.json + "\n}\n");
    }
}

DialogSettings Changed() {
    DialogSettings settings;
    settings.adjustment.slider_position = 15;
    // The gamma is held in tenths, so 15 is written as 1.5, while the lift of 8 is written as it
    // stands. Values here must differ from the defaults, or the line would leave their arguments
    // out and the expected list would no longer match.
    settings.adjustment.curve = LightingCurve{15, 8};
    settings.adjustment.visible_limit = FULL_RANGE_LIMIT;
    settings.adjustment.keep_hue = true;
    settings.adjustment.colour = LightingColour{60, {80, 90, 130}};
    settings.sky = "night";
    settings.lenient = true;
    return settings;
}

// A pick holds one kind; the line takes each kind there is.
DialogSettings Picked() {
    DialogSettings settings;
    settings.adjustment.only.textures = {"~LIGHT3A"};
    // Zero is a real model number, and below a real style number, so a pick of 0 must reach the
    // line and not count as nothing picked.
    settings.adjustment.only.models = {0};
    settings.adjustment.only.styles = {0, 32};
    return settings;
}

TEST(DialogSettings, LineGivesOnlyWhatTheCommandLineWouldNotLeaveSo) {
    struct Case {
        const char* name;
        DialogSettings settings;
        std::vector<std::string> arguments;
    };
    DialogSettings non_ascii_sky;
    non_ascii_sky.sky = "caf\xE9\\";
    DialogSettings removed_sky;
    // An empty sky is not an unset one: unset leaves --sky out of the line, while "" passes an
    // empty argument that removes the sky.
    removed_sky.sky = "";
    DialogSettings tint_only;
    tint_only.adjustment.colour.tint = {100, 100, 50};
    const Case cases[] = {
        {"as the command line leaves them", DialogSettings{}, {"lumivex-cli", "-o", "out.bsp", "in.bsp"}},
        {"every setting changed",
         Changed(),
         {"lumivex-cli",     "--position", "15",         "--gamma",      "1.5",     "--lift", "8",
          "--visible-limit", "255",        "--keep-hue", "--saturation", "60",      "--tint", "80,90,130",
          "--sky",           "night",      "--lenient",  "-o",           "out.bsp", "in.bsp"}},
        {"a tint alone", tint_only, {"lumivex-cli", "--tint", "100,100,50", "-o", "out.bsp", "in.bsp"}},
        {"a sky outside ASCII as its bytes",
         non_ascii_sky,
         {"lumivex-cli", "--sky-bytes", "caf\\xe9\\\\", "-o", "out.bsp", "in.bsp"}},
        {"an empty sky removes it", removed_sky, {"lumivex-cli", "--sky", "", "-o", "out.bsp", "in.bsp"}},
        {"the preview's pick",
         Picked(),
         {"lumivex-cli", "--only-texture", "~LIGHT3A", "--only-model", "0", "--only-style", "0",
          "--only-style", "32", "-o", "out.bsp", "in.bsp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These are the arguments before any shell quoting, so an empty sky is an empty string
        // here, not ''. The call takes the input first, but the line puts it last, after -o and
        // the output.
        EXPECT_EQ(CommandArgumentsOf(c.settings, "in.bsp", "out.bsp"), c.arguments);
    }
    // What starts with '-' cannot be taken for an option.
    DialogSettings dash_sky;
    dash_sky.sky = "-night";
    // The sky is joined to its option with '=', while a file name gets "./" in front, which still
    // names the same file in the current folder.
    EXPECT_EQ(CommandArgumentsOf(dash_sky, "-in.bsp", "-out.bsp"),
              (std::vector<std::string>{"lumivex-cli", "--sky=-night", "-o", "./-out.bsp", "./-in.bsp"}));
}

TEST(DialogSettings, FileGivesEverySetting) {
    DialogSettings settings = Changed();
    settings.sky = "caf\xE9";
    // Unlike the line, the file also holds settings left at their defaults. A sky outside ASCII
    // leaves "sky" null and fills "sky-bytes", where the backslash is escaped twice over: byte
    // 0xE9 becomes \xe9, and JSON writes that as \\xe9.
    EXPECT_EQ(SettingsFileText(SettingsOf(settings)),
              "{\n  \"position\": \"15\",\n  \"gamma\": \"1.5\",\n  \"lift\": \"8\",\n  \"visible-limit\": "
              "\"255\",\n"
              "  \"keep-hue\": true,\n  \"saturation\": \"60\",\n  \"tint\": \"80,90,130\",\n  \"sky\": "
              "null,\n  \"sky-bytes\": \"caf\\\\xe9\",\n  \"lenient\": true,\n  \"only-texture\": [],\n"
              "  \"only-model\": [],\n  \"only-style\": []\n}\n");
    EXPECT_EQ(SettingsFileText(SettingsOf(DialogSettings{})),
              "{\n  \"position\": \"10\",\n  \"gamma\": \"1.0\",\n  \"lift\": \"0\",\n  \"visible-limit\": "
              "\"188\",\n"
              "  \"keep-hue\": false,\n  \"saturation\": \"100\",\n  \"tint\": \"100,100,100\",\n  \"sky\": "
              "null,\n  \"sky-bytes\": null,\n  \"lenient\": false,\n  \"only-texture\": [],\n"
              "  \"only-model\": [],\n  \"only-style\": []\n}\n");
    // The preview's pick, which a save with the file then takes.
    DialogSettings picked;
    picked.adjustment.only.styles = {0, 32};
    // The searched text runs to the closing brace, so it also pins "only-style" as the last key
    // and its numbers as JSON strings.
    EXPECT_NE(
        SettingsFileText(SettingsOf(picked)).find("  \"only-style\": [\n    \"0\",\n    \"32\"\n  ]\n}\n"),
        std::string::npos);
}

TEST(CopiedLineOutput, AdjustedMapNameTakesOffOnlyTheBspExtension) {
    // The extension is matched in any letter case and replaced by a small .bsp. Only the last one
    // goes, so v1.2.bsp keeps its v1.2, another extension such as .map stays, and a bare .bsp is
    // kept whole, as removing it would leave no name.
    const struct {
        const char* title;
        const char* adjusted;
    } cases[] = {
        {"canyon.bsp", "canyon_adjusted.bsp"},   {"CANYON.BSP", "CANYON_adjusted.bsp"},
        {"map one.Bsp", "map one_adjusted.bsp"}, {"v1.2.bsp", "v1.2_adjusted.bsp"},
        {"canyon", "canyon_adjusted.bsp"},       {"canyon.map", "canyon.map_adjusted.bsp"},
        {".bsp", ".bsp_adjusted.bsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(AdjustedMapName(c.title), c.adjusted);
    }
}

// The save dialog's folder and the loaded map as a load leaves them.
void Loaded(const std::string& folder, const FilePath& map) {
    // These globals outlive the call, so each expectation on CopiedLineOutput needs its own call
    // of this function first.
    initial_directory = folder;
    loaded_path = map.c_str();
    loaded_title = FilePath(map.filename()).c_str();
}

// Right after a load the save dialog proposes the map itself: the line
// writes NAME_adjusted.bsp beside it instead. Once the save dialog starts
// elsewhere, the map's name there is no longer the map.
TEST(CopiedLineOutput, IsNeverTheMapRead) {
    ScratchDir dir;
    const FilePath map = dir / "Canyon.bsp";
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").WriteTo(map);
    const FilePath other = dir / "other";
    std::filesystem::create_directory(other);
    const std::string folder = FilePath(dir.path()).c_str();

    Loaded(folder, map);
    EXPECT_EQ(CopiedLineOutput(), std::string((dir / "Canyon_adjusted.bsp").c_str()));
    Loaded(std::string(other.c_str()), map);
    EXPECT_EQ(CopiedLineOutput(), std::string(FilePath(other / "Canyon.bsp").c_str()));
    // The same name in the folder's own spelling: "dir/./Canyon.bsp".
    Loaded(std::string((dir / ".").c_str()), map);
    // The "." stays in the result: the folder is recognised as the map's own, but the line keeps
    // the spelling the dialog was given.
    EXPECT_EQ(CopiedLineOutput(), std::string(FilePath(dir / "." / "Canyon_adjusted.bsp").c_str()));
}

// The name as the system compares names: letter case folded on Windows
// only, and either slash there; another name of the map's file by its
// identity, here a hard link.
TEST(CopiedLineOutput, NamesTheMapAsTheSystemComparesNames) {
    // Passing the path style lets the Windows rules be checked on any host, with names that need
    // not exist there.
    EXPECT_TRUE(NamesTheMap("c:\\maps\\canyon.bsp", "C:\\Maps\\Canyon.BSP", PathStyle::kWindows));
    EXPECT_TRUE(NamesTheMap("c:/maps/canyon.bsp", "C:\\Maps\\Canyon.BSP", PathStyle::kWindows));
    EXPECT_FALSE(NamesTheMap("/maps/canyon.bsp", "/maps/Canyon.bsp", PathStyle::kPosix));
    EXPECT_FALSE(NamesTheMap("/maps/canyon_adjusted.bsp", "/maps/canyon.bsp", PathStyle::kWindows));

    ScratchDir dir;
    const FilePath map = dir / "canyon.bsp";
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").WriteTo(map);
    const FilePath linked = dir / "linked.bsp";
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a file system without hard
    // links skips the rest of the test and does not fail it.
    std::filesystem::create_hard_link(map, linked, error);
    if (error) {
        GTEST_SKIP() << "no hard link here: " << error.message();
    }
    // The two names differ in their letters, so only the shared file can make them equal. A name
    // with no file behind it has no identity to compare, and the answer is then false, not an
    // error.
    EXPECT_TRUE(NamesTheMap(linked.c_str(), map.c_str()));
    EXPECT_FALSE(NamesTheMap((dir / "absent.bsp").c_str(), map.c_str()));
}

}  // namespace
}  // namespace lumivex::fixtures
