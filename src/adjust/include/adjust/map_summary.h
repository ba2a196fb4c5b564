// A summary of the loaded map for reports and previews: what it holds and
// how its lighting would clamp at each slider position. Computed with the
// adjustments' own rules; reading it changes no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/pre_factor.h"
#include "bsp/bsp_format.h"
#include "bsp/face_selection.h"
#include "bsp/map_store.h"

namespace lumivex {

struct LightClassCount {
    const char* class_name;  // from light_class_names
    std::int32_t count;
};

struct BspxLumpSize {
    std::string name;
    std::int64_t size = 0;
};

// Bytes after the lumps that a save writes as they are, and why: not a
// BSPX directory, or one that lies about its sizes.
struct KeptTrailer {
    std::int64_t size = 0;
    const char* reason = nullptr;  // null when size is 0
};

struct MapSummary {
    std::string sky_text;  // what the load offers; empty when none
    std::int32_t entity_count = 0;
    std::array<LightClassCount, light_class_names.size()> lights{};  // in light_class_names order
    std::int32_t light_count = 0;                                    // every class together

    std::int32_t lighting_size = 0;
    LightingHistogram lighting_histogram{};  // lighting bytes of each value
    double lighting_mean = 0.0;              // 0 when there are none

    // Bytes of each lump as a save writes it, by lump number.
    std::array<std::int64_t, LUMP_COUNT> lump_sizes{};
    // The lumps of a BSPX trailer in its order, and any other trailing bytes.
    std::vector<BspxLumpSize> bspx_lumps;
    KeptTrailer kept_trailer;

    // The curve and colour the counts are taken after; bytes that only
    // switchable styles' blocks cover take the colour and not the curve.
    LightingCurve curve;
    LightingColour colour{};
    // Lighting bytes that clamp to 255 at each slider position after the
    // curve and colour (none up to the default position, whose factor is
    // 1.0, unless the tint passes 100).
    std::array<std::int64_t, MAX_SLIDER_POSITION + 1> clamped_bytes{};
    // The limit the counts above it are taken at, and those counts at each
    // slider position after the curve and colour, before any hue rule.
    std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT;
    std::array<std::int64_t, MAX_SLIDER_POSITION + 1> above_limit_bytes{};
    // Samples (the lump's byte triples, a shorter tail too) with a byte
    // above the limit at each position: those the hue rule scales down.
    std::array<std::int64_t, MAX_SLIDER_POSITION + 1> hue_kept_samples{};
};

// The map loaded for editing, as it is now, its counts after the curve and
// colour, as a save at them takes each byte.
MapSummary SummarizeLoadedMap(const LightingCurve& curve = {},
                              std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT,
                              const LightingColour& colour = {});

// What a save of the loaded map keeps as it is after the lumps; taken
// before a save that releases the map.
KeptTrailer KeptTrailerOfLoadedMap();

// "17 bytes after the lumps kept as they are (not a BSPX directory)", or
// empty when nothing is kept so.
std::string KeptTrailerText(const KeptTrailer& kept);

// The loaded lighting's values before the factor, as a save at the curve
// and colour takes them (bytes that only switchable blocks cover take the
// colour alone), counted inside the selection's blocks only: the whole lump
// when it holds every face.
PreFactorCounts LoadedPreFactorCounts(const LightingCurve& curve, const LightingColour& colour,
                                      const FaceSelection& only = {});

// The automatic factor (AutoFactorPositionOf) over the lighting of the map
// loaded for editing, counted as a save at the curve and colour takes it,
// inside the selection only.
std::int32_t AutoFactorPositionOfLoadedMap(const LightingCurve& curve, std::int64_t limit_units,
                                           std::int32_t visible_limit = FULL_RANGE_LIMIT,
                                           const LightingColour& colour = {}, const FaceSelection& only = {});

}  // namespace lumivex
