// The summary of the loaded map, from the map store and the entity list.
#include "adjust/map_summary.h"

#include <cstddef>
#include <string>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"

namespace lumivex {

namespace {

LightingHistogram LoadedLightingHistogram() {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    return HistogramOf(bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size));
}

}  // namespace

KeptTrailer KeptTrailerOfLoadedMap() {
    const MapTrailer& trailer = bsp_data.trailer;
    switch (trailer.kind) {
        case TrailerKind::kOther: return {trailer.size, "not a BSPX directory"};
        case TrailerKind::kFalseBspx: return {trailer.size, "a BSPX directory that lies about its sizes"};
        case TrailerKind::kNone:
        case TrailerKind::kBspx: break;
    }
    return {};
}

std::string KeptTrailerText(const KeptTrailer& kept) {
    if (kept.size <= 0) {
        return std::string();
    }
    return std::to_string(kept.size) + (kept.size == 1 ? " byte" : " bytes") +
           " after the lumps kept as they are (" + kept.reason + ")";
}

MapSummary SummarizeLoadedMap(const LightingCurve& curve, std::int32_t visible_limit) {
    MapSummary summary;
    summary.sky_text = sky_text;
    summary.entity_count = num_entities;

    for (std::size_t c = 0; c < light_class_names.size(); ++c) {
        std::int32_t count = 0;
        for (std::int32_t i = FindEntityByClass(-1, light_class_names[c]); i != -1;
             i = FindEntityByClass(i, light_class_names[c])) {
            ++count;
        }
        summary.lights[c] = {light_class_names[c], count};
        summary.light_count += count;
    }

    summary.lighting_size = bsp_data.lighting_size;
    summary.lighting_histogram = LoadedLightingHistogram();
    if (bsp_data.lighting && bsp_data.lighting_size > 0) {
        std::int64_t sum = 0;
        for (std::size_t value = 0; value < summary.lighting_histogram.size(); ++value) {
            sum += static_cast<std::int64_t>(value) * summary.lighting_histogram[value];
        }
        summary.lighting_mean = static_cast<double>(sum) / static_cast<double>(bsp_data.lighting_size);
    }

    for (const LumpInfo& info : lump_table) {
        summary.lump_sizes[static_cast<std::size_t>(info.number)] = LumpBytesOf(bsp_data, info.number).size;
    }

    for (const TrailerLump& lump : bsp_data.trailer.lumps) {
        summary.bspx_lumps.push_back({TrailerLumpName(lump), lump.length});
    }
    summary.kept_trailer = KeptTrailerOfLoadedMap();

    summary.curve = curve;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        summary.clamped_bytes[static_cast<std::size_t>(position)] =
            ClampedByteCount(summary.lighting_histogram, FactorOfPosition(position), curve);
        summary.above_limit_bytes[static_cast<std::size_t>(position)] =
            AboveLimitByteCount(summary.lighting_histogram, FactorOfPosition(position), curve, visible_limit);
    }
    summary.visible_limit = visible_limit;
    return summary;
}

std::int32_t AutoFactorPositionOfLoadedMap(const LightingCurve& curve, std::int64_t limit_units,
                                           std::int32_t visible_limit) {
    return AutoFactorPosition(LoadedLightingHistogram(), curve, limit_units, visible_limit);
}

}  // namespace lumivex
