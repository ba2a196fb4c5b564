// The text of lumivex-cli's option values, read into numbers exactly (no
// floating point: "0.7" is position 7), and the curve written back as
// options for a child process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex::cli {

// A slider position written as plain decimal digits, MIN_SLIDER_POSITION to
// MAX_SLIDER_POSITION.
std::optional<std::int32_t> ParsePositionText(const std::string& text);

// The factor of a slider position, with at most one digit after the point,
// read as text so that "0.7" is position 7 exactly.
std::optional<std::int32_t> ParseBrightnessText(const std::string& text);

// A gamma step (MIN_GAMMA_STEP to MAX_GAMMA_STEP) written as 1.0 to 3.0
// with at most one digit after the point, read as text like -b.
std::optional<std::int32_t> ParseGammaText(const std::string& text);

// A lift written as plain decimal digits, MIN_LIFT to MAX_LIFT.
std::optional<std::int32_t> ParseLiftText(const std::string& text);

// A visible limit written as plain decimal digits, MIN_VISIBLE_LIMIT to
// MAX_VISIBLE_LIMIT.
std::optional<std::int32_t> ParseVisibleLimitText(const std::string& text);

// A saturation: a whole percent written as plain decimal digits,
// MIN_COLOUR_PERCENT to MAX_COLOUR_PERCENT.
std::optional<std::int32_t> ParseColourPercentText(const std::string& text);

// A tint: three such percents apart by commas, "110,100,90".
std::optional<std::array<std::int32_t, 3>> ParseTintText(const std::string& text);

// A percentage from 0 to 100 with at most CLIP_LIMIT_DECIMALS digits after
// the point, in the units of AutoFactorPosition.
std::optional<std::int64_t> ParsePercentText(const std::string& text);

// A whole number of maps saved at once, 1 to MAX_JOBS.
std::optional<std::int32_t> ParseJobsText(const std::string& text);

struct PictureSize {
    std::int32_t width = 1024;
    std::int32_t height = 768;
};

// "WxH" in plain decimal digits, each side MIN_PICTURE_SIDE to MAX_PICTURE_SIDE.
std::optional<PictureSize> ParseSizeText(const std::string& text);

// The ranges as help and usage errors name them: "0 to 20", "0.0 to 2.0".
std::string PositionRangeText();
std::string FactorRangeText();
std::string GammaRangeText();
std::string LiftRangeText();
std::string VisibleLimitRangeText();
std::string ColourPercentRangeText();
std::string JobsRangeText();
std::string PictureSideRangeText();

// "--gamma=G" and "--lift=A" for a child process that is to use the curve.
std::vector<std::string> CurveArguments(const LightingCurve& curve);

// "--saturation=S" and "--tint=R,G,B" for a child process that is to use
// the colour.
std::vector<std::string> ColourArguments(const LightingColour& colour);

// "--visible-limit=L", and "--keep-hue" when the hue is kept, for a child
// process that is to use them.
std::vector<std::string> LimitArguments(std::int32_t visible_limit, bool keep_hue);

}  // namespace lumivex::cli
