// Loading a map for editing, the sky text it offers, and saves that each
// start from the map as loaded.
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FatalMessageOf;
using fixtures::LumpOf;
using fixtures::MapBuilder;
using fixtures::PatternBytes;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Free-form on purpose: comments, odd spacing, unquoted tokens.
const std::string kMapText =
    "// a test map\n"
    "{ \"classname\" \"worldspawn\" \"skyname\" \"desert\"\n"
    "  \"message\" \"Dust\" }\n"
    "{\nclassname light\n\"_light\" \"200\" ; bright\n}\n"
    "{\n\"classname\" \"light_spot\"\n\"_light\" \"255 128 64 300\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"_light\" \"100\"\n}\n";

// The entity text as written back: the normal form, the lights scaled.
std::string SavedText(const std::string& sky_line, const std::string& light, const std::string& spot_light) {
    // The text ends in a NUL byte because the saved lump carries one, and the comparisons cover
    // the whole lump. sky_line is either empty or a complete line with its own newline, so one
    // helper serves both a kept and a removed sky key.
    return "{\n\"classname\" \"worldspawn\"\n" + sky_line + "\"message\" \"Dust\"\n}\n" +
           "{\n\"classname\" \"light\"\n\"_light\" \"" + light + "\"\n}\n" +
           "{\n\"classname\" \"light_spot\"\n\"_light\" \"" + spot_light + "\"\n}\n" +
           "{\n\"classname\" \"info_player_start\"\n\"_light\" \"100\"\n}\n" + std::string(1, '\0');
}

// Built from the byte range rather than from a C string, so the lump's closing NUL stays in the
// result and is compared too.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// 127 and 128 sit on either side of the clamp at the highest factor: doubled they give 254 and
// 256, and the second is held at 255. The small values show the rounding down at darker factors.
const Bytes kLighting = {0, 1, 10, 100, 101, 127, 128, 200, 255};

// What a save must leave as it found: the store's adjusted parts and the list.
struct MapSnapshot {
    std::string entity_text;
    Bytes lighting;
    std::vector<std::vector<std::pair<std::string, std::string>>> entities;
    // The defaulted comparison covers each member, so a field added here is compared without
    // further work, but it must also be filled in TakeSnapshot or it proves nothing.
    bool operator==(const MapSnapshot&) const = default;
};

MapSnapshot TakeSnapshot() {
    MapSnapshot snapshot;
    // The stored size sets the length, so a NUL inside or at the end of the text does not cut the
    // snapshot short.
    snapshot.entity_text.assign(bsp_data.entity_text.data(),
                                static_cast<std::size_t>(bsp_data.entity_text_size));
    snapshot.lighting.assign(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
    // num_entities bounds the loop, as it is the count of entries in use. Keys and values are
    // copied as strings in list order, so a pair that a save moved, dropped or rewrote makes two
    // snapshots differ.
    for (std::int32_t i = 0; i < num_entities; ++i) {
        auto& pairs = snapshot.entities.emplace_back();
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            pairs.emplace_back(pair.key, pair.value);
        }
    }
    return snapshot;
}

// Load writes a map file and loads it into the global store; Save writes an adjusted copy beside
// it and reads that back. The tests then compare files, or the store before and after.
class MapEdit : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above this line.
    std::string in = (dir / "in.bsp").string();

    // Each call overwrites the same input file, so a test may load repeatedly in a loop, and
    // ReadFileBytes(in) gives the bytes of the latest load.
    void Load(const std::string& entity_text, Bytes lighting = kLighting) {
        SmallMap(entity_text).Lump(LUMP_LIGHTING, std::move(lighting)).WriteTo(in);
        LoadMapForEditing(in.c_str(), "in.bsp");
    }
    // Saves to dir/name and gives the written image.
    Bytes Save(std::int32_t position, const std::string& sky, const std::string& name) {
        const std::string path = (dir / name).string();
        int requests = 0;
        // The save asks this callback for its target path. Returning a path lets it go on, while
        // an empty optional cancels it, as the cancel test does.
        const bool written = SaveAdjustedMap(position, sky, [&] {
            ++requests;
            return std::optional<std::string>(path);
        });
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(written);
        EXPECT_EQ(requests, 1);
        return ReadFileBytes(path);
    }
};

