// lumivex-cli --render: a picture of one map lit at the factor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "cli/factor_choice.h"
#include "cli/value_text.h"
#include "render/preview_scene.h"

namespace lumivex::cli {

struct RenderCommand {
    std::string input;
    std::string picture;
    FactorChoice factor;
    LightingCurve curve;
    LightingColour colour;
    std::optional<std::string> sky;  // the sky box drawn; nothing: the map's
    PreviewView view = PreviewView::kStart;
    std::string view_name;  // as the line printed names it
    PictureSize size;
    bool show_clipping = false;
    bool split = false;
    std::vector<std::string> wad_dirs;
};

// Writes the picture and says so, with the share of lighting bytes the
// factor clips; a fatal error ends the process instead.
int RunRender(const RenderCommand& command);

}  // namespace lumivex::cli
