// The settings of a save applied inside the selected blocks only.
#include "adjust/lighting_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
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
        // begin is clamped first and end then against begin, so a range past the lump turns empty
        // instead of negative. With size 100, {90, 130} becomes {90, 100}, while {120, 130}
        // becomes {100, 100} and is dropped below.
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
        // The begin rounds down and the end rounds up, so a sample touched in part is taken whole.
        // With 3 bytes a lightmap sample and 4 an HDR one, {4, 10} covers samples 1 to 3 and gives
        // {4, 16}.
        samples.push_back({range.begin / LIGHTMAP_SAMPLE_BYTES * hdr,
                           (range.end + LIGHTMAP_SAMPLE_BYTES - 1) / LIGHTMAP_SAMPLE_BYTES * hdr});
    }
    return samples;
}

// The selection's bytes in the loaded map, not cut at the lump's end: the
// lump may still be in the map's file, and the filter cuts them at the lump
// it is given.
std::vector<ByteRange> SelectedBytesOfSave(const FaceSelection& selection) {
    // A selection is resolved through the faces, and a map loaded for one save with a neutral
    // curve is read without asking for them. Callers therefore come here only for a selection that
    // does not hold every face, or for a part.
    LUMIVEX_ASSERT(bsp_data.faces);
    return SelectFaces(bsp_data, selection, std::numeric_limits<std::int64_t>::max()).bytes;
}

// A part's curve applies to the base light's blocks only, as the map's does.
std::vector<ByteRange> SwitchableBytesOfPart(const AdjustmentSettings& settings) {
    // A neutral curve needs no split between the blocks, so the map is not searched and the faces
    // are not needed for it.
    return settings.curve.IsNeutral()
               ? std::vector<ByteRange>{}
               : SwitchableOnlyBytes(bsp_data, std::numeric_limits<std::int64_t>::max());
}

// Looks at the listed styles alone. Whether a selection holds every face is a separate question,
// which ScaleSelectedLights asks first for the whole map's settings.
bool HoldsStyle(const FaceSelection& only, std::int32_t style) {
    return std::find(only.styles.begin(), only.styles.end(), style) != only.styles.end();
}

// One step of a save with parts: a filter (empty: the bytes as loaded) and
// the bytes it writes (nothing: every byte).
struct Layer {
    ByteFilter apply;
    // An empty list differs from nullopt: it selects no byte, so the layer writes nothing.
    std::optional<std::vector<ByteRange>> ranges;
};

// Each layer's bytes from the lump as handed in, written in order, so that
// a later layer wins; a byte no layer holds stays as it was.
ByteFilter Layered(std::vector<Layer> layers) {
    // Without a filter in the list the layers could only copy the loaded bytes onto themselves.
    // The empty result lets a caller see that the lump needs no work.
    if (std::none_of(layers.begin(), layers.end(), [](const Layer& layer) { return bool(layer.apply); })) {
        return {};
    }
    return [layers = std::move(layers)](std::span<std::uint8_t> bytes) {
        // Every layer starts from this copy, not from what the layer before it wrote, so
        // overlapping layers do not add up. If the map doubles a byte of 10 and a part triples it,
        // the result is 30, not 60.
        const std::vector<std::uint8_t> loaded(bytes.begin(), bytes.end());
        const auto size = static_cast<std::int64_t>(bytes.size());
        for (const Layer& layer : layers) {
            // A layer without a filter still writes its ranges: it puts the loaded bytes back over
            // an earlier layer, so a part with neutral settings stays as loaded inside a
            // brightened map.
            std::vector<std::uint8_t> adjusted = loaded;
            if (layer.apply) {
                layer.apply(adjusted);
            }
            for (const ByteRange& range :
                 layer.ranges ? CutTo(*layer.ranges, size) : CutTo({{0, size}}, size)) {
                std::memcpy(bytes.data() + range.begin, adjusted.data() + range.begin,
                            static_cast<std::size_t>(range.end - range.begin));
            }
        }
    };
}

