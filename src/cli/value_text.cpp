// Option values read digit by digit, so that no value is rounded on its
// way in and a long run of digits cannot overflow.
#include "cli/value_text.h"

#include "cli/child_process.h"
#include "render/preview_render.h"

namespace lumivex::cli {

namespace {

// A plain range test needs no locale, and a char that is negative is simply no digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, with a value that stops growing past limit so that a long
// run cannot overflow.
std::optional<std::int32_t> ParseDigits(const std::string& digits, std::int32_t limit) {
    // Without this check empty text would read as 0; the callers count on it to refuse a missing
    // number, as in ".5" or "640x".
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        // The value is at most limit before this step, so limit must not exceed 214748363 for the
        // next digit to fit in 32 bits. Leading zeros add nothing, so "007" gives 7 however many
        // zeros there are.
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

// Digits, then optionally a point and 1 to decimals digits: the value in
// units of 10^-decimals, at most limit of them.
std::optional<std::int64_t> ParseDecimal(const std::string& text, std::int32_t decimals, std::int64_t limit) {
    const std::size_t point = text.find('.');
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // A point must have digits after it, so "5." is refused, and extra digits are refused rather
    // than cut off.
    if (point != std::string::npos &&
        (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals))) {
        return std::nullopt;
    }
    std::int64_t scale = 1;
    for (std::int32_t i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    // Padding on the right gives each digit its place: with 3 decimals, "1.25" has the fraction
    // "25", which becomes "250", and the result is 1 * 1000 + 250 = 1250.
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    // Without a point, substr takes the whole text. Bounding the whole units by limit / scale
    // keeps the later product within limit.
    const std::optional<std::int32_t> units =
        ParseDigits(text.substr(0, point), static_cast<std::int32_t>(limit / scale));
    const std::optional<std::int32_t> parts = ParseDigits(fraction, static_cast<std::int32_t>(scale - 1));
    // With no decimals the fraction is empty and parts holds nothing, which is no error then.
    if (!units || (decimals > 0 && !parts)) {
        return std::nullopt;
    }
    const std::int64_t value = *units * scale + (decimals > 0 ? *parts : 0);
    // The whole units can pass while the fraction goes over: with 1 decimal and a limit of 105,
    // "10.9" has 10 allowed units but makes 109.
    return value <= limit ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Tenths with at most one digit after the point, from minimum to maximum.
std::optional<std::int32_t> ParseTenths(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    // The maximum is already in tenths, so it serves as the limit unchanged, and a result within
    // it fits the narrower return type.
    const std::optional<std::int64_t> tenths = ParseDecimal(text, 1, maximum);
    if (!tenths || *tenths < minimum) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*tenths);
}

}  // namespace

std::optional<std::int32_t> ParsePositionText(const std::string& text) {
    return ParseDigits(text, MAX_SLIDER_POSITION);
}

// The text is a factor and the result a slider position in tenths of it: "1.5" gives 15, if that
// is in range.
std::optional<std::int32_t> ParseBrightnessText(const std::string& text) {
    return ParseTenths(text, MIN_SLIDER_POSITION, MAX_SLIDER_POSITION);
}

std::optional<std::int32_t> ParseGammaText(const std::string& text) {
    return ParseTenths(text, MIN_GAMMA_STEP, MAX_GAMMA_STEP);
}

std::optional<std::int32_t> ParseLiftText(const std::string& text) {
    const std::optional<std::int32_t> lift = ParseDigits(text, MAX_LIFT);
    // ParseDigits has enforced the upper bound, so only the lower one is left; an empty result is
    // tested before it is read.
    return lift && *lift >= MIN_LIFT ? lift : std::nullopt;
}

std::optional<std::int32_t> ParseVisibleLimitText(const std::string& text) {
    const std::optional<std::int32_t> limit = ParseDigits(text, MAX_VISIBLE_LIMIT);
    return limit && *limit >= MIN_VISIBLE_LIMIT ? limit : std::nullopt;
}

std::optional<std::int32_t> ParseColourPercentText(const std::string& text) {
    const std::optional<std::int32_t> percent = ParseDigits(text, MAX_COLOUR_PERCENT);
    return percent && *percent >= MIN_COLOUR_PERCENT ? percent : std::nullopt;
}

std::optional<std::array<std::int32_t, 3>> ParseTintText(const std::string& text) {
    std::array<std::int32_t, 3> tint{};
    std::size_t start = 0;
    for (std::size_t c = 0; c < tint.size(); ++c) {
        // The last part runs to the end of the text, so a fourth value stays in it and its comma
        // fails the digit check.
        const std::size_t comma = c + 1 < tint.size() ? text.find(',', start) : text.size();
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> percent = ParseColourPercentText(text.substr(start, comma - start));
        if (!percent) {
            return std::nullopt;
        }
        tint[c] = *percent;
        // For "100,90,80" the parts start at 0, 4 and 7. After a trailing comma start equals the
        // text's size, which substr accepts, giving an empty part that is refused.
        start = comma + 1;
    }
    return tint;
}

// The result counts units of 10^-CLIP_LIMIT_DECIMALS, not whole percent.
std::optional<std::int64_t> ParsePercentText(const std::string& text) {
    return ParseDecimal(text, CLIP_LIMIT_DECIMALS, MAX_CLIP_LIMIT_UNITS);
}

std::optional<std::int32_t> ParseJobsText(const std::string& text) {
    const std::optional<std::int32_t> jobs = ParseDigits(text, MAX_JOBS);
    return jobs && *jobs > 0 ? jobs : std::nullopt;
}

std::optional<PictureSize> ParseSizeText(const std::string& text) {
    // Only a lower-case x separates the sides; a second one lands in the height and is refused
    // there as a non-digit.
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> width = ParseDigits(text.substr(0, cross), MAX_PICTURE_SIDE);
    const std::optional<std::int32_t> height = ParseDigits(text.substr(cross + 1), MAX_PICTURE_SIDE);
    if (!width || !height || *width < MIN_PICTURE_SIDE || *height < MIN_PICTURE_SIDE) {
        return std::nullopt;
    }
    return PictureSize{*width, *height};
}

std::string PositionRangeText() {
    return std::to_string(MIN_SLIDER_POSITION) + " to " + std::to_string(MAX_SLIDER_POSITION);
}

std::string FactorRangeText() {
    return FactorText(MIN_SLIDER_POSITION) + " to " + FactorText(MAX_SLIDER_POSITION);
}

std::string GammaRangeText() { return GammaText(MIN_GAMMA_STEP) + " to " + GammaText(MAX_GAMMA_STEP); }

std::string LiftRangeText() { return std::to_string(MIN_LIFT) + " to " + std::to_string(MAX_LIFT); }

std::string VisibleLimitRangeText() {
    return std::to_string(MIN_VISIBLE_LIMIT) + " to " + std::to_string(MAX_VISIBLE_LIMIT);
}

std::string ColourPercentRangeText() {
    return std::to_string(MIN_COLOUR_PERCENT) + " to " + std::to_string(MAX_COLOUR_PERCENT);
}

// The 1 is written out to match the test for more than zero in ParseJobsText; the two must change
// together.
std::string JobsRangeText() { return "1 to " + std::to_string(MAX_JOBS); }

std::string PictureSideRangeText() {
    return std::to_string(MIN_PICTURE_SIDE) + " to " + std::to_string(MAX_PICTURE_SIDE);
}

std::vector<std::string> CurveArguments(const LightingCurve& curve) {
    return {"--gamma=" + GammaText(curve.gamma_step), "--lift=" + std::to_string(curve.lift)};
}

std::vector<std::string> ColourArguments(const LightingColour& colour) {
    return {"--saturation=" + std::to_string(colour.saturation), "--tint=" + TintText(colour.tint)};
}

std::vector<std::string> LimitArguments(std::int32_t visible_limit, bool keep_hue) {
    std::vector<std::string> arguments = {"--visible-limit=" + std::to_string(visible_limit)};
    // The flag takes no value, so false is expressed by leaving it out.
    if (keep_hue) {
        arguments.emplace_back("--keep-hue");
    }
    return arguments;
}

}  // namespace lumivex::cli
