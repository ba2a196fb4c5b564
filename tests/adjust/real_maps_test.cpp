// Every real map of the corpus saved at several positions and curves: only
// the lighting and the entities may change, and exactly as the rules say.
// The expected entity text is built here by a reader and writer of its own.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/map_edit.h"
#include "bsp/face_blocks.h"
#include "bsp/map_store.h"
#include "expected_scaling.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::RealMaps;
using fixtures::ScratchDir;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The signed reading makes bytes from 128 up negative and so blank: 0xE9 is -23. The cast keeps
// this true where plain char is unsigned. The zero that ends the lump is blank too.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Entity text split into tokens: blanks are every byte whose signed value is
// at most 32; ';', '#' and "//" start comments; quotes have no escapes.
std::vector<std::string> Tokens(const std::string& text) {
    // Each branch below moves i forward by at least one, so the loop ends on any input.
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == ';' || c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            // Stops at the newline and leaves it to be skipped as a blank in the next round.
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '"') {
            // A missing closing quote makes the token run to the end of the text; i then lands one
            // past the size, which the loop condition handles. An empty pair of quotes gives an
            // empty token.
            const std::size_t close = text.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? text.size() : close;
            tokens.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // The first character is already known to be neither blank nor ';', so the token is
            // never empty. After it, just a blank or ';' ends the token: a quote, '#' or "//" in
            // the middle stays part of it, so a#b is one token.
            const std::size_t start = i;
            while (i < text.size() && !IsBlank(text[i]) && text[i] != ';') {
                ++i;
            }
            tokens.push_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// Groups the tokens into entities, keeping the order of pairs and any repeated keys, since both
// show in the written text. Quotes are gone by now, so a quoted brace counts like a bare one.
std::vector<Pairs> Entities(const std::string& text) {
    const std::vector<std::string> tokens = Tokens(text);
    std::vector<Pairs> entities;
    for (std::size_t i = 0; i < tokens.size();) {
        EXPECT_EQ(tokens[i], "{");
        // The reference stays valid because the vector does not grow again until the next entity.
        Pairs& pairs = entities.emplace_back();
        // The closing brace is looked for where a key would stand; in the place of a value it is
        // taken as the value.
        for (++i; i < tokens.size() && tokens[i] != "}"; i += 2) {
            // A key at the very end of the text gets an empty value.
            pairs.emplace_back(tokens[i], i + 1 < tokens.size() ? tokens[i + 1] : "");
        }
        ++i;
    }
    return entities;
}

// Folds the ASCII letters alone, so the result does not depend on the locale.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Ignores case in both key and value, with class_name expected in lower case. All pairs are
// searched, so an entity with two classname keys belongs to both classes.
bool HasClass(const Pairs& pairs, const std::string& class_name) {
    for (const auto& [key, value] : pairs) {
        if (Lower(key) == "classname" && Lower(value) == class_name) {
            return true;
        }
    }
    return false;
}

// Unlike HasClass this compares the key with its exact case, so "_Light" is not found for
// "_light". Returns end() when there is none; the iterator is good until pairs are added or
// erased.
Pairs::iterator FirstWithKey(Pairs& pairs, const std::string& key) {
    auto it = pairs.begin();
    while (it != pairs.end() && it->first != key) {
        ++it;
    }
    return it;
}

// Holds a number at the ends of the 32-bit range: 3000000000 becomes 2147483647.
std::int32_t Saturated(long long n) {
    if (n > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (n < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(n);
}

// The C library's reading of the value, run in the C locale of the tests.
std::optional<std::string> ScaledLight(const std::string& value, std::int32_t position) {
    // The fourth number starts at -1, the value that also means no brightness was given.
    long long n[4] = {0, 0, 0, -1};
    const int count = std::sscanf(value.c_str(), "%lld %lld %lld %lld", &n[0], &n[1], &n[2], &n[3]);
    // Zero means the value does not start with a number, and a negative count that it ran out
    // before one. Either way the caller leaves the value as it is.
    if (count <= 0) {
        return std::nullopt;
    }
    // Without a fourth number the first is the brightness and the others are dropped: "255 128 64"
    // comes out as the scaled 255 alone. A written fourth number of -1 is treated the same way.
    if (count < 4 || Saturated(n[3]) == -1) {
        return std::to_string(fixtures::ExpectedScaled(position, Saturated(n[0])));
    }
    // The colour is carried over and the brightness alone is scaled: for "255 128 64 300" the
    // factor acts on 300. Spacing becomes single blanks and anything after the fourth number is
    // lost.
    return std::to_string(Saturated(n[0])) + " " + std::to_string(Saturated(n[1])) + " " +
           std::to_string(Saturated(n[2])) + " " +
           std::to_string(fixtures::ExpectedScaled(position, Saturated(n[3])));
}

// Works in the order sky, lights, writing. The text is rebuilt from its tokens even when no value
// changes, so comments and odd spacing disappear at 1.0 as well.
std::string ExpectedText(const std::string& input_text, std::int32_t position, const std::string& sky) {
    std::vector<Pairs> entities = Entities(input_text);
    for (Pairs& pairs : entities) {
        if (HasClass(pairs, "worldspawn")) {
            const auto it = FirstWithKey(pairs, "skyname");
            // An empty sky removes the key; otherwise the first skyname takes the new value in its
            // place, or a new pair goes last. Later duplicates of the key stay.
            if (sky.empty()) {
                if (it != pairs.end()) {
                    pairs.erase(it);
                }
            } else if (it != pairs.end()) {
                it->second = sky;
            } else {
                pairs.emplace_back("skyname", sky);
            }
            // Just the first worldspawn gets the sky. The break also ends the use of an iterator
            // that the erase or the append may have made invalid.
            break;
        }
    }
    // One pass for each class, not one test for all three: an entity that names two of these
    // classes is scaled in both passes, so 200 at position 5 becomes 100 and then 50.
    for (const char* class_name : {"light", "light_spot", "light_environment"}) {
        for (Pairs& pairs : entities) {
            const auto it = FirstWithKey(pairs, "_light");
            if (HasClass(pairs, class_name) && it != pairs.end()) {
                // A value that does not start with a number stays untouched.
                if (const auto scaled = ScaledLight(it->second, position)) {
                    it->second = *scaled;
                }
            }
        }
    }
    std::string text;
    for (const Pairs& pairs : entities) {
        // Entities without pairs are not written at all.
        if (pairs.empty()) {
            continue;
        }
        text += "{\n";
        for (const auto& [key, value] : pairs) {
            text += "\"" + key + "\" \"" + value + "\"\n";
        }
        text += "}\n";
    }
    // The lump ends in a zero byte, which the comparison of whole strings includes.
    return text + '\0';
}

// For each byte of a lighting lump of size bytes, whether blocks of
// switchable styles of the loaded map's faces cover it and none of the base
// style does, marked byte by byte.
std::vector<bool> SwitchableOnlyMask(std::size_t size) {
    // Two masks are needed because blocks of different faces may overlap; which bytes are
    // switchable alone is known once all faces are marked.
    std::vector<bool> base(size);
    std::vector<bool> switchable(size);
    for (std::int32_t i = 0; i < bsp_data.num_faces; ++i) {
        const Face& face = bsp_data.faces[static_cast<std::size_t>(i)];
        const std::optional<LightmapExtents> extents = FaceLightmapExtents(bsp_data, face);
        // Faces without light data or without usable extents cover nothing.
        if (face.light_offset < 0 || !extents) {
            continue;
        }
        // A face's blocks follow each other in slot order and the first 255 ends the list. With
        // blocks of 243 bytes, slot 1 starts 243 bytes after light_offset.
        for (std::size_t slot = 0; slot < 4 && face.styles[slot] != 255; ++slot) {
            std::vector<bool>& marks = face.styles[slot] == 0 ? base : switchable;
            // Computed in 64 bits, so a large offset cannot overflow before the loop below cuts
            // the block at the end of the lump.
            const std::int64_t begin =
                face.light_offset + static_cast<std::int64_t>(slot) * extents->BlockBytes();
            for (std::int64_t at = begin; at < begin + extents->BlockBytes() && at < std::ssize(marks);
                 ++at) {
                marks[static_cast<std::size_t>(at)] = true;
            }
        }
    }
    std::vector<bool> only(size);
    for (std::size_t i = 0; i < size; ++i) {
        // A byte shared with the base style counts as base.
        only[i] = switchable[i] && !base[i];
    }
    return only;
}

// The command line's save copies what it does not change straight from the
// map's file: byte for byte what a save of the whole loaded map writes.
TEST(RealMaps, OneSaveWritesWhatASaveOfTheWholeMapWrites) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    ScratchDir dir;
    const std::string whole = (dir / "whole.bsp").string();
    const std::string once = (dir / "once.bsp").string();
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        // A curve also holds the faces' blocks, which the save reads.
        for (const auto& [position, curve] :
             {std::pair{0, LightingCurve{}}, std::pair{13, LightingCurve{}}, std::pair{20, LightingCurve{}},
              std::pair{13, LightingCurve{16, 16}}}) {
            SCOPED_TRACE(position);
            SCOPED_TRACE(curve.lift);
            LoadMapForEditing(map.string().c_str(), map.filename().string().c_str());
            ASSERT_TRUE(SaveAdjustedMap(
                position, "night", [&] { return std::optional<std::string>(whole); }, curve));
            // The curve is given at load time too, because a load for one save must already know
            // what that save will need.
            LoadMapForOneSave(map.string().c_str(), map.filename().string().c_str(), curve);
            // Releases the map, which is why each round loads it again for both saves.
            SaveAdjustedMapAndRelease(position, "night", once, curve);
            ASSERT_EQ(ReadFileBytes(once), ReadFileBytes(whole));
        }
    }
}

TEST(RealMaps, OnlyLightingAndEntitiesChangeAndExactlyByTheRules) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    ScratchDir dir;
    const std::string out = (dir / "out.bsp").string();
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes input = ReadFileBytes(map);
        // The expected values start from the file's own bytes, not from the loaded map, so a
        // mistake in loading cannot hide in them.
        const Bytes input_entities = LumpOf(input, LUMP_ENTITIES);
        const Bytes input_lighting = LumpOf(input, LUMP_LIGHTING);
        const std::string input_text(input_entities.begin(), input_entities.end());

        LoadMapForEditing(map.string().c_str(), map.filename().string().c_str());
        const std::string offered = sky_text;
        // Reads the faces in bsp_data, so it has to follow the load.
        const std::vector<bool> switchable_only = SwitchableOnlyMask(input_lighting.size());
        // The curves are neutral or gamma 1.6, whose bytes the test knows.
        struct Save {
            std::int32_t position;
            std::string sky;
            LightingCurve curve;
        };
        for (const Save& save :
             {Save{0, "", {}}, Save{7, "test_sky", {}}, Save{10, offered, {}}, Save{20, offered, {}},
              Save{10, offered, {16, 16}}, Save{15, "", {16, 0}}, Save{13, offered, {10, 64}}}) {
            SCOPED_TRACE("position " + std::to_string(save.position) + ", sky \"" + save.sky +
                         "\", gamma step " + std::to_string(save.curve.gamma_step) + ", lift " +
                         std::to_string(save.curve.lift));
            // All seven saves use one load, so each must start from the map as loaded. After the
            // save at position 0, one that started from the previous result would have nothing but
            // black to scale.
            ASSERT_TRUE(SaveAdjustedMap(
                save.position, save.sky, [&] { return std::optional<std::string>(out); }, save.curve));
            const Bytes output = ReadFileBytes(out);
            for (int lump = 0; lump < LUMP_COUNT; ++lump) {
                if (lump != LUMP_ENTITIES && lump != LUMP_LIGHTING) {
                    EXPECT_EQ(LumpOf(output, lump), LumpOf(input, lump))
                        << lump_table[static_cast<std::size_t>(lump)].name;
                }
            }
            const Bytes lighting = LumpOf(output, LUMP_LIGHTING);
            // Fatal, because the loop below indexes both lumps and the mask by the same i.
            ASSERT_EQ(lighting.size(), input_lighting.size());
            for (std::size_t i = 0; i < lighting.size(); ++i) {
                const std::uint8_t v = input_lighting[i];
                // Switchable lights' own bytes take the factor alone.
                const std::int32_t shadows =
                    save.curve.gamma_step == 16 && !switchable_only[i] ? fixtures::kShadowsAt16[v] : v;
                // The order matters: gamma first, then the lift, then the factor with its clamp.
                const std::int32_t curved =
                    switchable_only[i] ? shadows : fixtures::ExpectedLift(save.curve.lift, shadows);
                ASSERT_EQ(lighting[i], fixtures::ExpectedScaled(save.position, curved))
                    << "lighting byte " << i;
            }
            const Bytes entities = LumpOf(output, LUMP_ENTITIES);
            EXPECT_EQ(std::string(entities.begin(), entities.end()),
                      ExpectedText(input_text, save.position, save.sky));
        }
    }
}

