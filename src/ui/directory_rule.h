// The folder the next open or save dialog starts in, taken from a chosen
// path by the rule of the system's path style. No Qt here, so that the rule
// is built and tested on every system the core is, Windows among them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// Which separators a path uses. The Windows rule also folds ASCII letters to
// lower case, which is harmless there and wrong on a case-sensitive file
// system, so the POSIX rule keeps the case.
enum class PathStyle { kWindows, kPosix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
inline constexpr std::size_t MAX_DIALOG_PATH = 260;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
inline constexpr std::size_t MAX_DIALOG_PATH = 4096;
#endif

// Copies the directory part of source into destination. A source that does
// not fit capacity bytes with its NUL leaves destination as it was; one with
// no separator at all gives the empty string (the current directory).
//   kWindows: cut at the last '\' or ':' (a colon stays: "C:\X.BSP" and
//             "D:X.BSP" give "c:" and "d:"), then ASCII letters to lower case.
//   kPosix:   cut at the last '/', letter case kept; a file in the root
//             gives "/".
void ExtractDirectory(std::string_view source, std::string& destination, std::size_t capacity,
                      PathStyle style = kNativePathStyle);

}  // namespace lumivex