// The whole map's settings (inside their selection, if any), then each part.
template <typename FilterOf>
ByteFilter LayeredFilterOf(const AdjustmentSettings& settings, FilterOf&& filter_of,
                           const std::vector<ByteRange>& switchable_only, bool hdr) {
    // A selection is counted in bytes of the lighting lump. The HDR lump holds its samples in
    // another size, so the ranges are converted before they can index it.
    const auto ranges_of = [hdr](const FaceSelection& only) {
        const std::vector<ByteRange> selected = SelectedBytesOfSave(only);
        return hdr ? HdrSampleRanges(selected) : selected;
    };
    std::vector<Layer> layers;
    // The whole map's layer must come first, since Layered lets later layers win. Using nullopt
    // when every face is held also avoids looking up the faces.
    layers.push_back({filter_of(settings, switchable_only), settings.only.HoldsEveryFace()
                                                                ? std::nullopt
                                                                : std::optional(ranges_of(settings.only))});
    for (const LightingPart& part : settings.parts.List()) {
        // Each part has a curve of its own, so its switchable bytes are worked out from its own
        // settings and not taken from the whole map's list.
        layers.push_back(
            {filter_of(part.settings, SwitchableBytesOfPart(part.settings)), ranges_of(part.only)});
    }
    return Layered(std::move(layers));
}

}  // namespace

// A part's settings hold a LightingParts in turn, so the types nest. Defaulted here, these members
// are generated where both types are complete.
LightingParts::LightingParts() = default;
LightingParts::LightingParts(const LightingParts& other) = default;
LightingParts::LightingParts(LightingParts&& other) noexcept = default;
LightingParts& LightingParts::operator=(const LightingParts& other) = default;
LightingParts& LightingParts::operator=(LightingParts&& other) noexcept = default;
LightingParts::~LightingParts() = default;

ByteFilter WithinRanges(ByteFilter inner, std::vector<ByteRange> ranges) {
    // An empty filter stays empty instead of becoming a wrapper that does nothing, so callers can
    // still test for it.
    if (!inner) {
        return {};
    }
    return [inner = std::move(inner), ranges = std::move(ranges)](std::span<std::uint8_t> bytes) {
        // The ranges may reach past the lump, as SelectedBytesOfSave does not know its size; they
        // are cut here, once the size is known. If nothing remains, the return comes before the
        // copy of the lump is made.
        const std::vector<ByteRange> cut = CutTo(ranges, static_cast<std::int64_t>(bytes.size()));
        if (cut.empty()) {
            return;
        }
        // The filter runs over a copy of the full lump because its switchable ranges count from
        // the lump's start. Handing it a selected range alone would shift those offsets.
        std::vector<std::uint8_t> adjusted(bytes.begin(), bytes.end());
        inner(adjusted);
        for (const ByteRange& range : cut) {
            std::memcpy(bytes.data() + range.begin, adjusted.data() + range.begin,
                        static_cast<std::size_t>(range.end - range.begin));
        }
    };
}

// Unlike the ranges of a save, these are limited to the lighting size, so they can index the held
// lighting directly.
SelectedFaces SelectedFacesOfLoadedMap(const FaceSelection& selection) {
    return SelectFaces(bsp_data, selection, bsp_data.lighting_size);
}

LightingTransform SelectedLightingTransformOf(const AdjustmentSettings& settings,
                                              std::vector<ByteRange> switchable_only) {
    if (!settings.parts.List().empty()) {
        const auto filter_of = [](const AdjustmentSettings& layer, const std::vector<ByteRange>& switchable) {
            return LightingTransformOf(layer, switchable).apply;
        };
        // The flag is false for the same reason as at the end of this function: the layers go by a
        // byte's place in the lump.
        return {LayeredFilterOf(settings, filter_of, switchable_only, false), false};
    }
    LightingTransform transform = LightingTransformOf(settings, std::move(switchable_only));
    // Both cases hand the transform back with its own flag, and neither needs the faces.
    if (settings.only.HoldsEveryFace() || !transform.apply) {
        return transform;
    }
    // Where a byte lies decides whether it changes: the lump goes whole.
    return {WithinRanges(std::move(transform.apply), SelectedBytesOfSave(settings.only)), false};
}

