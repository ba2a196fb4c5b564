// The --info summary of the loaded map: what lumivex-cli --info prints.
#include "cli/map_description.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "adjust/adjustments.h"
#include "adjust/map_summary.h"
#include "bsp/bsp_format.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

// The clause that ends the clamped-bytes heading, with its own leading space, or nothing when both
// settings are neutral. A curve gives " after gamma G and lift A" with both values, even if only
// one was changed.
std::string CountedAfterText(const LightingCurve& curve, const LightingColour& colour) {
    std::string text;
    if (!curve.IsNeutral()) {
        text.append(" after gamma ").append(GammaText(curve.gamma_step));
        text.append(" and lift ").append(std::to_string(curve.lift));
    }
    if (!colour.IsNeutral()) {
        // Without a curve the colour has to open the clause itself; after a curve it carries on
        // the same one with a comma.
        text.append(curve.IsNeutral() ? " after " : ", ").append(ColourText(colour));
    }
    return text;
}

// Takes one summary up front and builds the whole text in memory. DescribeOneMap prints it only
// once it is complete, so a fatal error on the way leaves no half summary on standard output.
std::string DescribeLoadedMap(const std::string& input, const AdjustmentSettings& counted) {
    const MapSummary summary = SummarizeLoadedMap(counted.curve, counted.visible_limit, counted.colour);
    std::ostringstream out;
    out << "Map:             " << EscapeControlBytes(input) << "\n";
    if (summary.sky_text.empty()) {
        out << "Sky name:        (none)\n";
    } else {
        out << "Sky name:        \"" << EscapeControlBytes(summary.sky_text) << "\"\n";
    }

    out << "Entities:        " << summary.entity_count << "\n";
    out << "Light entities:  " << summary.light_count << " (";
    // The separator goes before every class but the first, and an empty list leaves "()".
    for (std::size_t c = 0; c < summary.lights.size(); ++c) {
        out << (c == 0 ? "" : ", ") << summary.lights[c].class_name << " " << summary.lights[c].count;
    }
    out << ")\n";

    out << "Lighting bytes:  " << summary.lighting_size;
    // With no lighting bytes there is no mean to speak of, so the line ends after the 0. The JSON
    // form carries its mean and histogram either way.
    if (summary.lighting_size > 0) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", summary.lighting_mean);
        // The histogram is indexed by byte value, so entries 0 and 255 count the fully dark and
        // the fully bright bytes.
        out << ", mean " << mean << ", " << summary.lighting_histogram[0] << " at 0, "
            << summary.lighting_histogram[255] << " at 255";
    }
    out << "\n";

    out << "Lump sizes (bytes):\n";
    // The table sets the names and the order of the lines, while info.number picks the size. Its
    // rows can therefore be reordered without showing a wrong size.
    for (const LumpInfo& info : lump_table) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s %10lld\n", info.name,
                      static_cast<long long>(summary.lump_sizes[static_cast<std::size_t>(info.number)]));
        out << line;
    }
    // Only for a map with bytes after its lumps, so that other maps' text stays as it was.
    if (!summary.bspx_lumps.empty()) {
        out << "BSPX lumps (bytes):\n";
        for (const BspxLumpSize& lump : summary.bspx_lumps) {
            // Wider than the lump line above, because escaping can make a name longer than it is
            // in the map.
            char line[160];
            std::snprintf(line, sizeof line, "  %-24s %10lld\n", EscapeControlBytes(lump.name).c_str(),
                          static_cast<long long>(lump.size));
            out << line;
        }
    }
    if (summary.kept_trailer.size > 0) {
        out << "Trailing bytes:  " << KeptTrailerText(summary.kept_trailer) << "\n";
    }

    // Only brighter positions can clamp.
    out << "Lighting bytes clamped at 255" << CountedAfterText(summary.curve, summary.colour) << ":\n";
    // The counts are indexed by slider position itself, not by their place in this list, so
    // starting past the default needs no offset.
    for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << summary.clamped_bytes[static_cast<std::size_t>(position)] << "\n";
    }
    out << "Lighting bytes above the visible limit (" << summary.visible_limit << "):\n";
    // Runs over darker positions too, since a limit below 255 can be passed there: a byte of 250
    // at factor 0.9 is still 225, above a limit of 200.
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << summary.above_limit_bytes[static_cast<std::size_t>(position)] << "\n";
    }
    // The hue rule changes none of the counts above; what it changes is how
    // many samples it scales down, each to the limit.
    if (counted.keep_hue) {
        out << "Lighting samples the hue rule scales to the visible limit (" << summary.visible_limit
            << "):\n";
        for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
            out << "  " << FactorText(position) << " (-p " << position
                << "): " << summary.hue_kept_samples[static_cast<std::size_t>(position)] << "\n";
        }
    }
    return out.str();
}

