// The settings of a save applied inside the selected blocks only.
#include "adjust/lighting_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "bsp/bspx_format.h"
#include "entities/entity_list.h"
#include "support/invariant.h"

namespace lumivex {

namespace {

// Each range clamped to a lump of size bytes; those left empty dropped.
std::vector<ByteRange> CutTo(const std::vector<ByteRange>& ranges, std::int64_t size) {
    std::vector<ByteRange> cut;
    for (const ByteRange& range : ranges) {
        const std::int64_t begin = std::clamp<std::int64_t>(range.begin, 0, size);
        const std::int64_t end = std::clamp<std::int64_t>(range.end, begin, size);
        if (begin < end) {
            cut.push_back({begin, end});
        }
    }
    return cut;
}

// The bytes of the selected samples in a lump of E5BGR9 samples.
std::vector<ByteRange> HdrSampleRanges(const std::vector<ByteRange>& ranges) {
    std::vector<ByteRange> samples;
    const auto hdr = static_cast<std::int64_t>(E5BGR9_SAMPLE_SIZE);
    for (const ByteRange& range : ranges) {
        samples.push_back({range.begin / LIGHTMAP_SAMPLE_BYTES * hdr,
                           (range.end + LIGHTMAP_SAMPLE_BYTES - 1) / LIGHTMAP_SAMPLE_BYTES * hdr});
    }
    return samples;
}

// The selection's bytes in the loaded map, not cut at the lump's end: the
// lump may still be in the map's file, and the filter cuts them at the lump
// it is given.
std::vector<ByteRange> SelectedBytesOfSave(const FaceSelection& selection) {
    LUMIVEX_ASSERT(bsp_data.faces);
    return SelectFaces(bsp_data, selection, std::numeric_limits<std::int64_t>::max()).bytes;
}

}  // namespace

ByteFilter WithinRanges(ByteFilter inner, std::vector<ByteRange> ranges) {
    if (!inner) {
        return {};
    }
    return [inner = std::move(inner), ranges = std::move(ranges)](std::span<std::uint8_t> bytes) {
        const std::vector<ByteRange> cut = CutTo(ranges, static_cast<std::int64_t>(bytes.size()));
        if (cut.empty()) {
            return;
        }
        std::vector<std::uint8_t> adjusted(bytes.begin(), bytes.end());
        inner(adjusted);
        for (const ByteRange& range : cut) {
            std::memcpy(bytes.data() + range.begin, adjusted.data() + range.begin,
                        static_cast<std::size_t>(range.end - range.begin));
        }
    };
}

SelectedFaces SelectedFacesOfLoadedMap(const FaceSelection& selection) {
    return SelectFaces(bsp_data, selection, bsp_data.lighting_size);
}

LightingTransform SelectedLightingTransformOf(const AdjustmentSettings& settings,
                                              std::vector<ByteRange> switchable_only) {
    LightingTransform transform = LightingTransformOf(settings, std::move(switchable_only));
    if (settings.only.HoldsEveryFace() || !transform.apply) {
        return transform;
    }
    // Where a byte lies decides whether it changes: the lump goes whole.
    return {WithinRanges(std::move(transform.apply), SelectedBytesOfSave(settings.only)), false};
}

TrailerTransform SelectedTrailerTransformOf(const AdjustmentSettings& settings,
                                            std::vector<ByteRange> switchable_only) {
    TrailerTransform transform = TrailerTransformOf(settings, std::move(switchable_only));
    if (settings.only.HoldsEveryFace() || transform.empty()) {
        return transform;
    }
    const std::vector<ByteRange> selected = SelectedBytesOfSave(settings.only);
    for (TrailerFilter& filter : transform) {
        const bool hdr = filter.lump_name == BSPX_HDR_LIGHTING;
        filter.apply = WithinRanges(std::move(filter.apply), hdr ? HdrSampleRanges(selected) : selected);
    }
    return transform;
}

std::int32_t LightStyleOf(std::int32_t entity) {
    LUMIVEX_ASSERT(entity >= 0 && entity < num_entities);
    // Read as the game reads a number: leading digits, 0 for none.
    return std::atoi(ValueOfKey(entity_table[static_cast<std::size_t>(entity)], "style").c_str());
}

void ScaleSelectedLights(const FaceSelection& selection) {
    if (selection.HoldsEveryFace()) {
        ScaleAllLights();
        return;
    }
    for (const char* class_name : light_class_names) {
        for (std::int32_t index = FindEntityByClass(-1, class_name); index != -1;
             index = FindEntityByClass(index, class_name)) {
            const std::int32_t style = LightStyleOf(index);
            if (std::find(selection.styles.begin(), selection.styles.end(), style) !=
                selection.styles.end()) {
                ScaleLightEntity(index);
            }
        }
    }
}

LightingHistogram HistogramOfLoadedSelection(const FaceSelection& selection) {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    const std::uint8_t* lighting = bsp_data.lighting.get();
    if (selection.HoldsEveryFace()) {
        return HistogramOf(lighting, static_cast<std::size_t>(bsp_data.lighting_size));
    }
    LightingHistogram histogram{};
    for (const ByteRange& range : SelectedFacesOfLoadedMap(selection).bytes) {
        const LightingHistogram part =
            HistogramOf(lighting + range.begin, static_cast<std::size_t>(range.end - range.begin));
        for (std::size_t value = 0; value < histogram.size(); ++value) {
            histogram[value] += part[value];
        }
    }
    return histogram;
}

}  // namespace lumivex
