// The whole save path on any bytes: the input is written as a map file and
// loaded for editing; its last byte picks the slider position, the sky name
// and whether the copy goes beside it or over it, and the two before it the
// shadows and the lift. A loaded map must save (or
// be refused whole, with the target untouched), the map in memory must stay
// as loaded, and the file written must hold the fixed layout with every lump
// but lighting and entities unchanged, then the trailer (a BSPX directory
// again, its lighting lumps adjusted, or other bytes as they were), and
// load again.
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/trailer_lighting.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fuzz_harness.h"
#include "support/file_access.h"

using namespace lumivex;
using namespace lumivex::fuzz;

namespace {

// A save's temporary file, by the name every one of them ends with.
bool HoldsALeftover(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 13 && name.compare(name.size() - 13, 13, ".lumivex-save") == 0) {
            return true;
        }
    }
    return false;
}

using StoreLumps = std::array<Bytes, LUMP_COUNT>;

StoreLumps SnapshotStore() {
    StoreLumps lumps;
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        lumps[static_cast<std::size_t>(lump)] = StoreLumpBytes(lump);
    }
    return lumps;
}

std::int32_t EntitiesWithPairs() {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < num_entities; ++i) {
        count += entity_table[static_cast<std::size_t>(i)].pairs.empty() ? 0 : 1;
    }
    return count;
}

// The curve that the two bytes before the last pick (neutral for shorter inputs).
LightingCurve CurveOf(const std::uint8_t* data, std::size_t size) {
    LightingCurve curve;
    if (size >= 3) {
        curve.gamma_step = MIN_GAMMA_STEP + data[size - 2] % (MAX_GAMMA_STEP - MIN_GAMMA_STEP + 1);
        curve.lift = MIN_LIFT + data[size - 3] % (MAX_LIFT - MIN_LIFT + 1);
    }
    return curve;
}

// What the load found after the lumps: its kind, and its bytes or its BSPX
// lumps by name, as the file had them.
struct LoadedTrailer {
    TrailerKind kind = TrailerKind::kNone;
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> lumps;
};

LoadedTrailer SnapshotTrailer(const std::uint8_t* data) {
    const MapTrailer& trailer = bsp_data.trailer;
    LoadedTrailer loaded;
    loaded.kind = trailer.kind;
    loaded.bytes.assign(data + trailer.offset, data + trailer.offset + trailer.size);
    for (const TrailerLump& lump : trailer.lumps) {
        loaded.lumps.emplace_back(TrailerLumpName(lump),
                                  Bytes(data + lump.offset, data + lump.offset + lump.length));
    }
    return loaded;
}

// A BSPX lump as a save at the settings writes it.
Bytes AdjustedBspxLump(const std::string& name, Bytes bytes, const AdjustmentSettings& settings) {
    for (const TrailerFilter& filter : TrailerTransformOf(settings)) {
        if (filter.lump_name == name && filter.apply) {
            filter.apply(bytes);
        }
    }
    return bytes;
}

// From position on: the directory again with each lump adjusted or as it
// was, or the other bytes as they were, or nothing.
void CheckWrittenTrailer(const Bytes& file, std::size_t position, const LoadedTrailer& loaded,
                         const AdjustmentSettings& settings) {
    if (loaded.kind != TrailerKind::kBspx) {
        if (Bytes(file.begin() + static_cast<std::ptrdiff_t>(position), file.end()) != loaded.bytes) {
            Finding("the %zu bytes after the last lump are not the %zu the map had", file.size() - position,
                    loaded.bytes.size());
        }
        return;
    }
    std::vector<std::pair<std::string, Bytes>> written;
    try {
        written = fixtures::BspxLumpsOf(file, position);
    } catch (const std::exception& failure) {
        Finding("the BSPX trailer was not written after the lumps: %s", failure.what());
    }
    if (written.size() != loaded.lumps.size()) {
        Finding("the BSPX directory lists %zu lumps, not %zu", written.size(), loaded.lumps.size());
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto& [name, bytes] = loaded.lumps[i];
        if (written[i].first != name || written[i].second != AdjustedBspxLump(name, bytes, settings)) {
            Finding("BSPX lump %zu (%s) is not written as the save adjusts it", i, name.c_str());
        }
    }
}