// Counts with the same settings as the text form. ordered_json keeps keys in the order they are
// added, so that order is the order of the output.
std::string DescribeLoadedMapAsJson(const std::string& input, const AdjustmentSettings& counted) {
    const MapSummary summary = SummarizeLoadedMap(counted.curve, counted.visible_limit, counted.colour);
    // A json value is null until its first key is set, so a map without light classes gives null
    // here, not an empty object.
    nlohmann::ordered_json lights;
    for (const LightClassCount& light : summary.lights) {
        lights[light.class_name] = light.count;
    }
    nlohmann::ordered_json lump_sizes;
    for (const LumpInfo& info : lump_table) {
        lump_sizes[info.name] = summary.lump_sizes[static_cast<std::size_t>(info.number)];
    }
    nlohmann::ordered_json clamped;
    // Unlike the text, this lists the darker positions and the default as well, so scripts find
    // the same factor keys here as in the above-limit counts.
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        clamped[FactorText(position)] = summary.clamped_bytes[static_cast<std::size_t>(position)];
    }
    nlohmann::ordered_json above;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        above[FactorText(position)] = summary.above_limit_bytes[static_cast<std::size_t>(position)];
    }
    nlohmann::ordered_json map;
    map["map"] = input;
    // A missing sky name is null rather than an empty string. Both branches have to be json values
    // for the conditional to have one type.
    map["sky_name"] =
        summary.sky_text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(summary.sky_text);
    map["entities"] = summary.entity_count;
    map["light_entities"] = summary.light_count;
    map["light_entities_by_class"] = lights;
    map["lighting_bytes"] = summary.lighting_size;
    map["lighting_mean"] = summary.lighting_mean;
    map["lighting_histogram"] = summary.lighting_histogram;
    map["lump_sizes"] = lump_sizes;
    // Made an array at once, so that a map without BSPX lumps gives [] and not null.
    nlohmann::ordered_json bspx_lumps = nlohmann::ordered_json::array();
    for (const BspxLumpSize& lump : summary.bspx_lumps) {
        // The library reads a list of pairs that start with strings as an object, so each lump
        // becomes {"name", "size"}.
        bspx_lumps.push_back({{"name", lump.name}, {"size", lump.size}});
    }
    map["bspx_lumps"] = bspx_lumps;
    map["trailing_bytes"] = summary.kept_trailer.size;
    // Gamma goes out as text, spelled as in the summary for people, while lift stays a number.
    map["gamma"] = GammaText(summary.curve.gamma_step);
    map["lift"] = summary.curve.lift;
    map["saturation"] = summary.colour.saturation;
    map["tint"] = summary.colour.tint;
    map["lighting_bytes_clamped_by_factor"] = clamped;
    map["visible_limit"] = summary.visible_limit;
    map["lighting_bytes_above_visible_limit_by_factor"] = above;
    // The key is there only when the hue rule is on, so a script has to test for it.
    if (counted.keep_hue) {
        nlohmann::ordered_json hue_kept;
        for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
            hue_kept[FactorText(position)] = summary.hue_kept_samples[static_cast<std::size_t>(position)];
        }
        map["lighting_samples_hue_kept_by_factor"] = hue_kept;
    }
    // Map text is Windows-1252 bytes and a POSIX path any bytes; a byte
    // that is not UTF-8 becomes U+FFFD rather than failing the whole summary.
    return map.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace lumivex::cli
