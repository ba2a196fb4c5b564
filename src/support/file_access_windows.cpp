// File access on Windows: the C runtime's descriptors and streams, every
// call on the wide form of the UTF-8 path (its "\\?\" form once it is long),
// so that a name outside the system's code page opens as it is; a device
// name refused as a target, which stat alone does not see; a rename that
// replaces and writes through. Windows keeps no owner or mode bits that a
// save could keep, and no interrupt handler removes the temporary file: a
// save ended by Ctrl-C can leave it behind.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "support/file_access_platform.h"
#include "support/wide_text.h"

namespace lumivex::file_platform {

namespace {

bool IsFolder(const char* path) {
    struct _stat64 info {};
    return _wstat64(WideSystemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int OpenForRead(const char* path) { return _wopen(WideSystemPath(path).c_str(), _O_RDONLY | _O_BINARY); }

std::FILE* OpenStreamForWrite(const char* path) { return _wfopen(WideSystemPath(path).c_str(), L"wb"); }

// Opening a folder as a file fails with "Permission denied" here; the
// message names what the path really is.
int OpenFailure(const char* path) {
    const int error = errno;
    return error == EACCES && IsFolder(path) ? EISDIR : error;
}

void CloseDescriptor(int fd) { _close(fd); }

std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }

std::int64_t Tell(std::FILE* stream) { return _ftelli64(stream); }

int SeekTo(std::FILE* stream, std::int64_t position, int whence) {
    return _fseeki64(stream, position, whence) == 0 ? 0 : -1;
}

// Every copy goes through the caller's buffer.
std::int64_t CopyInKernel(std::FILE*, std::int64_t, std::FILE*, std::int64_t, std::int64_t) { return 0; }

SaveTarget InspectSaveTarget(const std::string& target) {
    SaveTarget found;
    found.path = target;
    const std::wstring wide = WideSystemPath(target);
    struct _stat64 info {};
    if (_wstat64(wide.c_str(), &info) != 0) {
        // A device such as NUL has no entry that stat finds; opening it tells.
        const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            return found;
        }
        const bool device = _fstat64(fd, &info) == 0 && !S_ISREG(info.st_mode);
        _close(fd);
        if (device) {
            found.exists = true;
            found.refusal = EINVAL;
        }
        return found;
    }
    found.exists = true;
    if (S_ISDIR(info.st_mode)) {
        found.refusal = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        found.refusal = EINVAL;
    } else if (_waccess(wide.c_str(), 2) != 0) {
        found.refusal = errno;  // the read-only attribute
    }
    return found;
}

std::size_t NameLimitBeside(const std::string&) { return MAX_PATH - 5; }  // 255 characters

int CreateTemporary(const std::string& path) {
    return _wopen(WideSystemPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

void KeepOwnerAndMode(int, const SaveTarget&) {}

// The flush before the rename writes everything.
void StartWriteBack(std::FILE*, std::int64_t, std::int64_t) {}

int SyncFile(std::FILE* stream) { return _commit(_fileno(stream)) == 0 ? 0 : errno; }

int CommitTemporary(const std::string& temporary, const std::string& target) {
    if (MoveFileExW(WideSystemPath(temporary).c_str(), WideSystemPath(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return 0;
    }
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

void RemoveTemporary(const std::string& temporary) { _wremove(WideSystemPath(temporary).c_str()); }

// MOVEFILE_WRITE_THROUGH has already made the rename durable.
int SyncFolderOf(const std::string&) { return 0; }

}  // namespace lumivex::file_platform
