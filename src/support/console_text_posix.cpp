// Text on POSIX streams: the bytes as they are.
#include "support/console_text.h"

namespace lumivex {

bool WriteText(std::FILE* stream, std::string_view utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

}  // namespace lumivex
