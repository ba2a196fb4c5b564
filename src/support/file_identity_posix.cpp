// A file's identity on POSIX: its device and inode, links followed by stat;
// its version adds the size and the time of the last write.
#include <sys/stat.h>

#include "support/file_identity.h"

namespace lumivex {

namespace {

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileVersion VersionOf(const struct stat& info) {
    constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
    return FileVersion{IdentityOf(info), static_cast<std::int64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return IdentityOf(info);
}

std::optional<FileVersion> VersionOfFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return VersionOf(info);
}

std::optional<FileVersion> VersionOfOpenFile(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0) {
        return std::nullopt;
    }
    return VersionOf(info);
}

}  // namespace lumivex
