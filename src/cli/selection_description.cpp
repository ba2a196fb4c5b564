// The selection's faces, bytes and counts, as a save's line and --info say them.
#include "cli/selection_description.h"

#include <array>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "adjust/lighting_selection.h"
#include "adjust/map_summary.h"
#include "adjust/pre_factor.h"
#include "bsp/map_store.h"
#include "cli/map_description.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

namespace {

using Counts = std::array<std::int64_t, MAX_SLIDER_POSITION + 1>;

// What --info counts over the selection, as it counts the whole map: the
// bytes as loaded, and their values before the factor as a save at the
// counted settings takes them.
struct SelectionCounts {
    // Both the text and the JSON description are filled from this one struct, so their figures
    // agree. The three Counts arrays are indexed by slider position itself, not by the distance
    // from the lowest position.
    std::int64_t faces = 0;
    std::int64_t bytes = 0;
    LightingHistogram histogram{};
    double mean = 0.0;
    Counts clamped{};
    Counts above{};
    Counts hue_kept{};
};

// Needs the map loaded. The histogram and mean describe the bytes as they are, while the arrays by
// position use values taken after curve and colour but before the factor.
SelectionCounts CountsOf(const SelectionChoice& choice, const AdjustmentSettings& counted) {
    SelectionCounts counts;
    const FaceSelection only = choice.Combined();
    const SelectedFaces selected = SelectedFacesOfLoadedMap(only);
    counts.faces = static_cast<std::int64_t>(selected.faces.size());
    counts.bytes = selected.ByteCount();
    counts.histogram = HistogramOfLoadedSelection(only);
    std::int64_t sum = 0;
    for (std::size_t value = 0; value < counts.histogram.size(); ++value) {
        // The index is the byte value, so this is a weighted sum: two bytes at 10 and two at 30
        // give 80, and 80 over 4 bytes is a mean of 20. With no bytes the mean stays 0 instead of
        // dividing by zero.
        sum += static_cast<std::int64_t>(value) * counts.histogram[value];
    }
    counts.mean = counts.bytes > 0 ? static_cast<double>(sum) / static_cast<double>(counts.bytes) : 0.0;
    // The values are gathered once, outside the loop, because they do not depend on the factor;
    // each position then only counts over them.
    const PreFactorCounts values = LoadedPreFactorCounts(counted.curve, counted.colour, only);
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const float factor = FactorOfPosition(position);
        const auto at = static_cast<std::size_t>(position);
        counts.clamped[at] = CountClamped(values.bytes, factor);
        counts.above[at] = CountAboveLimit(values.bytes, factor, counted.visible_limit);
        // The hue count runs over samples, unlike the two counts above, which run over single
        // bytes, so its figures are not comparable with theirs.
        counts.hue_kept[at] = CountAboveLimit(values.samples, factor, counted.visible_limit);
    }
    return counts;
}

// "  1.1 (-p 11): 42" for each position from first on.
void WriteByPosition(std::ostringstream& out, const Counts& counts, std::int32_t first) {
    for (std::int32_t position = first; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << counts[static_cast<std::size_t>(position)] << "\n";
    }
}

// The ordered JSON type keeps the keys in insertion order, so the factors appear from lowest
// position to highest.
nlohmann::ordered_json ByFactorJson(const Counts& counts) {
    nlohmann::ordered_json by_factor;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        by_factor[FactorText(position)] = counts[static_cast<std::size_t>(position)];
    }
    return by_factor;
}

std::string FacesAndBytes(std::int64_t faces, std::int64_t bytes) {
    return std::to_string(faces) + (faces == 1 ? " face, " : " faces, ") + std::to_string(bytes) +
           " lighting bytes";
}

}  // namespace

// Reads the loaded map, so RunSave calls it before the save that releases the map. Without a
// selection it returns an empty text and the "Wrote" line gains nothing.
std::string SelectionSavedText(const SelectionChoice& choice) {
    if (choice.HoldsEveryFace()) {
        return {};
    }
    const SelectedFaces selected = SelectedFacesOfLoadedMap(choice.Combined());
    return ", only " + FacesAndBytes(static_cast<std::int64_t>(selected.faces.size()), selected.ByteCount()) +
           " (" + EscapeControlBytes(SelectionName(choice)) + ")";
}