// Maps with switchable lights: lifted by 16 at 1.0, a switchable light's
// own bytes stay as they are (its dark bytes dark), while the base light's
// darkest bytes are lifted.
TEST(RealMaps, CurvesLeaveSwitchableLightsToTheFactor) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    ScratchDir dir;
    const std::string out = (dir / "out.bsp").string();
    for (const char* name : {"hl_c4a1.bsp", "op4_of7a0.bsp"}) {
        SCOPED_TRACE(name);
        const auto map = std::find_if(maps.begin(), maps.end(),
                                      [&](const auto& path) { return path.filename().string() == name; });
        // Where there is a corpus it has to hold both maps; a missing one fails the test instead
        // of being skipped.
        ASSERT_NE(map, maps.end());
        const Bytes input_lighting = LumpOf(ReadFileBytes(*map), LUMP_LIGHTING);
        LoadMapForEditing(map->string().c_str(), name);
        const std::vector<bool> switchable_only = SwitchableOnlyMask(input_lighting.size());
        // At 1.0 without gamma the lift is the one thing that can change a lighting byte.
        ASSERT_TRUE(SaveAdjustedMap(DEFAULT_SLIDER_POSITION, "",
                                    [&] { return std::optional<std::string>(out); }, {10, 16}));
        const Bytes lighting = LumpOf(ReadFileBytes(out), LUMP_LIGHTING);
        ASSERT_EQ(lighting.size(), input_lighting.size());
        // These counts show that the loop really met both kinds of byte; without them a mask that
        // was empty, or full, could pass unnoticed.
        std::int64_t dark_kept = 0;
        std::int64_t base_lifted = 0;
        for (std::size_t i = 0; i < lighting.size(); ++i) {
            if (switchable_only[i]) {
                ASSERT_EQ(lighting[i], input_lighting[i]) << "lighting byte " << i;
                dark_kept += input_lighting[i] == 0 ? 1 : 0;
            } else if (input_lighting[i] == 0) {
                // Black in the base light lifted by 16 is exactly 16. Brighter base bytes are left
                // to the other tests.
                ASSERT_EQ(lighting[i], 16) << "lighting byte " << i;
                ++base_lifted;
            }
        }
        EXPECT_GT(dark_kept, 10000);
        EXPECT_GT(base_lifted, 0);
    }
}

