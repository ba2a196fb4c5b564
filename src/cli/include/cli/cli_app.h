// lumivex-cli: the load and save workflow driven from a command line, for
// map makers who script their builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex::cli {

inline constexpr int EXIT_USAGE = 2;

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

// A percentage from 0 to 100 with at most CLIP_LIMIT_DECIMALS digits after
// the point, in the units of AutoFactorPosition.
std::optional<std::int64_t> ParsePercentText(const std::string& text);

// "--gamma=G" and "--lift=A" for a child process that is to use the curve.
std::vector<std::string> CurveArguments(const LightingCurve& curve);

struct PictureSize {
    std::int32_t width = 1024;
    std::int32_t height = 768;
};

// "WxH" in plain decimal digits, each side MIN_PICTURE_SIDE to MAX_PICTURE_SIDE.
std::optional<PictureSize> ParseSizeText(const std::string& text);

// Whatever the commands printed must reach standard output: a summary lost
// on a full disk is a failure, not a success. Flushes, and ends the process
// with "Error writing standard output: " and the reason when that fails.
// Called at each point where output must be out, and once at the end.
void FlushStandardOutput();

// What a "Wrote" line says of the sky name a save wrote (sky_text):
// 'sky name "NAME"', or 'no sky name'.
std::string SavedSkyText();

// Parses the arguments and runs the command. Gives the exit status; a fatal
// error ends the process with status 1 instead, except that --info reports
// a map it cannot read and goes on to the next (status 1 at the end).
int RunCli(int argc, const char* const* argv);

}  // namespace lumivex::cli
