// The file-name rules that the core and every front end share: which
// characters end a folder name, a path's file-name part, the ".bsp" rule and
// the folder a file dialog starts in. Each rule takes a path style, so that
// both styles are tested on every system; callers leave it to the native one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// Which separators a path uses. The Windows rule for the dialogs' folder also
// folds ASCII letters to lower case, which is harmless there and wrong on a
// case-sensitive file system, so the POSIX rule keeps the case.
enum class PathStyle { kWindows, kPosix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
inline constexpr std::size_t MAX_DIALOG_PATH = 260;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
inline constexpr std::size_t MAX_DIALOG_PATH = 4096;
#endif

inline constexpr const char* BSP_EXTENSION = "bsp";

// kWindows: '/', '\' and a drive's ':' end a folder name; kPosix: '/' only.
bool IsPathSeparator(char c, PathStyle style = kNativePathStyle);

// Where the file name starts: just after the last separator, 0 without one.
std::size_t FileNameStart(std::string_view path, PathStyle style = kNativePathStyle);

// What follows the last separator; empty for a path that ends with one.
std::string FileNamePart(std::string_view path, PathStyle style = kNativePathStyle);

// The ".bsp" rule: a file name without any '.' gets ".bsp" on the full path;
// a name with a dot is used as given. The first form is told the file name
// (as a file dialog reports it), the second finds it in the path.
std::string WithMapExtension(const std::string& path, std::string_view file_name);
std::string WithMapExtension(const std::string& path, PathStyle style = kNativePathStyle);

// Whether two paths are one file's name by their text alone, as the system
// compares names: kWindows folds ASCII letter case and takes '/' for '\';
// kPosix compares byte for byte. Links and other names of one file are
// FileIdentity's to tell.
bool SameFileName(std::string_view a, std::string_view b, PathStyle style = kNativePathStyle);

// Copies the directory part of source into destination, for the next file
// dialog to start in. A source that does not fit capacity bytes with its NUL
// leaves destination as it was; one with no separator at all gives the empty
// string (the current directory). Dialogs give native paths, so the Windows
// rule looks for no '/':
//   kWindows: cut at the last '\' or ':' (a colon stays: "C:\X.BSP" and
//             "D:X.BSP" give "c:" and "d:"), then ASCII letters to lower case.
//   kPosix:   cut at the last '/', letter case kept; a file in the root
//             gives "/".
void ExtractDirectory(std::string_view source, std::string& destination, std::size_t capacity,
                      PathStyle style = kNativePathStyle);

}  // namespace lumivex