TEST_F(MapEdit, StartsWithNothingLoaded) {
    EXPECT_FALSE(IsMapLoaded());
    EXPECT_EQ(sky_text, "");
}

TEST_F(MapEdit, LoadKeepsPathAndTitleAndOffersTheSkyName) {
    Load(kMapText);
    EXPECT_TRUE(IsMapLoaded());
    EXPECT_EQ(loaded_path, in);
    EXPECT_EQ(loaded_title, "in.bsp");
    EXPECT_EQ(sky_text, "desert");
    EXPECT_EQ(num_entities, 4);
}

// The preview looks for WAD files from this folder up.
TEST_F(MapEdit, LoadedMapFolderIsTheLoadedMapsAbsoluteFolder) {
    EXPECT_TRUE(LoadedMapFolder().empty());
    Load(kMapText);
    // Without this precondition, a relative scratch folder could match a relative result and the
    // test would no longer show that the folder is absolute.
    ASSERT_TRUE(dir.path().is_absolute());
    EXPECT_EQ(LoadedMapFolder(), dir.path());
}

TEST_F(MapEdit, SecondLoadReplacesTheFirst) {
    Load(kMapText);
    const std::string second = (dir / "second.bsp").string();
    // This world has no sky name and its message holds a space, so nothing is offered. An empty
    // sky_text below therefore shows that "desert" from the first map is gone.
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"message\" \"two words\"\n}\n")
        .Lump(LUMP_LIGHTING, {7, 7})
        .WriteTo(second);
    LoadMapForEditing(second.c_str(), "second.bsp");
    EXPECT_EQ(loaded_path, second);
    EXPECT_EQ(loaded_title, "second.bsp");
    EXPECT_EQ(sky_text, "");
    EXPECT_EQ(num_entities, 1);
    EXPECT_EQ(bsp_data.lighting_size, 2);
}

TEST_F(MapEdit, SaveWritesTheAdjustedCopy) {
    Load(kMapText);
    // The position is ten times the factor, so 7 means 0.7.
    const Bytes image = Save(7, "night", "out.bsp");
    // The "info_player_start" keeps its _light: it is no light entity.
    EXPECT_EQ(AsText(LumpOf(image, LUMP_ENTITIES)),
              SavedText("\"skyname\" \"night\"\n", "139", "255 128 64 209"));
    // Products are cut, not rounded: 127 at 0.7 is 88.9 and becomes 88. The factor as computed
    // lies just under 0.7, which is why 10 gives 6 and 100 gives 69 instead of 7 and 70.
    EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), (Bytes{0, 0, 6, 69, 70, 88, 89, 139, 178}));
    const Bytes input = ReadFileBytes(in);
    // Lumps are compared one by one and not by file position, since an entity text of another
    // length can move the lumps that follow it.
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        if (lump != LUMP_ENTITIES && lump != LUMP_LIGHTING) {
            EXPECT_EQ(LumpOf(image, lump), LumpOf(input, lump))
                << lump_table[static_cast<std::size_t>(lump)].name;
        }
    }
}

TEST_F(MapEdit, SaveLeavesTheMapAsLoaded) {
    Load(kMapText);
    const MapSnapshot loaded = TakeSnapshot();
    Save(20, "", "out.bsp");
    EXPECT_EQ(TakeSnapshot(), loaded);
    // sky_text is the one value here that follows the save: it takes the name that was passed in,
    // while the snapshot shows that the entity list still holds "desert".
    EXPECT_EQ(sky_text, "");
    EXPECT_EQ(loaded_title, "in.bsp");
}

TEST_F(MapEdit, TwoSavesInARowWriteTheSameFile) {
    Load(kMapText);
    EXPECT_EQ(Save(14, "x", "a.bsp"), Save(14, "x", "b.bsp"));
}

