// Many maps at once: each map's adjusted copy (or its lightmaps' picture, or
// its copy with the lightmaps of a picture) written into one folder under
// its own file name, by child processes side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "cli/child_process.h"
#include "cli/factor_choice.h"
#include "cli/part_choice.h"
#include "cli/selection_choice.h"

namespace lumivex::cli {

// What each map's child does: the one-map command it runs.
enum class BatchKind : std::uint8_t {
    kSave,             // DIR/<file name>
    kExportLightmaps,  // DIR/<map name>.png
    kImportLightmaps,  // DIR/<file name>, with the lightmaps of DIR/<map name>.png
};

struct BatchRequest {
    BatchKind kind = BatchKind::kSave;
    std::vector<std::string> inputs;
    std::string out_dir;    // empty in place
    bool in_place = false;  // kSave only: each map replaced by its copy
    std::int32_t position = 0;
    LightingCurve curve;  // kSave and kExportLightmaps, as the colour and the limit
    LightingColour colour;
    LimitChoice limit;
    std::optional<std::string> auto_factor;  // the percentage as given; each map then picks its own factor
    std::optional<std::string> sky;          // nothing: each map keeps the name it offers
    bool lenient = false;                    // each save loads its map as --lenient does
    SelectionChoice only;                    // kSave only: each map takes the same selection
    std::vector<PartGiven> parts;            // and the same parts
    int jobs = 1;
};

// The folder, then the input's file name with ".bsp" added as -o adds it.
std::string BatchOutputPath(const std::string& out_dir, const std::string& input);

// What the request writes for input: its copy (in place, the input itself),
// or for kExportLightmaps its picture.
std::string BatchWrittenPath(const BatchRequest& request, const std::string& input);

// What makes the request a usage error, found before any map is read: a
// folder that is not there, two maps that would be written to one name, an
// output that is the input itself, any other map or any picture an import
// reads (links and hard links followed), two outputs that are one file.
// In place: two maps that are one file. Nothing when there is none.
std::optional<std::string> CheckBatch(const BatchRequest& request);

// The arguments of the one-map command that writes input's copy or picture.
std::vector<std::string> BatchArguments(const BatchRequest& request, const std::string& input);

// Saves every map, printing one line per map in input order; a failed map's
// error is printed with the map's name before it. 0 when every map was
// written, 1 otherwise. Each map's child runs entry.
int RunBatch(const BatchRequest& request, ChildEntry entry);

}  // namespace lumivex::cli
