// The sky name a save wrote, as its "Wrote" line gives it.
#include "cli/saved_sky.h"

#include "adjust/map_edit.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

std::string SavedSkyText() {
    return sky_text.empty() ? "no sky name" : "sky name \"" + EscapeControlBytes(sky_text) + "\"";
}

}  // namespace lumivex::cli