TrailerTransform SelectedTrailerTransformOf(const AdjustmentSettings& settings,
                                            std::vector<ByteRange> switchable_only) {
    if (!settings.parts.List().empty()) {
        TrailerTransform transform;
        // Layers are stacked per lump, so each BSPX lump gets its own pass over the settings, and
        // filter_of picks that lump's filter out of the transform of one layer.
        for (const char* name : {BSPX_RGB_LIGHTING, BSPX_HDR_LIGHTING}) {
            const auto filter_of = [name](const AdjustmentSettings& layer,
                                          const std::vector<ByteRange>& switchable) {
                for (TrailerFilter& filter : TrailerTransformOf(layer, switchable)) {
                    if (filter.lump_name == name) {
                        return std::move(filter.apply);
                    }
                }
                // Settings that leave this lump alone give an empty filter, which Layered takes as
                // the loaded bytes.
                return ByteFilter{};
            };
            // A lump that no layer changes is left out of the transform.
            if (ByteFilter apply =
                    LayeredFilterOf(settings, filter_of, switchable_only, name == BSPX_HDR_LIGHTING)) {
                transform.push_back({name, std::move(apply)});
            }
        }
        return transform;
    }
    TrailerTransform transform = TrailerTransformOf(settings, std::move(switchable_only));
    if (settings.only.HoldsEveryFace() || transform.empty()) {
        return transform;
    }
    // The selection is resolved once and shared by the filters; only the HDR one needs it
    // converted.
    const std::vector<ByteRange> selected = SelectedBytesOfSave(settings.only);
    for (TrailerFilter& filter : transform) {
        const bool hdr = filter.lump_name == BSPX_HDR_LIGHTING;
        filter.apply = WithinRanges(std::move(filter.apply), hdr ? HdrSampleRanges(selected) : selected);
    }
    return transform;
}

// Links a light entity to a selection, whose styles are compared with this number. A value of
// "32b" reads as 32, and a negative number stays negative.
std::int32_t LightStyleOf(std::int32_t entity) {
    LUMIVEX_ASSERT(entity >= 0 && entity < num_entities);
    // Read as the game reads a number: leading digits, 0 for none.
    return std::atoi(ValueOfKey(entity_table[static_cast<std::size_t>(entity)], "style").c_str());
}

void ScaleSelectedLights(const AdjustmentSettings& settings) {
    // With one setting for the whole map no style has to be read. The factor is set before the
    // scaling, which receives only the colour as an argument.
    if (settings.only.HoldsEveryFace() && settings.parts.List().empty()) {
        SetBrightnessFactor(settings.slider_position);
        ScaleAllLights(settings.colour);
        return;
    }
    for (const char* class_name : light_class_names) {
        for (std::int32_t index = FindEntityByClass(-1, class_name); index != -1;
             index = FindEntityByClass(index, class_name)) {
            const std::int32_t style = LightStyleOf(index);
            // Each light is scaled at most once, by the last settings that match its style. If the
            // whole map and two parts all match style 32, the second part alone scales it.
            const AdjustmentSettings* scaled_by = nullptr;
            if (settings.only.HoldsEveryFace() || HoldsStyle(settings.only, style)) {
                scaled_by = &settings;
            }
            // The loop runs to the end without a break so that a later part wins, the same order
            // Layered gives the lightmap bytes. A light and the blocks it lit thus follow the same
            // settings.
            for (const LightingPart& part : settings.parts.List()) {
                scaled_by = HoldsStyle(part.only, style) ? &part.settings : scaled_by;
            }
            if (scaled_by != nullptr) {
                SetBrightnessFactor(scaled_by->slider_position);
                ScaleLightEntity(index, scaled_by->colour);
            }
        }
    }
    // The loop leaves the factor at that of the last scaled light, so the whole map's factor is
    // put back for the code that runs next.
    SetBrightnessFactor(settings.slider_position);
}

LightingHistogram HistogramOfLoadedSelection(const FaceSelection& selection) {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    const std::uint8_t* lighting = bsp_data.lighting.get();
    // The full lump is counted without resolving a selection, so this path needs no faces.
    if (selection.HoldsEveryFace()) {
        return HistogramOf(lighting, static_cast<std::size_t>(bsp_data.lighting_size));
    }
    LightingHistogram histogram{};
    // The ranges are already cut at the lighting size, which keeps the pointer below within the
    // held lump. Counts are added up value by value over the ranges.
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
