/*
 * Works out the folder of a chosen path: the capacity check comes first, then the cut at the last
 * separator, then lower-casing under the Windows rule.
 */
#include "ui/directory_rule.h"

namespace lumivex {

void ExtractDirectory(std::string_view source, std::string& destination, std::size_t capacity,
                      PathStyle style) {
    if (source.size() + 1 > capacity) {
        return;
    }
    const char* separators = style == PathStyle::kWindows ? "\\:" : "/";
    const std::size_t i = source.find_last_of(separators);
    if (i == std::string_view::npos) {
        destination.clear();
        return;
    }
    if (style == PathStyle::kPosix) {
        destination.assign(source.substr(0, i == 0 ? 1 : i));
        return;
    }
    destination.assign(source.substr(0, source[i] == ':' ? i + 1 : i));
    // For "C:\Maps\A.BSP" i is 7, and the seven bytes "C:\Maps" become "c:\maps".
    for (std::size_t k = 0; k < i; ++k) {
        char& c = destination[k];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace lumivex
