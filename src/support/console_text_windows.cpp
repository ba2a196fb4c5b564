// Text on Windows streams: UTF-16 to a console, UTF-8 bytes to anything else.
#include "support/console_text.h"

#include <io.h>
#include <windows.h>

#include "support/wide_text.h"

namespace lumivex {

namespace {

// The console behind the stream, or nullptr when it is redirected.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

}  // namespace

bool WriteText(std::FILE* stream, std::string_view utf8) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    }
    // Whatever the stream still holds goes first, in its order.
    std::fflush(stream);
    const std::wstring wide = WideFromUtf8(utf8);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const auto count = static_cast<DWORD>(wide.size() - done);
        if (WriteConsoleW(console, wide.data() + done, count, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace lumivex
