// Which file a path leads to, so that two names of one file are told
// apart from two files: a link, a chain of links, a hard link, or the same
// file named two ways.
#pragma once

#include <compare>
#include <cstdint>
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

}  // namespace lumivex