// Position 20 clamps bytes above 127 and position 0 turns every byte to 0, and neither can be
// undone by scaling back. Equal files at position 10 thus mean that each save started from the
// loaded bytes.
TEST_F(MapEdit, ScalingNeverCompounds) {
    Load(kMapText);
    const Bytes single = Save(10, "desert", "single.bsp");
    Save(20, "desert", "bright.bsp");
    EXPECT_EQ(Save(10, "desert", "after.bsp"), single);
    Save(0, "desert", "dark.bsp");
    EXPECT_EQ(Save(10, "desert", "after_dark.bsp"), single);
}

// After either load; the load for one save adjusts the lighting the store
// reads from the file, so one case has a lump longer than the copy's buffer.
TEST_F(MapEdit, SaveAndReleaseWritesWhatASaveWritesAndLeavesNothingLoaded) {
    struct Case {
        std::int32_t position;
        std::string sky;
        Bytes lighting = kLighting;
    };
    // The 70-byte name goes past the sky text's limit, so the cut is checked on this path as well.
    // The last case has 614400 + 7 lighting bytes.
    const Case cases[] = {{7, "night"},
                          {20, ""},
                          {10, "desert"},
                          {0, std::string(70, 'x')},
                          {13, "night", PatternBytes((600 << 10) + 7, 12)}};
    for (const bool one_save : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(one_save ? "loaded for one save" : "loaded for editing") +
                         ", position " + std::to_string(c.position) + ", sky '" + c.sky + "'");
            Load(kMapText, c.lighting);
            // An ordinary save after a load for editing is the reference in both rounds. It must
            // come before the release, which leaves no map to save.
            const Bytes saved = Save(c.position, c.sky, "saved.bsp");
            if (one_save) {
                LoadMapForOneSave(in.c_str(), "in.bsp");
                // The reference save has just set sky_text to the case's name, so "desert" here
                // shows that the second load read it from the file again.
                EXPECT_EQ(sky_text, "desert");
                // After this load the lighting is not held in memory, so code that runs between
                // the load and the save must not read bsp_data.lighting.
                EXPECT_EQ(bsp_data.lighting, nullptr);
            }
            const std::string once = (dir / "once.bsp").string();
            SaveAdjustedMapAndRelease(c.position, c.sky, once);
            EXPECT_EQ(ReadFileBytes(once), saved);
            // The sky text outlives the release, and holds the name as cut: 63 bytes for the case
            // of 70.
            EXPECT_EQ(sky_text, c.sky.substr(0, MAX_SKY_TEXT));
            EXPECT_FALSE(IsMapLoaded());
            EXPECT_EQ(bsp_data.lighting, nullptr);
            EXPECT_EQ(num_entities, 0);
        }
    }
}

// Every byte value, then a run longer than the multiply's lanes.
Bytes EveryByteValue() {
    Bytes bytes(256);
    for (std::size_t value = 0; value < bytes.size(); ++value) {
        bytes[value] = static_cast<std::uint8_t>(value);
    }
    const Bytes run = PatternBytes(1000, 5);
    bytes.insert(bytes.end(), run.begin(), run.end());
    return bytes;
}

