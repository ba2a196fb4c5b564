// The sky name a save wrote, as its "Wrote" line gives it.
#include "cli/saved_sky.h"

#include "adjust/map_edit.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

std::string SavedSkyText() {
    if (entity_reading == EntityReading::kKeptAsIs) {
        return KEPT_ENTITY_TEXT_NOTE;
    }
    std::string text = sky_text.empty() ? "no sky name" : "sky name \"" + EscapeControlBytes(sky_text) + "\"";
    if (entity_reading == EntityReading::kAsTheGame) {
        text += std::string(", ") + GAME_READING_NOTE;
    }
    return text;
}

}  // namespace lumivex::cli