// Saturation and tint on every style's block, after the base light's curve,
// byte for byte as the integer rule in the test gives them, on the sample
// map and every real map; with the hue kept, q after the colour.
TEST(RealMaps, ColourFollowsTheRuleByteForByte) {
    // The sample map comes first, so this test has something to check without the corpus and needs
    // no skip.
    std::vector<std::filesystem::path> maps = {LUMIVEX_SAMPLE_MAP};
    for (const fixtures::FilePath& map : RealMaps()) {
        maps.push_back(map);
    }
    ScratchDir dir;
    const std::string out = (dir / "out.bsp").string();
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes input_lighting = LumpOf(ReadFileBytes(map), LUMP_LIGHTING);
        LoadMapForEditing(fixtures::FilePath(map).c_str(), map.filename().string().c_str());
        const std::vector<bool> switchable_only = SwitchableOnlyMask(input_lighting.size());
        AdjustmentSettings settings;
        settings.slider_position = 13;
        settings.curve = {16, 16};
        settings.colour = {60, {110, 100, 90}};
        // The arguments repeat the curve and colour set above and must be changed together with
        // them. The factor is left out, since it is applied to these values afterwards.
        const std::vector<std::int32_t> values =
            fixtures::ExpectedPreFactorValues(input_lighting, switchable_only, 16, 16, 60, {110, 100, 90});
        ASSERT_TRUE(SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(out); }));
        const Bytes lighting = LumpOf(ReadFileBytes(out), LUMP_LIGHTING);
        ASSERT_EQ(lighting.size(), input_lighting.size());
        for (std::size_t i = 0; i < lighting.size(); ++i) {
            ASSERT_EQ(lighting[i], fixtures::ExpectedScaled(13, values[i])) << "lighting byte " << i;
        }
        // Saves again from the same load with one setting added. The visible limit is not set
        // here, so the default one is expected.
        settings.keep_hue = true;
        ASSERT_TRUE(SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(out); }));
        EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING),
                  fixtures::ExpectedHueKept(values, 13, DEFAULT_VISIBLE_LIMIT));
    }
}

}  // namespace
}  // namespace lumivex
