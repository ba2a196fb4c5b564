// The selection's faces, bytes and counts, as a save's line and --info say them.
#include "cli/selection_description.h"

#include <array>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "adjust/lighting_selection.h"
#include "bsp/map_store.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

namespace {

using Counts = std::array<std::int64_t, MAX_SLIDER_POSITION + 1>;

// What --info counts over the selection, as it counts the whole map.
struct SelectionCounts {
    std::int64_t faces = 0;
    std::int64_t bytes = 0;
    LightingHistogram histogram{};
    double mean = 0.0;
    Counts clamped{};
    Counts above{};
};

SelectionCounts CountsOf(const SelectionChoice& choice, const LightingCurve& curve, std::int32_t limit) {
    SelectionCounts counts;
    const FaceSelection only = choice.Combined();
    const SelectedFaces selected = SelectedFacesOfLoadedMap(only);
    counts.faces = static_cast<std::int64_t>(selected.faces.size());
    counts.bytes = selected.ByteCount();
    counts.histogram = HistogramOfLoadedSelection(only);
    std::int64_t sum = 0;
    for (std::size_t value = 0; value < counts.histogram.size(); ++value) {
        sum += static_cast<std::int64_t>(value) * counts.histogram[value];
    }
    counts.mean = counts.bytes > 0 ? static_cast<double>(sum) / static_cast<double>(counts.bytes) : 0.0;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const float factor = FactorOfPosition(position);
        counts.clamped[static_cast<std::size_t>(position)] =
            ClampedByteCount(counts.histogram, factor, curve);
        counts.above[static_cast<std::size_t>(position)] =
            AboveLimitByteCount(counts.histogram, factor, curve, limit);
    }
    return counts;
}

std::string FacesAndBytes(std::int64_t faces, std::int64_t bytes) {
    return std::to_string(faces) + (faces == 1 ? " face, " : " faces, ") + std::to_string(bytes) +
           " lighting bytes";
}

}  // namespace

std::string SelectionSavedText(const SelectionChoice& choice) {
    if (choice.HoldsEveryFace()) {
        return {};
    }
    const SelectedFaces selected = SelectedFacesOfLoadedMap(choice.Combined());
    return ", only " + FacesAndBytes(static_cast<std::int64_t>(selected.faces.size()), selected.ByteCount()) +
           " (" + EscapeControlBytes(SelectionName(choice)) + ")";
}

std::string PartsSavedText(const std::vector<PartGiven>& parts) {
    std::string text;
    for (const PartGiven& part : parts) {
        const SelectedFaces selected = SelectedFacesOfLoadedMap(part.only.Combined());
        text += ", part '" + EscapeControlBytes(part.text) + "' (" +
                FacesAndBytes(static_cast<std::int64_t>(selected.faces.size()), selected.ByteCount()) + ")";
    }
    return text;
}

std::string DescribeLoadedSelection(const SelectionChoice& choice, const LightingCurve& curve,
                                    std::int32_t visible_limit) {
    if (choice.HoldsEveryFace()) {
        return {};
    }
    const SelectionCounts counts = CountsOf(choice, curve, visible_limit);
    std::ostringstream out;
    out << "Selection:       " << EscapeControlBytes(SelectionName(choice)) << "\n";
    out << "Selected:        " << FacesAndBytes(counts.faces, counts.bytes) << " of " << bsp_data.num_faces
        << " faces";
    if (counts.bytes > 0) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", counts.mean);
        out << ", mean " << mean << ", " << counts.histogram[0] << " at 0, " << counts.histogram[255]
            << " at 255";
    }
    out << "\n";
    out << "Selected bytes clamped at 255";
    if (!curve.IsNeutral()) {
        out << " after gamma " << GammaText(curve.gamma_step) << " and lift " << curve.lift;
    }
    out << ":\n";
    for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << counts.clamped[static_cast<std::size_t>(position)] << "\n";
    }
    out << "Selected bytes above the visible limit (" << visible_limit << "):\n";
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << counts.above[static_cast<std::size_t>(position)] << "\n";
    }
    return out.str();
}

std::string WithSelectionJson(const std::string& map_json, const SelectionChoice& choice,
                              const LightingCurve& curve, std::int32_t visible_limit) {
    if (choice.HoldsEveryFace()) {
        return map_json;
    }
    using Json = nlohmann::ordered_json;
    const SelectionCounts counts = CountsOf(choice, curve, visible_limit);
    Json clamped;
    Json above;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        clamped[FactorText(position)] = counts.clamped[static_cast<std::size_t>(position)];
        above[FactorText(position)] = counts.above[static_cast<std::size_t>(position)];
    }
    Json options = Json::array();
    for (const SelectionGiven& one : choice.given) {
        options.push_back(
            {{"option", FirstName(OptionTable()[static_cast<std::size_t>(one.id)])}, {"value", one.text}});
    }
    Json selection;
    selection["options"] = options;
    selection["faces"] = counts.faces;
    selection["lighting_bytes"] = counts.bytes;
    selection["lighting_mean"] = counts.mean;
    selection["lighting_histogram"] = counts.histogram;
    selection["lighting_bytes_clamped_by_factor"] = clamped;
    selection["lighting_bytes_above_visible_limit_by_factor"] = above;
    Json map = Json::parse(map_json);
    map["selection"] = selection;
    return map.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lumivex::cli