// The lightmaps export shows what a save writes: the lighting of the map as
// loaded through the same settings, after either load, the map unchanged.
TEST_F(MapEdit, SavedLightingIsWhatASaveAtTheSameSettingsWrites) {
    struct Case {
        std::int32_t position;
        LightingCurve curve;
        // For a neutral setting the transform's apply is empty, which the test checks directly. A
        // neutral setting is position 10 without a curve; 10 is also the neutral gamma step.
        bool changes_bytes;  // some byte value, where the map has any
        Bytes lighting = EveryByteValue();
    };
    // The braces that end the last case replace the default bytes with an empty lump. The
    // transform still exists there, but has nothing to change.
    const Case cases[] = {
        {0, {}, true},             // every byte to 0
        {7, {}, true},             // darker, by the multiply
        {10, {}, false},           // the lump copied as it is
        {13, {}, true},            // brighter, clamping
        {20, {}, true},            // the highest factor
        {10, {16, 0}, true},       // shadows alone
        {10, {10, 16}, true},      // lift alone
        {7, {16, 16}, true},       // both and a darker factor
        {20, {30, 64}, true},      // the strongest of each
        {13, {16, 16}, true, {}},  // no lighting at all
    };
    const std::string whole = (dir / "whole.bsp").string();
    const std::string once = (dir / "once.bsp").string();
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ", gamma step " +
                     std::to_string(c.curve.gamma_step) + ", lift " + std::to_string(c.curve.lift) + ", " +
                     std::to_string(c.lighting.size()) + " lighting bytes");
        const AdjustmentSettings settings{c.position, c.curve};
        EXPECT_EQ(static_cast<bool>(LightingTransformOf(settings).apply), c.changes_bytes);
        Load(kMapText, c.lighting);
        const MapSnapshot loaded = TakeSnapshot();
        const std::vector<std::uint8_t> exported = SavedLightingOfLoadedMap(settings);
        EXPECT_EQ(TakeSnapshot(), loaded);
        // An empty lump equals its export whatever the settings, so a difference is expected just
        // where there are bytes to change.
        EXPECT_EQ(exported != c.lighting, c.changes_bytes && !c.lighting.empty());

        // ASSERT matters because the cases share one output path: after a save that failed, the
        // next line would compare the file of an earlier case.
        ASSERT_TRUE(SaveAdjustedMap(
            c.position, sky_text, [&] { return std::optional<std::string>(whole); }, c.curve));
        EXPECT_EQ(LumpOf(ReadFileBytes(whole), LUMP_LIGHTING), exported);
        // The curve goes to both the load and the save, and the two must agree for the file to
        // match the export.
        LoadMapForOneSave(in.c_str(), "in.bsp", c.curve);
        SaveAdjustedMapAndRelease(c.position, sky_text, once, c.curve);
        EXPECT_EQ(LumpOf(ReadFileBytes(once), LUMP_LIGHTING), exported);
    }
}

TEST_F(MapEdit, SaveAtTenKeepsTheLightingBytes) {
    Load(kMapText);
    const Bytes image = Save(10, sky_text, "out.bsp");
    EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), LumpOf(ReadFileBytes(in), LUMP_LIGHTING));
    // _light is still clamped at factor 1.0.
    EXPECT_EQ(AsText(LumpOf(image, LUMP_ENTITIES)),
              SavedText("\"skyname\" \"desert\"\n", "200", "255 128 64 255"));
}

