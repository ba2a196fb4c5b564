// Pictures written by lumivex-cli: PNG, replaced like a map (a temporary
// file renamed over the target once complete).
#pragma once

#include <string>

#include "render/preview_scene.h"

namespace lumivex::cli {

// Ends the process through FatalError when the file cannot be written.
void WritePngFile(const std::string& path, const RgbImage& image);

}  // namespace lumivex::cli
