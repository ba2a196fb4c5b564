// A summary of the loaded map for reports and previews: what it holds and
// how its lighting would clamp at each slider position. Computed with the
// adjustments' own rules; reading it changes no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adjust/adjustments.h"
#include "bsp/bsp_format.h"

namespace lumivex {

struct LightClassCount {
    const char* class_name;  // from light_class_names
    std::int32_t count;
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

    // The curve the clamped counts are taken after.
    LightingCurve curve;
    // Lighting bytes that clamp to 255 at each slider position after the
    // curve (none up to the default position, whose factor is 1.0).
    std::array<std::int64_t, MAX_SLIDER_POSITION + 1> clamped_bytes{};
    // The limit the counts above it are taken at, and those counts at each
    // slider position after the curve, before any hue rule.
    std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT;
    std::array<std::int64_t, MAX_SLIDER_POSITION + 1> above_limit_bytes{};
};

// The map loaded for editing, as it is now, its clamping after the curve.
MapSummary SummarizeLoadedMap(const LightingCurve& curve = {},
                              std::int32_t visible_limit = DEFAULT_VISIBLE_LIMIT);

// AutoFactorPosition over the lighting of the map loaded for editing.
std::int32_t AutoFactorPositionOfLoadedMap(const LightingCurve& curve, std::int64_t limit_units,
                                           std::int32_t visible_limit = FULL_RANGE_LIMIT);

}  // namespace lumivex
