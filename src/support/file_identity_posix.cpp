// A file's identity on POSIX: its device and inode, links followed by stat.
#include <sys/stat.h>

#include "support/file_identity.h"

namespace lumivex {

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace lumivex
