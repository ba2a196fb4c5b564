// A Windows path is UTF-16; the core's text is UTF-8.
#include "support/path_text.h"

#include "support/wide_text.h"

namespace lumivex {

std::filesystem::path PathOfText(const std::string& text) {
    return std::filesystem::path(WideFromUtf8(text));
}

std::string TextOfPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace lumivex
