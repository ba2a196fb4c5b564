// The summary of the loaded map, from the map store and the entity list.
#include "adjust/map_summary.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "adjust/map_edit.h"
#include "adjust/pre_factor.h"
#include "bsp/face_blocks.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"

namespace lumivex {

namespace {

// Counts the bytes as held, before curve, colour or factor. The result is empty when the lump is
// not in memory, even if its size is known.
LightingHistogram LoadedLightingHistogram() {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    return HistogramOf(bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size));
}

}  // namespace

// Values are counted before the factor is applied, so one pass over the lump can serve every
// slider position.
PreFactorCounts LoadedPreFactorCounts(const LightingCurve& curve, const LightingColour& colour,
                                      const FaceSelection& only) {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    std::vector<ByteRange> switchable_only;
    // Without faces the list stays empty and the base curve is used for all bytes. A save asserts
    // that the faces are there instead.
    if (!curve.IsNeutral() && bsp_data.faces) {
        switchable_only = SwitchableOnlyBytes(bsp_data, bsp_data.lighting_size);
    }
    const std::span<const std::uint8_t> lump(bsp_data.lighting.get(),
                                             static_cast<std::size_t>(bsp_data.lighting_size));
    const PreFactorRule rule(curve, colour, std::move(switchable_only));
    // Only a real selection goes on to SelectFaces, which needs the faces.
    if (only.HoldsEveryFace()) {
        return PreFactorCountsOf(lump, rule);
    }
    return PreFactorCountsOf(lump, rule, SelectFaces(bsp_data, only, bsp_data.lighting_size).bytes);
}

KeptTrailer KeptTrailerOfLoadedMap() {
    const MapTrailer& trailer = bsp_data.trailer;
    switch (trailer.kind) {
        case TrailerKind::kOther: return {trailer.size, "not a BSPX directory"};
        case TrailerKind::kFalseBspx: return {trailer.size, "a BSPX directory that lies about its sizes"};
        // Naming the remaining kinds instead of using a default lets the compiler warn when a new
        // kind is added.
        case TrailerKind::kNone:
        case TrailerKind::kBspx: break;
    }
    return {};
}

// A size of zero or less gives an empty text. A size of 1 gives "1 byte after the lumps kept as
// they are", followed by the reason in brackets.
std::string KeptTrailerText(const KeptTrailer& kept) {
    if (kept.size <= 0) {
        return std::string();
    }
    return std::to_string(kept.size) + (kept.size == 1 ? " byte" : " bytes") +
           " after the lumps kept as they are (" + kept.reason + ")";
}

MapSummary SummarizeLoadedMap(const LightingCurve& curve, std::int32_t visible_limit,
                              const LightingColour& colour) {
    MapSummary summary;
    summary.sky_text = sky_text;
    summary.entity_count = num_entities;

    for (std::size_t c = 0; c < light_class_names.size(); ++c) {
        std::int32_t count = 0;
        // The search starts at -1 and continues from the last hit; -1 as a result ends it.
        for (std::int32_t i = FindEntityByClass(-1, light_class_names[c]); i != -1;
             i = FindEntityByClass(i, light_class_names[c])) {
            ++count;
        }
        summary.lights[c] = {light_class_names[c], count};
        summary.light_count += count;
    }

    summary.lighting_size = bsp_data.lighting_size;
    summary.lighting_histogram = LoadedLightingHistogram();
    // The check keeps the division away from zero. The mean comes from the histogram without
    // reading the lump again: bytes 10, 10 and 40 sum to 60, and over 3 bytes that gives 20.
    if (bsp_data.lighting && bsp_data.lighting_size > 0) {
        std::int64_t sum = 0;
        for (std::size_t value = 0; value < summary.lighting_histogram.size(); ++value) {
            sum += static_cast<std::int64_t>(value) * summary.lighting_histogram[value];
        }
        summary.lighting_mean = static_cast<double>(sum) / static_cast<double>(bsp_data.lighting_size);
    }

    for (const LumpInfo& info : lump_table) {
        // Sizes are stored by lump number, not by place in the table, so the table's order does
        // not matter.
        summary.lump_sizes[static_cast<std::size_t>(info.number)] = LumpBytesOf(bsp_data, info.number).size;
    }

    for (const TrailerLump& lump : bsp_data.trailer.lumps) {
        summary.bspx_lumps.push_back({TrailerLumpName(lump), lump.length});
    }
    summary.kept_trailer = KeptTrailerOfLoadedMap();

    summary.curve = curve;
    summary.colour = colour;
    // The lump is read once here; the loop below only weighs these counts against each position's
    // factor.
    const PreFactorCounts counts = LoadedPreFactorCounts(curve, colour);
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const float factor = FactorOfPosition(position);
        const auto at = static_cast<std::size_t>(position);
        summary.clamped_bytes[at] = CountClamped(counts.bytes, factor);
        summary.above_limit_bytes[at] = CountAboveLimit(counts.bytes, factor, visible_limit);
        // Each sample is counted once, by its largest channel, so this is a number of samples
        // while the two lines above count bytes.
        summary.hue_kept_samples[at] = CountAboveLimit(counts.samples, factor, visible_limit);
    }
    summary.visible_limit = visible_limit;
    return summary;
}

// Chooses from the byte counts of the selection, not from the sample counts. An unheld lump gives
// no counts to weigh.
std::int32_t AutoFactorPositionOfLoadedMap(const LightingCurve& curve, std::int64_t limit_units,
                                           std::int32_t visible_limit, const LightingColour& colour,
                                           const FaceSelection& only) {
    return AutoFactorPositionOf(LoadedPreFactorCounts(curve, colour, only).bytes, limit_units, visible_limit);
}

}  // namespace lumivex
