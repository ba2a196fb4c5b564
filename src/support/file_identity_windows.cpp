// A file's identity on Windows: its volume's serial number and its file
// index, read from a handle that follows links and asks for no access, so
// that a file open elsewhere, or a folder, can still be looked at. Its
// version adds the size and the time of the last write.
#include <windows.h>

#include <io.h>

#include "support/file_identity.h"
#include "support/wide_text.h"

namespace lumivex {

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOfFile(const std::string& path) {
    const HANDLE file =
        CreateFileW(WideSystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return info;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

FileVersion VersionOf(const BY_HANDLE_FILE_INFORMATION& info) {
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    const std::uint64_t written =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return FileVersion{IdentityOf(info), static_cast<std::int64_t>(size), static_cast<std::int64_t>(written)};
}

}  // namespace

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOfFile(path);
    if (!info) {
        return std::nullopt;
    }
    return IdentityOf(*info);
}

std::optional<FileVersion> VersionOfFile(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOfFile(path);
    if (!info) {
        return std::nullopt;
    }
    return VersionOf(*info);
}

std::optional<FileVersion> VersionOfOpenFile(std::FILE* stream) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || GetFileInformationByHandle(file, &info) == 0) {
        return std::nullopt;
    }
    return VersionOf(info);
}

}  // namespace lumivex
