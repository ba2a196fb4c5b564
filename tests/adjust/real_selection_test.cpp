// Every real map saved with a texture, a brush model and a light style
// selected: each byte outside the selection as loaded, each inside at the
// factor. Which bytes are inside is worked out here from the file's own
// records; only the extents of a block come from the engine's rule.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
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

// Assembles a little-endian integer and sign-extends it from its own width: FF FF read with size 2
// gives -1, not 65535. Any size but 2 is returned as 32 bits. The caller must know that at + size
// lies within the bytes.
std::int64_t ReadInt(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return size == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
}

// Folds ASCII letters only, whatever the locale. Both the selection's name and each face's name go
// through it, so the comparison between them ignores case.
std::string Folded(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// What the test knows of a map's file: each face's texture name, model and
// styles, read from the lumps' bytes.
struct FileFace {
    std::string texture;
    std::int32_t model = -1;
    std::vector<std::uint8_t> styles;  // up to the first 255
    std::int64_t offset = 0;
};

// Joins four lumps by index: a face (20 bytes) names a texture info (40 bytes), which names an
// entry in the texture lump's offset table, which leads to the name. Models (64 bytes) point the
// other way, at runs of faces, so they are applied in a second pass.
std::vector<FileFace> FacesOf(const Bytes& file) {
    const Bytes faces = LumpOf(file, LUMP_FACES);
    const Bytes infos = LumpOf(file, LUMP_TEXTURE_INFO);
    const Bytes textures = LumpOf(file, LUMP_TEXTURES);
    const Bytes models = LumpOf(file, LUMP_MODELS);
    std::vector<FileFace> out(faces.size() / 20);
    for (std::size_t i = 0; i < out.size(); ++i) {
        FileFace& face = out[i];
        // The index is unsigned in the file, so the cast undoes ReadInt's sign extension: FF FF
        // becomes -1 and then 65535 again.
        const auto info = static_cast<std::uint16_t>(ReadInt(faces, i * 20 + 10, 2));
        // The first 255 ends the list, so {0, 32, 255, 5} gives {0, 32}. A style's place in the
        // vector is therefore also the place of its block in the lighting.
        for (std::size_t s = 0; s < 4 && faces[i * 20 + 12 + s] != 255; ++s) {
            face.styles.push_back(faces[i * 20 + 12 + s]);
        }
        face.offset = ReadInt(faces, i * 20 + 16, 4);
        // An index past the lump leaves the texture name empty, and ChoicesFor makes no texture
        // choice from an empty name.
        if (std::size_t{info} * 40 + 40 <= infos.size()) {
            const std::int64_t texture = ReadInt(infos, std::size_t{info} * 40 + 32, 4);
            if (texture >= 0 && texture < ReadInt(textures, 0, 4)) {
                // The offsets follow the four-byte count. An offset of -1 turns into a huge
                // position here, so the first bound check of the loop below fails and the name
                // stays empty.
                const auto at =
                    static_cast<std::size_t>(ReadInt(textures, 4 + 4 * static_cast<std::size_t>(texture), 4));
                // A name that fills all 16 bytes has no terminating zero, so the length limit has
                // to end it.
                for (std::size_t k = 0; k < 16 && at + k < textures.size() && textures[at + k] != 0; ++k) {
                    face.texture.push_back(static_cast<char>(textures[at + k]));
                }
            }
        }
    }
    // Runs from the last model down to 0, so a face claimed by several models ends with the lowest
    // of them. A face in no model keeps -1.
    for (std::size_t m = models.size() / 64; m-- > 0;) {
        const std::int64_t first = ReadInt(models, m * 64 + 56, 4);
        const std::int64_t count = ReadInt(models, m * 64 + 60, 4);
        for (std::int64_t f = std::max<std::int64_t>(first, 0);
             f < std::min<std::int64_t>(first + count, static_cast<std::int64_t>(out.size())); ++f) {
            out[static_cast<std::size_t>(f)].model = static_cast<std::int32_t>(m);
        }
    }
    return out;
}

// Pairs the filter handed to the save with the test's own statement of what that filter means; the
// two must agree. The predicates are plain function pointers, so their lambdas capture nothing and
// get the Choice as an argument.
struct Choice {
    std::string name;
    FaceSelection only;
    // Whether the face is chosen, and which of its blocks by their style.
    bool (*face_chosen)(const FileFace&, const Choice&);
    bool (*block_chosen)(std::uint8_t style, const Choice&);
};

bool AnyBlock(std::uint8_t /*style*/, const Choice& /*choice*/) { return true; }

// The bytes the choice holds: whole samples of its faces' blocks, cut at the lump.
std::vector<bool> ChosenBytes(const std::vector<FileFace>& faces, const Choice& choice, std::size_t size) {
    std::vector<bool> inside(size, false);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const FileFace& face = faces[i];
        // The extents come from the loaded map while the face comes from the file, matched by
        // index. The same map must therefore be loaded before this is called.
        const std::optional<LightmapExtents> extents = FaceLightmapExtents(bsp_data, bsp_data.faces[i]);
        if (!choice.face_chosen(face, choice) || face.offset < 0 || !extents) {
            continue;
        }
        for (std::size_t slot = 0; slot < face.styles.size(); ++slot) {
            if (!choice.block_chosen(face.styles[slot], choice)) {
                continue;
            }
            // A face's blocks lie one after another in slot order, so a block that is not chosen
            // still takes up its space: slot 1 starts one BlockBytes() after the offset even when
            // slot 0 was skipped.
            const std::int64_t begin = face.offset + static_cast<std::int64_t>(slot) * extents->BlockBytes();
            const std::int64_t end = begin + extents->BlockBytes();
            // Widens the block to whole three-byte samples counted from the lump's start, not from
            // the block's. A block from 100 to 148 marks bytes 99 to 149.
            for (std::int64_t at = begin / 3 * 3;
                 at < (end + 2) / 3 * 3 && at < static_cast<std::int64_t>(size); ++at) {
                inside[static_cast<std::size_t>(at)] = true;
            }
        }
    }
    return inside;
}

