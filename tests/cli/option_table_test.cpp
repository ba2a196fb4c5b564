// The table of lumivex-cli's options against what is made from it and what
// is written by hand: --help, the usage lines, the conflicts CLI11 enforces
// and the manual page name the table's options, and nothing else.
#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/option_table.h"
#include "in_process_run.h"
#include "test_support.h"

namespace lumivex::cli {
namespace {

bool IsPositional(const OptionRow& row) { return row.form == ValueForm::kPositional; }

std::set<std::string> EveryOptionName() {
    std::set<std::string> names;
    for (const OptionRow& row : OptionTable()) {
        if (!IsPositional(row)) {
            const std::vector<std::string> row_names = NamesOf(row);
            names.insert(row_names.begin(), row_names.end());
        }
    }
    return names;
}

// The lines between a usage error's reason and its pointer to --help.
std::string UsageLinesOf(const std::string& err) {
    const std::size_t start = err.find('\n') + 1;
    const std::size_t end = err.find("Run 'lumivex-cli --help'");
    return end == std::string::npos ? std::string() : err.substr(start, end - start);
}

std::set<std::string> OptionsNamedIn(const std::string& text) {
    static const std::regex option("(^|[ \\[|])(--?[a-z][a-z-]*)");
    std::set<std::string> names;
    for (std::sregex_iterator m(text.begin(), text.end(), option), end; m != end; ++m) {
        names.insert((*m)[2]);
    }
    return names;
}

TEST(OptionTable, HelpAndManualPageListEveryOptionOfTheTableAndNoOther) {
    const InProcessRun help = RunInProcess({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::set<std::string> in_table = EveryOptionName();
    // Not a copy of the table: the names a user types, written out.
    EXPECT_EQ(in_table.size(), 38u);
    EXPECT_TRUE(in_table.count("--import-lightmaps") == 1 && in_table.count("-h") == 1);
    EXPECT_TRUE(in_table.count("--in-place") == 1 && in_table.count("--print-settings") == 1);
    const fixtures::CommandLineNames in_help = fixtures::NamesInHelp(help.out);
    EXPECT_EQ(in_help.options, in_table);
    EXPECT_EQ(in_help.arguments, std::set<std::string>{"MAP"});
    EXPECT_EQ(fixtures::NamesInManualPage(LUMIVEX_MANUAL_PAGE).options, in_table);
}

// The usage lines name each option a command takes by its first name;
// --help and --version, which end the run, stand in no line.
TEST(OptionTable, UsageLinesNameEveryOptionACommandTakesAndNoOther) {
    const InProcessRun refused = RunInProcess({});
    ASSERT_EQ(refused.status, 2);
    const std::string usage = UsageLinesOf(refused.err);
    ASSERT_FALSE(usage.empty()) << refused.err;
    std::set<std::string> taken;
    for (const OptionRow& row : OptionTable()) {
        if (row.commands != 0 && !IsPositional(row)) {
            taken.insert(FirstName(row));
        }
    }
    EXPECT_EQ(OptionsNamedIn(usage), taken);
    EXPECT_EQ(taken.count("--help") + taken.count("-h") + taken.count("--version"), 0u);
    // --help opens with the same lines.
    const InProcessRun help = RunInProcess({"--help"});
    EXPECT_NE(help.out.find("\n" + usage + "\n"), std::string::npos) << help.out;
}

// A line shows only what its command takes, and every command has a line.
TEST(OptionTable, EachUsageLineShowsOnlyOptionsItsCommandTakes) {
    std::set<CommandKind> with_line;
    for (const UsageForm& form : UsageForms()) {
        with_line.insert(form.command);
        for (const UsagePiece& piece : form.pieces) {
            for (const OptionRow& row : OptionTable()) {
                if ((piece.options & OptionBit(row.id)) != 0) {
                    SCOPED_TRACE(row.names);
                    EXPECT_NE(row.commands & CommandBit(form.command), 0);
                }
            }
        }
    }
    EXPECT_EQ(with_line.size(), 7u);
}

// An option and its value as a test writes it; the map comes after.
const std::map<OptionId, std::vector<const char*>> kSampleArguments = {
    {OptionId::kOutput, {"-o", "o.bsp"}},
    {OptionId::kPosition, {"-p", "7"}},
    {OptionId::kBrightness, {"-b", "0.7"}},
    {OptionId::kGamma, {"--gamma", "1.5"}},
    {OptionId::kLift, {"--lift", "4"}},
    {OptionId::kAutoFactor, {"--auto-factor", "1"}},
    {OptionId::kVisibleLimit, {"--visible-limit", "200"}},
    {OptionId::kKeepHue, {"--keep-hue"}},
    {OptionId::kSky, {"-s", "night"}},
    {OptionId::kSkyBytes, {"--sky-bytes", "night"}},
    {OptionId::kOnlyBox, {"--only-box", "0,0,0,64,64,64"}},
    {OptionId::kOnlyTexture, {"--only-texture", "~LIGHT*"}},
    {OptionId::kOnlyModel, {"--only-model", "1"}},
    {OptionId::kOnlyStyle, {"--only-style", "32"}},
    {OptionId::kPart, {"--part", "model=1:brightness=0.8"}},
    {OptionId::kOutDir, {"--out-dir", "out"}},
    {OptionId::kInPlace, {"--in-place"}},
    {OptionId::kJobs, {"--jobs", "2"}},
    {OptionId::kInfo, {"--info"}},
    {OptionId::kJson, {"--json"}},
    {OptionId::kRender, {"--render", "p.png"}},
    {OptionId::kView, {"--view", "top"}},
    {OptionId::kSize, {"--size", "64x48"}},
    {OptionId::kShowClipping, {"--show-clipping"}},
    {OptionId::kSplit, {"--split"}},
    {OptionId::kWadDir, {"--wad-dir", "wads"}},
    {OptionId::kExportLightmaps, {"--export-lightmaps", "e.png"}},
    {OptionId::kImportLightmaps, {"--import-lightmaps", "i.png"}},
    {OptionId::kLenient, {"--lenient"}},
};

InProcessRun RunWith(std::initializer_list<OptionId> options) {
    std::vector<const char*> arguments;
    for (const OptionId id : options) {
        const std::vector<const char*>& sample = kSampleArguments.at(id);
        arguments.insert(arguments.end(), sample.begin(), sample.end());
    }
    arguments.push_back("/lumivex-missing/in.bsp");
    return RunInProcess(arguments);
}

// Every pair the table excludes and every option it needs is refused by
// CLI11 before any map is opened, whichever of the pair comes first.
TEST(OptionTable, EveryConflictOfTheTableIsRefused) {
    const std::regex refusal("^lumivex-cli: --?[a-z-]+ (excludes|requires) --?[a-z-]+\n");
    int pairs = 0;
    for (const OptionRow& row : OptionTable()) {
        for (const OptionRow& other : OptionTable()) {
            SCOPED_TRACE(std::string(row.names) + " and " + other.names);
            if ((row.excludes & OptionBit(other.id)) != 0) {
                ++pairs;
                for (const InProcessRun& run : {RunWith({row.id, other.id}), RunWith({other.id, row.id})}) {
                    EXPECT_EQ(run.status, 2);
                    EXPECT_TRUE(std::regex_search(run.err, refusal)) << run.err;
                }
            }
            if ((row.needs & OptionBit(other.id)) != 0) {
                ++pairs;
                const InProcessRun run = RunWith({row.id});
                EXPECT_EQ(run.status, 2);
                EXPECT_NE(run.err.find(" requires " + NamesOf(other).back() + "\n"), std::string::npos)
                    << run.err;
            }
        }
    }
    // 58 pairs that exclude each other (16 of them a selection or a part with
    // --info, --render or a lightmaps picture) and 7 options that need another.
    EXPECT_EQ(pairs, 65);
}

}  // namespace
}  // namespace lumivex::cli
