// lumivex-cli --lenient run as a program, on small maps whose entity text the
// rules refuse: each is refused as before without the option, and with it
// saved, its text read as the game reads it or kept byte for byte.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ChildResult;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::RunCli;
using fixtures::ScratchDir;
using fixtures::SmallMap;

const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50};
// kLighting at factor 0.5, each product truncated.
const Bytes kHalfLighting = {0, 127, 50, 120, 5, 0, 64, 127, 25};

// The first of them read as the game reads it and written at factor 0.5.
const std::string kBracesOnOneLineHalved =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n{\n\"classname\" \"light\"\n\"_light\" "
    "\"100\"\n}\n";

struct LenientCase {
    const char* name;
    std::string text;
    std::string strict_error;        // what the run without --lenient says on standard error
    std::string wrote_after_factor;  // what the "Wrote" line says after "brightness 0.5, "
    bool kept;                       // the entity lump written as it was read
    std::string written_text;        // else the text written, without its NUL
};

const std::string kKeptNote = "entity text kept as it is: sky name and lights unchanged";

std::vector<LenientCase> Cases() {
    return {
        {"BracesOnOneLine", fixtures::BracesOnOneLineText(), "Error: Line 4 is incomplete\n",
         "sky name \"desert\", entity text read as the game reads it", false, kBracesOnOneLineHalved},
        {"ValueRunsOn", fixtures::ValueRunningOnText(),
         "Error: Entity 0, key \"skyname\"\": the key holds a double quote, which would end it early in the "
         "map\n",
         kKeptNote, true, ""},
        {"LumpOf150KB", fixtures::LongEntityText(),
         "Error: CopyLump: entities lump longer than 131072 bytes\n",
         "sky name \"desert\", entity text read as the game reads it", false,
         fixtures::LongEntityText("desert", "100")},
    };
}

std::string FileText(const std::filesystem::path& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class LenientRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();

    void WriteMap(const std::string& text) { SmallMap(text).Lump(LUMP_LIGHTING, kLighting).WriteTo(in); }
};

TEST_F(LenientRun, RefusedWithoutTheOptionSavedWithIt) {
    for (const LenientCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteMap(c.text);
        const Bytes loaded = ReadFileBytes(in);

        const ChildResult strict = RunCli({"-p", "5", "-o", out, in});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, c.strict_error);
        EXPECT_FALSE(std::filesystem::exists(out));

        // Both loads: the one that holds the entity text alone, and the whole
        // map that --auto-factor weighs.
        for (const std::vector<std::string>& factor :
             {std::vector<std::string>{"-p", "5"}, std::vector<std::string>{"--auto-factor", "0"}}) {
            const bool automatic = factor.front() == "--auto-factor";
            std::vector<std::string> args = factor;
            args.insert(args.end(), {"--lenient", "-o", out, in});
            const ChildResult run = RunCli(args);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Bytes image = ReadFileBytes(out);
            if (automatic) {
                // At 0 % the automatic factor stays at 1.0: the lighting as loaded.
                EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), kLighting);
            } else {
                EXPECT_EQ(run.out, "Wrote " + out + " (brightness 0.5, " + c.wrote_after_factor + ")\n");
                EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), kHalfLighting);
            }
            if (c.kept) {
                EXPECT_EQ(LumpOf(image, LUMP_ENTITIES), LumpOf(loaded, LUMP_ENTITIES));
            } else if (!automatic) {
                EXPECT_EQ(LumpOf(image, LUMP_ENTITIES), fixtures::EntityLump(c.written_text));
            }
            for (const int lump : {LUMP_PLANES, LUMP_FACES, LUMP_MODELS, LUMP_TEXTURES}) {
                EXPECT_EQ(LumpOf(image, lump), LumpOf(loaded, lump)) << lump;
            }
            std::filesystem::remove(out);
        }
    }
}

TEST_F(LenientRun, SkyNameForAKeptTextIsAUsageErrorNamingTheReason) {
    for (const LenientCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteMap(c.text);
        const ChildResult run = RunCli({"--lenient", "-s", "night", "-o", out, in});
        if (!c.kept) {
            // A text read as the game reads it takes a sky name as any other.
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(FileText(out).find("\"skyname\" \"night\""), std::string::npos);
            std::filesystem::remove(out);
            continue;
        }
        EXPECT_EQ(run.status, 2);
        const std::string reason =
            c.strict_error.substr(std::string("Error: ").size(), c.strict_error.size() - 8);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: -s/--sky is refused for " + in +
                                                             ": the entity text is kept as it is (" + reason +
                                                             "), so its sky name cannot be changed");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(LenientRun, BatchPassesTheOptionToEachSave) {
    ScratchDir maps;
    ScratchDir copies;
    std::vector<std::string> inputs;
    for (const LenientCase& c : Cases()) {
        const std::string path = (maps / (std::string(c.name) + ".bsp")).string();
        SmallMap(c.text).Lump(LUMP_LIGHTING, kLighting).WriteTo(path);
        inputs.push_back(path);
    }
    std::vector<std::string> strict_args = {"-p", "5", "--out-dir", copies.path().string()};
    strict_args.insert(strict_args.end(), inputs.begin(), inputs.end());
    const ChildResult strict = RunCli(strict_args);
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(copies.Entries().empty());

    std::vector<std::string> args = {"-p", "5", "--lenient", "--out-dir", copies.path().string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ChildResult run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(copies.Entries(),
              (std::vector<std::string>{"BracesOnOneLine.bsp", "LumpOf150KB.bsp", "ValueRunsOn.bsp"}));
    for (const LenientCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes image = ReadFileBytes(copies / (std::string(c.name) + ".bsp"));
        EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), kHalfLighting);
        EXPECT_EQ(LumpOf(image, LUMP_ENTITIES),
                  c.kept ? fixtures::EntityLump(c.text) : fixtures::EntityLump(c.written_text));
    }
}

}  // namespace
}  // namespace lumivex
