// Splits entity text into tokens: whitespace and comments are skipped,
// tokens are quoted or unquoted, lines are counted for messages, and
// "$include" pulls in another file (which always fails here, since the base
// directory for included files is never set).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivex {

inline constexpr int MAX_INCLUDES = 7;
inline constexpr int MAX_TOKEN_TEXT = 4096;
inline constexpr int MAX_SCRIPT_NAME = 1024;

struct ScriptFrame {
    std::string name;               // "memory buffer", or the expanded include path (at most 1023 bytes)
    std::unique_ptr<char[]> owned;  // the included file's text; empty for the memory frame
    const char* text = nullptr;
    const char* cursor = nullptr;
    const char* end = nullptr;
    std::int32_t line = 0;
};

extern std::array<ScriptFrame, MAX_INCLUDES> script_frames;
extern ScriptFrame* active_frame;

// The current token, NUL-terminated. A NUL copied from a quoted token ends
// it as text; the bytes after it still counted towards the length limit.
extern std::array<char, MAX_TOKEN_TEXT> token_text;

// Starts a new parse of the caller's bytes, read in place.
void OpenMemoryScript(const char* text, std::int32_t size);

// Reads the next token into token_text. cross_line false demands that it
// stand on the current line. False only when the caller's text is exhausted.
bool ReadToken(bool cross_line);

void PushScriptFile(const char* path);
bool FinishScriptFrame(bool cross_line);

// No script open and no token, as at program start.
void ResetScriptTokenizer();

}  // namespace lumivex
