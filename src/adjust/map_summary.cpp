// The summary of the loaded map, from the map store and the entity list.
#include "adjust/map_summary.h"

#include <cstddef>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"

namespace lumivex {

MapSummary SummarizeLoadedMap() {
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
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < bsp_data.lighting_size; ++i) {
        const std::uint8_t byte = bsp_data.lighting[static_cast<std::size_t>(i)];
        ++summary.lighting_histogram[byte];
        sum += byte;
    }
    if (bsp_data.lighting_size > 0) {
        summary.lighting_mean = static_cast<double>(sum) / static_cast<double>(bsp_data.lighting_size);
    }

    for (const LumpInfo& info : lump_table) {
        summary.lump_sizes[static_cast<std::size_t>(info.number)] = LumpBytesOf(bsp_data, info.number).size;
    }

    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const float factor = FactorOfPosition(position);
        std::int64_t clamped = 0;
        for (std::size_t byte = 0; byte < summary.lighting_histogram.size(); ++byte) {
            if (ScalingClamps(static_cast<std::int32_t>(byte), factor)) {
                clamped += summary.lighting_histogram[byte];
            }
        }
        summary.clamped_bytes[static_cast<std::size_t>(position)] = clamped;
    }
    return summary;
}

}  // namespace lumivex
