// Many maps at once: each map's adjusted copy written into one folder under
// its own file name, by child processes side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex::cli {

struct BatchRequest {
    std::vector<std::string> inputs;
    std::string out_dir;
    std::int32_t position = 0;
    LightingCurve curve;
    std::optional<std::string> auto_factor;  // the percentage as given; each map then picks its own factor
    std::optional<std::string> sky;          // nothing: each map keeps the name it offers
    int jobs = 1;
};

// The folder, then the input's file name with ".bsp" added as -o adds it.
std::string BatchOutputPath(const std::string& out_dir, const std::string& input);

// What makes the request a usage error, found before any map is read: a
// folder that is not there, two maps that would be written to one name, an
// output that is the input itself or any other map (links and hard links
// followed), two outputs that are one file. Nothing when there is none.
std::optional<std::string> CheckBatch(const BatchRequest& request);

// The arguments of the one-map save that writes input's copy.
std::vector<std::string> BatchSaveArguments(const BatchRequest& request, const std::string& input);

// Saves every map, printing one line per map in input order; a failed map's
// error is printed with the map's name before it. 0 when every map was
// written, 1 otherwise.
int RunBatch(const BatchRequest& request);

}  // namespace lumivex::cli