// Each part is counted separately, so a face held by two parts is counted in both.
std::string PartsSavedText(const std::vector<PartGiven>& parts) {
    std::string text;
    for (const PartGiven& part : parts) {
        const SelectedFaces selected = SelectedFacesOfLoadedMap(part.only.Combined());
        text += ", part '" + EscapeControlBytes(part.text) + "' (" +
                FacesAndBytes(static_cast<std::int64_t>(selected.faces.size()), selected.ByteCount()) + ")";
    }
    return text;
}

std::string DescribeLoadedSelection(const SelectionChoice& choice, const AdjustmentSettings& counted) {
    if (choice.HoldsEveryFace()) {
        return {};
    }
    const SelectionCounts counts = CountsOf(choice, counted);
    std::ostringstream out;
    out << "Selection:       " << EscapeControlBytes(SelectionName(choice)) << "\n";
    out << "Selected:        " << FacesAndBytes(counts.faces, counts.bytes) << " of " << bsp_data.num_faces
        << " faces";
    // Selected faces may carry no lighting bytes; the mean and the counts at 0 and 255 are then
    // left out of the line.
    if (counts.bytes > 0) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", counts.mean);
        out << ", mean " << mean << ", " << counts.histogram[0] << " at 0, " << counts.histogram[255]
            << " at 255";
    }
    out << "\n";
    // Only brighter positions can clamp.
    out << "Selected bytes clamped at 255" << CountedAfterText(counted.curve, counted.colour) << ":\n";
    WriteByPosition(out, counts.clamped, DEFAULT_SLIDER_POSITION + 1);
    out << "Selected bytes above the visible limit (" << counted.visible_limit << "):\n";
    // This list starts at the lowest position, because a limit under 255 can be passed even when
    // darkening: with a limit of 100, a value of 200 at factor 0.9 is still about 180.
    WriteByPosition(out, counts.above, MIN_SLIDER_POSITION);
    if (counted.keep_hue) {
        out << "Selected samples the hue rule scales to the visible limit (" << counted.visible_limit
            << "):\n";
        WriteByPosition(out, counts.hue_kept, MIN_SLIDER_POSITION);
    }
    return out.str();
}

// Without a selection the given text comes back untouched. Otherwise it is parsed, extended by one
// "selection" member and written anew, so map_json must be valid JSON holding an object.
std::string WithSelectionJson(const std::string& map_json, const SelectionChoice& choice,
                              const AdjustmentSettings& counted) {
    if (choice.HoldsEveryFace()) {
        return map_json;
    }
    using Json = nlohmann::ordered_json;
    const SelectionCounts counts = CountsOf(choice, counted);
    Json options = Json::array();
    for (const SelectionGiven& one : choice.given) {
        // Two inner pairs that each start with a string make an object, so every option becomes
        // one entry with "option" and "value". The value is the raw text, not the escaped form
        // used in the plain description.
        options.push_back(
            {{"option", FirstName(OptionTable()[static_cast<std::size_t>(one.id)])}, {"value", one.text}});
    }
    Json selection;
    selection["options"] = options;
    selection["faces"] = counts.faces;
    selection["lighting_bytes"] = counts.bytes;
    selection["lighting_mean"] = counts.mean;
    selection["lighting_histogram"] = counts.histogram;
    selection["lighting_bytes_clamped_by_factor"] = ByFactorJson(counts.clamped);
    selection["lighting_bytes_above_visible_limit_by_factor"] = ByFactorJson(counts.above);
    if (counted.keep_hue) {
        selection["lighting_samples_hue_kept_by_factor"] = ByFactorJson(counts.hue_kept);
    }
    Json map = Json::parse(map_json);
    map["selection"] = selection;
    // An indent of -1 gives a single line. The replace handler matters because option texts may
    // hold bytes that are not UTF-8, on which dump would otherwise throw.
    return map.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lumivex::cli