TEST_F(MapEdit, CancelWritesNothingAndChangesNothing) {
    Load(kMapText);
    const MapSnapshot loaded = TakeSnapshot();
    const Bytes before = Save(7, "night", "before.bsp");
    // Listed after before.bsp was written, so that file belongs to the expected contents of the
    // folder.
    const std::vector<std::string> entries = dir.Entries();

    int requests = 0;
    const bool written = SaveAdjustedMap(20, "", [&] {
        ++requests;
        return std::optional<std::string>();
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(dir.Entries(), entries);
    EXPECT_EQ(TakeSnapshot(), loaded);
    // A save after the cancel gives the same file as one before it, which would also reveal
    // leftover state that the snapshot does not cover.
    EXPECT_EQ(Save(7, "night", "after.bsp"), before);
}

TEST_F(MapEdit, PathIsRequestedOnceTheAdjustedTextIsReadyAndBeforeAnyWrite) {
    Load(kMapText);
    const std::vector<std::string> entries = dir.Entries();
    std::string text_when_asked;
    Bytes lighting_when_asked;
    std::vector<std::string> entries_when_asked;
    // While the callback runs, the global store holds the adjusted text and lighting, not the
    // loaded ones. Returning no path then cancels the save, so the test needs no output file.
    SaveAdjustedMap(20, "night", [&] {
        text_when_asked.assign(bsp_data.entity_text.data(),
                               static_cast<std::size_t>(bsp_data.entity_text_size));
        lighting_when_asked.assign(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
        entries_when_asked = dir.Entries();
        return std::optional<std::string>();
    });
    // 200 and 300 double to 400 and 600 and are both held at 255. In the four-number form the
    // brightness alone is scaled, and the colour 255 128 64 stays.
    EXPECT_EQ(text_when_asked, SavedText("\"skyname\" \"night\"\n", "255", "255 128 64 255"));
    EXPECT_EQ(lighting_when_asked, (Bytes{0, 2, 20, 200, 202, 254, 255, 255, 255}));
    EXPECT_EQ(entries_when_asked, entries);
}

TEST_F(MapEdit, EmptySkyNameRemovesTheKeyInTheFileOnly) {
    Load(kMapText);
    const Bytes image = Save(10, "", "out.bsp");
    EXPECT_EQ(AsText(LumpOf(image, LUMP_ENTITIES)), SavedText("", "200", "255 128 64 255"));
    EXPECT_EQ(ValueOfKey(entity_table[0], "skyname"), "desert");

    // The key comes back in its old place before the message, which works because the earlier save
    // removed it from the file and not from the loaded list.
    const Bytes renamed = Save(10, "space", "renamed.bsp");
    EXPECT_EQ(AsText(LumpOf(renamed, LUMP_ENTITIES)),
              SavedText("\"skyname\" \"space\"\n", "200", "255 128 64 255"));
}

TEST_F(MapEdit, LongSkyNameIsCutTo63Bytes) {
    Load(kMapText);
    // Two different halves show which end is cut: the 63 bytes kept are 35 of a and 28 of b.
    const std::string name70 = std::string(35, 'a') + std::string(35, 'b');
    const std::string name63 = name70.substr(0, 63);
    const Bytes image = Save(10, name70, "out.bsp");
    EXPECT_EQ(sky_text, name63);
    EXPECT_EQ(AsText(LumpOf(image, LUMP_ENTITIES)),
              SavedText("\"skyname\" \"" + name63 + "\"\n", "200", "255 128 64 255"));
}

// Only the 63 bytes a save uses are judged; a save past the check still
// refuses the name before anything is written.
TEST_F(MapEdit, SkyNameThatWouldNotReadBackIsRefused) {
    const std::string quote = "the sky name holds a double quote, which would end it early in the map";
    const std::string include = "the sky name is $include, which the map would read as an include directive";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a\"b", quote},
        {"\"", quote},
        {"$include", include},
        {std::string(63, 's') + "\"", std::nullopt},
        {"$include2", std::nullopt},
        {"$Include", std::nullopt},
        {"", std::nullopt},
    };
    // No value means the name is accepted. The quote after 63 letters is byte 64 and falls to the
    // cut, and the include word is matched whole and by case.
    for (const auto& [name, refusal] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SkyNameRefusal(name), refusal);
    }
    Load(kMapText);
    // This message comes from the save itself and names the entity and key, so it differs from the
    // wording SkyNameRefusal gives for the same name.
    EXPECT_EQ(
        FatalMessageOf([&] { Save(10, "a\"b", "out.bsp"); }),
        "Entity 0, key \"skyname\": the value holds a double quote, which would end it early in the map");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bsp"));
}

TEST_F(MapEdit, MapWithoutWorldGetsNoSkyKey) {
    const std::string text = "{\n\"classname\" \"light\"\n\"_light\" \"100\"\n}\n";
    // Entity 0 is a light here, so a save that took the first entity for the world would write the
    // sky key into it.
    Load(text);
    EXPECT_EQ(sky_text, "");
    const Bytes image = Save(5, "night", "out.bsp");
    EXPECT_EQ(AsText(LumpOf(image, LUMP_ENTITIES)),
              "{\n\"classname\" \"light\"\n\"_light\" \"50\"\n}\n" + std::string(1, '\0'));
}

TEST_F(MapEdit, EmptyLightingIsSavedEmpty) {
    Load(kMapText, Bytes{});
    const Bytes image = Save(20, "desert", "out.bsp");
    EXPECT_EQ(fixtures::HeaderOf(image).lumps[LUMP_LIGHTING].length, 0);
    EXPECT_EQ(bsp_data.lighting_size, 0);
    // A loaded but empty lump keeps a non-null pointer, whereas a released map has a null one.
    // Test the size, not the pointer, to learn whether there are bytes.
    EXPECT_TRUE(bsp_data.lighting);
}

