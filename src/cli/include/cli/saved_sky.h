// How the lines that say what was written name the sky of a save.
#pragma once

#include <string>

namespace lumivex::cli {

// What a "Wrote" line says of the sky name a save wrote (sky_text):
// 'sky name "NAME"', or 'no sky name', with a note after it for a map whose
// entity text was read as the game reads it; the kept-text note in its place.
std::string SavedSkyText();

}  // namespace lumivex::cli
