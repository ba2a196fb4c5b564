// A file's identity on Windows: its volume's serial number and its file
// index, read from a handle that follows links and asks for no access, so
// that a file open elsewhere, or a folder, can still be looked at.
#include <windows.h>

#include "support/file_identity.h"
#include "support/wide_text.h"

namespace lumivex {

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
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
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace lumivex