// Needs at least one face, since it reads the middle one and dereferences max_element. The test
// skips maps without faces before calling it.
std::vector<Choice> ChoicesFor(const std::vector<FileFace>& faces) {
    std::vector<Choice> choices;
    const std::string texture = faces[faces.size() / 2].texture;
    // The predicate below compares names literally, so a name holding * or ? gets no texture
    // choice.
    if (texture.find_first_of("*?") == std::string::npos && !texture.empty()) {
        choices.push_back({"texture " + texture,
                           {.textures = {Folded(texture)}},
                           [](const FileFace& face, const Choice& c) {
                               return Folded(face.texture) == c.only.textures.front();
                           },
                           &AnyBlock});
    }
    const std::int32_t model =
        std::max_element(faces.begin(), faces.end(), [](const FileFace& a, const FileFace& b) {
            return a.model < b.model;
        })->model;
    choices.push_back(
        {"model " + std::to_string(model),
         {.models = {model}},
         [](const FileFace& face, const Choice& c) { return face.model == c.only.models.front(); },
         &AnyBlock});
    // Ends as the last style met that is not the base one, or as the base style when the map has
    // no other.
    std::int32_t style = BASE_STYLE;
    for (const FileFace& face : faces) {
        for (const std::uint8_t s : face.styles) {
            style = s != BASE_STYLE ? s : style;
        }
    }
    choices.push_back({"style " + std::to_string(style),
                       {.styles = {style}},
                       [](const FileFace& face, const Choice& c) {
                           // A style selects at both levels. With style 32 chosen, a face with
                           // styles {0, 32} is chosen, but only its second block counts.
                           return std::find(face.styles.begin(), face.styles.end(), c.only.styles.front()) !=
                                  face.styles.end();
                       },
                       [](std::uint8_t s, const Choice& c) { return s == c.only.styles.front(); }});
    return choices;
}

TEST(RealMapSelections, OutsideAsLoadedInsideAtTheFactor) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    ScratchDir dir;
    const std::string out = (dir / "out.bsp").string();
    constexpr std::int32_t kPosition = 15;
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes input = ReadFileBytes(map);
        const Bytes input_lighting = LumpOf(input, LUMP_LIGHTING);
        const std::vector<FileFace> faces = FacesOf(input);
        if (faces.empty() || input_lighting.empty()) {
            continue;
        }
        // One load serves every choice. Each output is compared with the file's original bytes, so
        // a save that altered the loaded map would show up in the next choice as a factor applied
        // twice.
        LoadMapForEditing(map.string().c_str(), map.filename().string().c_str());
        // A sky texture or a trigger's model holds no lit block, but not every choice.
        std::int64_t changed = 0;
        for (const Choice& choice : ChoicesFor(faces)) {
            SCOPED_TRACE(choice.name);
            const std::vector<bool> inside = ChosenBytes(faces, choice, input_lighting.size());
            AdjustmentSettings settings;
            settings.slider_position = kPosition;
            settings.only = choice.only;
            ASSERT_TRUE(SaveAdjustedMap(settings, sky_text, [&] { return std::optional<std::string>(out); }));
            const Bytes output = ReadFileBytes(out);
            for (int lump = 0; lump < LUMP_COUNT; ++lump) {
                // The entity text may be rewritten with the sky name and lighting is checked byte
                // by byte below; the other lumps must come through identical.
                if (lump != LUMP_ENTITIES && lump != LUMP_LIGHTING) {
                    ASSERT_EQ(LumpOf(output, lump), LumpOf(input, lump)) << lump;
                }
            }
            const Bytes lighting = LumpOf(output, LUMP_LIGHTING);
            // Must hold before the loop, which uses one index for the output, the input and the
            // inside flags.
            ASSERT_EQ(lighting.size(), input_lighting.size());
            for (std::size_t i = 0; i < lighting.size(); ++i) {
                const std::uint8_t v = input_lighting[i];
                ASSERT_EQ(lighting[i], inside[i] ? fixtures::ExpectedScaled(kPosition, v) : v)
                    << "byte " << i;
                // Counts real differences only: a selected 0 stays 0 and a selected 1 becomes 1.5,
                // truncated back to 1. The sum runs over all choices of one map.
                changed += lighting[i] != v ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 0);
    }
}

}  // namespace
}  // namespace lumivex
