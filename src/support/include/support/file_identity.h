// Which file a path leads to, so that two names of one file are told
// apart from two files: a link, a chain of links, a hard link, or the same
// file named two ways; and which version of it, so that a file written to
// in the meantime is told apart from the one looked at before.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace lumivex {

// Equal for every path that leads to the same file.
struct FileIdentity {
    std::uint64_t device = 0;  // the file system (a volume's serial number on Windows)
    std::uint64_t index = 0;   // the file within it (inode, or Windows' file index)
    auto operator<=>(const FileIdentity&) const = default;
};

// The file at path after following every link; nothing when there is none
// (or it cannot be looked at). Reads nothing of the file.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// A file with its size and the time it was last written: equal twice when
// nothing has been written to the file in between, as far as the size and
// the system's clock tell.
struct FileVersion {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // in the system's units: nanoseconds on POSIX, 100 ns on Windows
    auto operator<=>(const FileVersion&) const = default;
};

// The version of the file at path, links followed; of the file a stream
// has open. Nothing when it cannot be looked at.
std::optional<FileVersion> VersionOfFile(const std::string& path);
std::optional<FileVersion> VersionOfOpenFile(std::FILE* stream);

}  // namespace lumivex