struct OfferCase {
    const char* name;
    std::string world_pairs;  // lines inside the world entity
    std::string expected;
};

// Must stay above the table, whose entries are built from it in order of definition. Cut to 63
// bytes it is the 60 letters and "012", so the digits show where the cut falls.
const std::string k70 = std::string(60, 'x') + "0123456789";

// The first sky name wins if it is not empty. Otherwise the message is offered, provided it
// contains no space; a tab does not count as one.
const OfferCase kOfferCases[] = {
    {"SkyName", "\"skyname\" \"desert\"\n\"message\" \"Dust\"\n", "desert"},
    {"SkyNameWithSpacesTakenWhole", "\"skyname\" \"night sky 2\"\n", "night sky 2"},
    {"FirstSkyNameCounts", "\"skyname\" \"one\"\n\"skyname\" \"two\"\n", "one"},
    {"OneWordMessage", "\"message\" \"Dust\"\n", "Dust"},
    {"MessageWithSpaces", "\"message\" \"Welcome to Dust\"\n", ""},
    {"MessageWithOnlyATab", "\"message\" \"Dust\tII\"\n", "Dust\tII"},
    {"EmptySkyNameThenMessage", "\"skyname\" \"\"\n\"message\" \"Dust\"\n", "Dust"},
    {"EmptySkyNameThenWords", "\"skyname\" \"\"\n\"message\" \"Dust II\"\n", ""},
    {"SkyNameKeyCaseMatters", "\"SkyName\" \"desert\"\n\"message\" \"Dust\"\n", "Dust"},
    {"Nothing", "\"wad\" \"a.wad\"\n", ""},
    // Longer values are cut to the 63 bytes the sky text holds.
    {"LongSkyName", "\"skyname\" \"" + k70 + "\"\n", k70.substr(0, 63)},
    {"LongMessage", "\"message\" \"" + k70 + "\"\n", k70.substr(0, 63)},
    // The space lies past the cut, yet the whole message is tested.
    {"LongMessageSpaceAfterTheCut", "\"message\" \"" + k70 + " x\"\n", ""},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failures,
// instead of the raw bytes of the struct.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class OfferedSky : public MapEdit, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferedSky, FollowsTheLoadRule) {
    // The light comes first so that the world has to be found by its classname and not by its
    // place in the list.
    Load("{\n\"classname\" \"light\"\n}\n{\n\"classname\" \"worldspawn\"\n" + GetParam().world_pairs + "}\n");
    EXPECT_EQ(sky_text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OfferedSky, ::testing::ValuesIn(kOfferCases),
                         [](const ::testing::TestParamInfo<OfferCase>& case_info) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names and needs them unique, so a new case must be named
                             // accordingly.
                             return std::string(case_info.param.name);
                         });

TEST_F(MapEdit, NoWorldEntityOffersNothing) {
    // Both keys are present, but on a light, so they must be ignored.
    Load("{\n\"classname\" \"light\"\n\"skyname\" \"desert\"\n\"message\" \"Dust\"\n}\n");
    EXPECT_EQ(sky_text, "");
}

TEST_F(MapEdit, ReleaseFreesTheMapAndTheList) {
    Load(kMapText);
    ReleaseMap();
    EXPECT_EQ(num_entities, 0);
    EXPECT_FALSE(bsp_data.lighting);
    EXPECT_FALSE(bsp_data.planes);
}

TEST_F(MapEdit, FailedLoadIsFatal) {
    // Overwrites nothing of value: the input is written here with a wrong version, and the message
    // must start with the path that was passed to the load.
    SmallMap(kMapText).Version(29).WriteTo(in);
    EXPECT_EQ(fixtures::FatalMessageOf([&] { LoadMapForEditing(in.c_str(), "in.bsp"); }),
              in + " is version 29, not 30");
}

}  // namespace
}  // namespace lumivex
