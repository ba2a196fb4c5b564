// The entity text read as the game engine reads it, for a lenient load of a
// map whose text the rules refuse but the game loads.
#pragma once

#include <cstdint>

namespace lumivex {

// Fills the entity table from size bytes of text by the engine's reading
// (docs/lenient.md): tokens split at whitespace and at the single-character
// tokens { } ( ) ' :, a quoted token runs to the next double quote whatever
// lines it crosses, and a NUL ends the text. True when the engine would load
// entities from it and every pair can be written back and read again by the
// rules; otherwise false, with the table empty. Never fails through
// FatalError.
bool ReadEntitiesAsGame(const char* text, std::int64_t size);

}  // namespace lumivex