void CheckWrittenFile(const Bytes& file, const StoreLumps& loaded, const ByteTable& lighting_table,
                      const LoadedTrailer& trailer, const AdjustmentSettings& settings) {
    const BspHeader header = fixtures::HeaderOf(file);
    if (header.version != BSP_VERSION) {
        Finding("the written file has version %d", header.version);
    }
    std::size_t position = BSP_HEADER_SIZE;
    for (const LumpNumber lump : lump_write_order) {
        const LumpEntry& entry = header.lumps[static_cast<std::size_t>(lump)];
        const Bytes& before = loaded[static_cast<std::size_t>(lump)];
        if (entry.offset < 0 || static_cast<std::size_t>(entry.offset) != position || entry.length < 0 ||
            position + static_cast<std::size_t>(entry.length) > file.size()) {
            Finding("lump %d is not where the fixed layout puts it", lump);
        }
        const auto* bytes = file.data() + position;
        const auto length = static_cast<std::size_t>(entry.length);
        if (lump == LUMP_LIGHTING) {
            if (length != before.size()) {
                Finding("the lighting lump changed its size");
            }
            for (std::size_t i = 0; i < length; ++i) {
                if (bytes[i] != lighting_table[before[i]]) {
                    Finding("lighting byte %zu is %d, not %d curved and scaled", i, int{bytes[i]},
                            int{before[i]});
                }
            }
        } else if (lump == LUMP_ENTITIES) {
            if (length == 0 || length > static_cast<std::size_t>(MAX_ENTITY_TEXT) || bytes[length - 1] != 0) {
                Finding("the written entity text is not a terminated text that fits");
            }
        } else if (Bytes(bytes, bytes + length) != before) {
            Finding("lump %d changed in the written file", lump);
        }
        position += length;
        for (; position % 4 != 0; ++position) {
            if (position >= file.size() || file[position] != 0) {
                Finding("padding after lump %d is missing or not zero", lump);
            }
        }
    }
    CheckWrittenTrailer(file, position, trailer, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    const std::string input = ScratchFolder() + "/in.bsp";
    const std::string beside = ScratchFolder() + "/out.bsp";
    std::remove(input.c_str());
    std::remove(beside.c_str());
    fixtures::WriteFileBytes(input, Bytes(data, data + size));

    const std::uint8_t control = data[size - 1];
    const auto slider = static_cast<std::int32_t>(control % (MAX_SLIDER_POSITION + 1));
    const int sky_choice = control / (MAX_SLIDER_POSITION + 1) % 3;
    const bool over_input = control / (MAX_SLIDER_POSITION + 1) / 3 % 2 == 1;
    const std::string target = over_input ? input : beside;
    const LightingCurve curve = CurveOf(data, size);

    if (!Accepted([&] { LoadMapForEditing(input.c_str(), "in.bsp"); })) {
        return 0;
    }
    const bool has_world = FindEntityByClass(-1, "worldspawn") != -1;
    const StoreLumps loaded = SnapshotStore();
    const LoadedTrailer loaded_trailer = SnapshotTrailer(data);
    const std::int32_t written_entities = EntitiesWithPairs();
    std::string sky;
    if (sky_choice == 0) {
        sky = sky_text;  // the field as the load filled it
    } else if (sky_choice == 2) {
        const std::size_t length = size - 1 < 70 ? size - 1 : 70;
        sky.assign(reinterpret_cast<const char*>(data + size - 1 - length), length);
    }
    const bool sky_refused = has_world && SkyNameRefusal(sky).has_value();
    const std::string expected_sky = std::string(sky.c_str()).substr(0, MAX_SKY_TEXT);

    bool wrote = false;
    std::string message;
    const bool saved = Accepted(
        [&] {
            wrote = SaveAdjustedMap(
                slider, sky, [&] { return std::optional<std::string>(target); }, curve);
        },
        &message);
    if (HoldsALeftover(ScratchFolder())) {
        Finding("a save left its temporary file");
    }
    if (!saved) {
        // Refused for text that cannot be written, as the list was left by the
        // edits, or for its length; never for anything else.
        const char* reason = UnwritableReasonOfAnyPair();
        if (!(reason != nullptr && EndsWithReason(message, reason)) && message != "Entity text too long") {
            Finding("a loaded map could not be saved: %s", message.c_str());
        }
        if (over_input ? fixtures::ReadFileBytes(input) != Bytes(data, data + size)
                       : std::filesystem::exists(beside)) {
            Finding("a refused save changed its target");
        }
        fixtures::ResetAllModuleState(&ThrowRefused);
        return 0;
    }
    if (sky_refused) {
        Finding("the sky name \"%s\" was saved though the save refuses it", sky.c_str());
    }
    if (!wrote) {
        Finding("a save with a path reported no file written");
    }
    if (SnapshotStore() != loaded) {
        Finding("the save left the map in memory changed");
    }
    CheckWrittenFile(fixtures::ReadFileBytes(target), loaded,
                     LightingTableFor(FactorOfPosition(slider), curve), loaded_trailer,
                     AdjustmentSettings{slider, curve});

    fixtures::ResetAllModuleState(&ThrowRefused);
    if (!Accepted([&] { LoadMapForEditing(target.c_str(), "out.bsp"); }, &message)) {
        Finding("the written map is refused: %s", message.c_str());
    }
    if (num_entities != written_entities) {
        Finding("the written map holds %d entities, not %d", num_entities, written_entities);
    }
    const std::int32_t world = FindEntityByClass(-1, "worldspawn");
    if (world != -1 && !expected_sky.empty() &&
        ValueOfKey(entity_table[static_cast<std::size_t>(world)], "skyname") != expected_sky) {
        Finding("the written sky name is not the one asked for");
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
