// The file-name rules shared by the core and the front ends.
#include "support/file_names.h"

#include "support/ascii_case.h"

namespace lumivex {

// Handles paths purely as text, under the separator and case rules of the given PathStyle. Finding
// the name scans back from the end, and the style-taking extension overload judges only that name.
// Directory extraction searches separately and writes into the caller's string.
bool IsPathSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::kWindows && (c == '\\' || c == ':'));
}

// A trailing separator gives path.size(), hence an empty name; no separator gives 0. On Windows
// "C:a.bsp" gives 2.
std::size_t FileNameStart(std::string_view path, PathStyle style) {
    std::size_t start = path.size();
    while (start > 0 && !IsPathSeparator(path[start - 1], style)) {
        --start;
    }
    return start;
}

std::string FileNamePart(std::string_view path, PathStyle style) {
    return std::string(path.substr(FileNameStart(path, style)));
}

std::string WithMapExtension(const std::string& path, std::string_view file_name) {
    // Dots in folders don't count: "v1.2/map" with name "map" gains the extension.
    if (file_name.find('.') != std::string_view::npos) {
        return path;
    }
    return path + "." + BSP_EXTENSION;
}

std::string WithMapExtension(const std::string& path, PathStyle style) {
    return WithMapExtension(path, FileNamePart(path, style));
}

bool SameFileName(std::string_view a, std::string_view b, PathStyle style) {
    if (style == PathStyle::kPosix || a.size() != b.size()) {
        return a == b;
    }
    const auto folded = [](char c) { return c == '/' ? '\\' : FoldAscii(c); };
    // The size check above keeps b[i] in range.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i])) {
            return false;
        }
    }
    return true;
}

void ExtractDirectory(std::string_view source, std::string& destination, std::size_t capacity,
                      PathStyle style) {
    // The extra 1 counts a terminating NUL: 7 characters need capacity 8. Longer input leaves
    // destination unchanged.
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
        // "/a" keeps its root "/", while "/a/b" gives "/a".
        destination.assign(source.substr(0, i == 0 ? 1 : i));
        return;
    }
    // A colon stays with its drive: "C:map" gives "C:", then "c:" after folding.
    destination.assign(source.substr(0, source[i] == ':' ? i + 1 : i));
    for (std::size_t k = 0; k < i; ++k) {
        destination[k] = FoldAscii(destination[k]);
    }
}

}  // namespace lumivex
