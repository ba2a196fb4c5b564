// Tokenizer of entity text: one stack of frames (the caller's text at the
// bottom, included files above it), one token buffer, line counts for messages.
#include "entities/script_tokenizer.h"

#include <cstring>
#include <utility>

#include "support/fatal_error.h"
#include "support/file_access.h"

namespace lumivex {

std::array<ScriptFrame, MAX_INCLUDES> script_frames;
ScriptFrame* active_frame = nullptr;
std::array<char, MAX_TOKEN_TEXT> token_text{};

namespace {

const char* const kMemoryFrameName = "memory buffer";

// Bytes compare as signed: everything up to the space, and every byte from
// 0x80 up, separates tokens.
bool IsWhitespace(char c) { return static_cast<signed char>(c) <= ' '; }

bool StartsComment(const ScriptFrame& frame) {
    const char c = *frame.cursor;
    if (c == ';' || c == '#') {
        return true;
    }
    return c == '/' && frame.cursor + 1 < frame.end && frame.cursor[1] == '/';
}

[[noreturn]] void LineIncomplete() { FatalError("Line %i is incomplete\n", active_frame->line); }

void ReleaseFrame(ScriptFrame& frame) { frame = ScriptFrame{}; }

// Copies the token at the cursor into token_text and terminates it. The
// token's end is found first and copied at once: stores into token_text
// byte by byte would make the compiler reload the frame after each one.
void CopyToken(ScriptFrame& frame) {
    const char* start = frame.cursor;
    const char* stop = nullptr;
    const char* next = nullptr;
    if (*start == '"') {
        ++start;
        const void* quote = std::memchr(start, '"', static_cast<std::size_t>(frame.end - start));
        stop = quote != nullptr ? static_cast<const char*>(quote) : frame.end;
        next = quote != nullptr ? stop + 1 : stop;
    } else {
        stop = start;
        while (stop < frame.end && !IsWhitespace(*stop) && *stop != ';') {
            ++stop;
        }
        next = stop;
    }
    const auto length = static_cast<std::size_t>(stop - start);
    if (length > MAX_TOKEN_TEXT - 1) {
        FatalError("Token too large on line %i\n", frame.line);
    }
    std::memcpy(token_text.data(), start, length);
    token_text[length] = '\0';
    frame.cursor = next;
}

}  // namespace

void OpenMemoryScript(const char* text, std::int32_t size) {
    // A parse cut off by a fatal error may have left included files open.
    for (ScriptFrame& frame : script_frames) {
        ReleaseFrame(frame);
    }
    ScriptFrame& memory = script_frames[0];
    memory.name = kMemoryFrameName;
    memory.text = text;
    memory.cursor = text;
    memory.end = text + size;
    memory.line = 1;
    active_frame = &memory;
}

bool ReadToken(bool cross_line) {
    for (;;) {
        ScriptFrame& frame = *active_frame;
        // Whitespace and comments.
        for (;;) {
            if (frame.cursor >= frame.end) {
                return FinishScriptFrame(cross_line);
            }
            const char c = *frame.cursor;
            if (IsWhitespace(c)) {
                ++frame.cursor;
                if (c == '\n') {
                    if (!cross_line) {
                        LineIncomplete();
                    }
                    ++frame.line;
                }
                continue;
            }
            if (StartsComment(frame)) {
                if (!cross_line) {
                    LineIncomplete();
                }
                const void* line_feed =
                    std::memchr(frame.cursor, '\n', static_cast<std::size_t>(frame.end - frame.cursor));
                if (line_feed == nullptr) {
                    frame.cursor = frame.end;
                    return FinishScriptFrame(cross_line);
                }
                frame.cursor = static_cast<const char*>(line_feed) + 1;
                ++frame.line;
                continue;
            }
            break;
        }

        CopyToken(frame);
        if (std::strcmp(token_text.data(), "$include") != 0) {
            return true;
        }
        // The path must follow on the same line; reading goes on in the new frame.
        ReadToken(false);
        PushScriptFile(token_text.data());
    }
}

void PushScriptFile(const char* path) {
    if (active_frame == &script_frames[MAX_INCLUDES - 1]) {
        FatalError("script file exceeded MAX_INCLUDES");
    }
    std::string name = ExpandPath(path);
    if (name.size() >= static_cast<std::size_t>(MAX_SCRIPT_NAME)) {
        FatalError("script file name exceeded MAX_SCRIPT_NAME (%i characters)", MAX_SCRIPT_NAME - 1);
    }
    std::unique_ptr<char[]> loaded;
    const std::int32_t length = LoadWholeFile(name.c_str(), loaded);

    ScriptFrame& frame = *++active_frame;
    frame.name = std::move(name);
    frame.owned = std::move(loaded);
    frame.text = frame.owned.get();
    frame.cursor = frame.text;
    frame.end = frame.text + length;
    frame.line = 1;
}

bool FinishScriptFrame(bool cross_line) {
    if (!cross_line) {
        LineIncomplete();
    }
    // Told apart by position, not by name: an included file's expanded path
    // may well read "memory buffer".
    if (active_frame == &script_frames[0]) {
        return false;
    }
    ReleaseFrame(*active_frame);
    --active_frame;
    return ReadToken(cross_line);
}

void ResetScriptTokenizer() {
    for (ScriptFrame& frame : script_frames) {
        frame = ScriptFrame{};
    }
    active_frame = nullptr;
    token_text.fill('\0');
}

}  // namespace lumivex
