#include "support/file_access.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "support/fatal_error.h"
#include "support/large_block.h"
#include "support/qdir.h"

namespace lumivex {

namespace detail {
std::string qdir;
}  // namespace detail

namespace {

std::string expanded_path;

// Streams open for writing, with the path that messages name.
std::vector<std::pair<std::FILE*, std::string>> output_names;

struct PendingReplace {
    std::FILE* stream = nullptr;
    std::string target;
    std::string temporary;
};
PendingReplace pending_replace;

const std::string& OutputName(std::FILE* stream) {
    for (const auto& entry : output_names) {
        if (entry.first == stream) {
            return entry.second;
        }
    }
    static const std::string unknown = "output file";
    return unknown;
}

void ForgetOutput(std::FILE* stream) {
    for (auto it = output_names.begin(); it != output_names.end(); ++it) {
        if (it->first == stream) {
            output_names.erase(it);
            return;
        }
    }
}

// Closes and removes the temporary file of an unfinished replacement.
void AbandonReplace() {
    if (pending_replace.stream != nullptr) {
        ForgetOutput(pending_replace.stream);
        std::fclose(pending_replace.stream);
    }
    if (!pending_replace.temporary.empty()) {
        std::remove(pending_replace.temporary.c_str());
    }
    pending_replace = PendingReplace{};
}

[[noreturn]] void FailReplace(const char* what, int error) {
    const std::string target = pending_replace.target;
    SetFatalCleanup(nullptr);
    AbandonReplace();
    FatalError("%s %s: %s", what, target.c_str(), std::strerror(error));
}

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

#ifdef _WIN32
int OpenForRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int OpenExclusive(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int SyncFile(std::FILE* stream) { return _commit(_fileno(stream)); }
bool ReplaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
int LastReplaceError() { return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO; }
// Opening a folder as a file fails with "Permission denied" here; the
// message names what the path really is.
int OpenFailure(const char* path) {
    const int error = errno;
    struct stat info {};
    if (error == EACCES && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    return error;
}
#else
int OpenForRead(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int OpenExclusive(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
int SyncFile(std::FILE* stream) { return fsync(fileno(stream)); }
bool ReplaceFile(const char* from, const char* to) { return std::rename(from, to) == 0; }
int LastReplaceError() { return errno; }
int OpenFailure(const char*) { return errno; }
#endif

}  // namespace

const char* ExpandPath(const char* path) {
    const std::string& base = detail::qdir;
    if (base.empty()) {
        FatalError("ExpandPath called without qdir set");
    }
    if (path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':')) {
        return path;
    }
    if (std::strstr(path, base.c_str()) != nullptr) {
        expanded_path = path;
    } else {
        expanded_path = base + path;
    }
    return expanded_path.c_str();
}

std::string DuplicateString(const char* text) { return std::string(text); }

std::int64_t FileLength(std::FILE* stream) {
#ifdef _WIN32
    const std::int64_t position = _ftelli64(stream);
    _fseeki64(stream, 0, SEEK_END);
    const std::int64_t length = _ftelli64(stream);
    _fseeki64(stream, position, SEEK_SET);
#else
    const std::int64_t position = ftello(stream);
    fseeko(stream, 0, SEEK_END);
    const std::int64_t length = ftello(stream);
    fseeko(stream, static_cast<off_t>(position), SEEK_SET);
#endif
    return length;
}

std::FILE* MustOpenRead(const char* path) {
    const int fd = OpenForRead(path);
    if (fd < 0) {
        FatalError("Error opening %s: %s", path, std::strerror(OpenFailure(path)));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        if (error == EISDIR) {
            FatalError("Error opening %s: %s", path, std::strerror(EISDIR));
        }
        FatalError("Error opening %s: %s", path, "Not a regular file");
    }
#ifdef _WIN32
    std::FILE* stream = _fdopen(fd, "rb");
#else
    std::FILE* stream = fdopen(fd, "rb");
#endif
    if (stream == nullptr) {
        FatalError("Error opening %s: %s", path, std::strerror(errno));
    }
    return stream;
}

std::FILE* MustOpenWrite(const char* path) {
    std::FILE* stream = std::fopen(path, "wb");
    if (stream == nullptr) {
        FatalError("Error opening %s: %s", path, std::strerror(OpenFailure(path)));
    }
    output_names.emplace_back(stream, path);
    return stream;
}

void MustRead(std::FILE* stream, void* buffer, std::int32_t count) {
    if (count <= 0) {
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (std::fread(buffer, 1, wanted, stream) != wanted) {
        FatalError("File read failure");
    }
}

void MustWrite(std::FILE* stream, const void* buffer, std::int32_t count) {
    if (count <= 0) {
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (std::fwrite(buffer, 1, wanted, stream) != wanted) {
        const int error = errno != 0 ? errno : EIO;
        if (stream == pending_replace.stream) {
            FailReplace("Error writing", error);
        }
        FatalError("Error writing %s: %s", OutputName(stream).c_str(), std::strerror(error));
    }
}

void MustCloseWrite(std::FILE* stream) {
    const std::string name = OutputName(stream);
    ForgetOutput(stream);
    errno = 0;
    if (std::fclose(stream) != 0) {
        FatalError("Error writing %s: %s", name.c_str(), std::strerror(errno != 0 ? errno : EIO));
    }
}

std::int32_t LoadWholeFile(const char* path, std::unique_ptr<char[]>& block) {
    std::FILE* stream = MustOpenRead(path);
    const std::int64_t length = FileLength(stream);
    if (length < 0 || length >= std::numeric_limits<std::int32_t>::max()) {
        std::fclose(stream);
        FatalError("Error opening %s: %s", path, "File too large");
    }
    const auto size = static_cast<std::int32_t>(length);
    // A file under the size limit may still not fit in memory: refused, not a crash.
    std::unique_ptr<char[]> loaded(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
    if (loaded == nullptr) {
        std::fclose(stream);
        FatalError("Error opening %s: %s", path, std::strerror(ENOMEM));
    }
    AdviseLargeBlock(loaded.get(), static_cast<std::size_t>(size));
    loaded[static_cast<std::size_t>(size)] = '\0';
    MustRead(stream, loaded.get(), size);
    std::fclose(stream);
    block = std::move(loaded);
    return size;
}

std::string TemporaryPathFor(const std::string& target) {
    std::size_t name_start = target.size();
    while (name_start > 0 && !IsSeparator(target[name_start - 1])) {
        --name_start;
    }
    return target.substr(0, name_start) + "." + target.substr(name_start) + ".lumivex-save";
}

std::FILE* MustBeginReplace(const char* target) {
    AbandonReplace();
    struct stat existing {};
    const bool target_exists = stat(target, &existing) == 0;
    if (target_exists && S_ISDIR(existing.st_mode)) {
        FatalError("Error opening %s: %s", target, std::strerror(EISDIR));
    }

    pending_replace.target = target;
    pending_replace.temporary = TemporaryPathFor(target);
    // A save that was killed leaves its temporary file; this save takes its place.
    std::remove(pending_replace.temporary.c_str());
    const int fd = OpenExclusive(pending_replace.temporary.c_str());
    if (fd < 0) {
        const int error = errno;
        pending_replace.temporary.clear();
        FailReplace("Error opening", error);
    }
#ifdef _WIN32
    pending_replace.stream = _fdopen(fd, "wb");
#else
    if (target_exists) {
        // The copy keeps the permissions of the file it replaces.
        fchmod(fd, existing.st_mode & 07777);
    }
    pending_replace.stream = fdopen(fd, "wb");
#endif
    if (pending_replace.stream == nullptr) {
        FailReplace("Error opening", errno);
    }
    output_names.emplace_back(pending_replace.stream, pending_replace.target);
    SetFatalCleanup(&AbandonReplace);
    return pending_replace.stream;
}

void MustFinishReplace(std::FILE* stream) {
    if (stream != pending_replace.stream || stream == nullptr) {
        FatalError("MustFinishReplace: no replacement is under way");
    }
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        FailReplace("Error writing", errno != 0 ? errno : EIO);
    }
    if (SyncFile(stream) != 0) {
        FailReplace("Error writing", errno);
    }
    ForgetOutput(stream);
    pending_replace.stream = nullptr;
    errno = 0;
    if (std::fclose(stream) != 0) {
        FailReplace("Error writing", errno != 0 ? errno : EIO);
    }
    if (!ReplaceFile(pending_replace.temporary.c_str(), pending_replace.target.c_str())) {
        FailReplace("Error replacing", LastReplaceError());
    }
    SetFatalCleanup(nullptr);
    pending_replace = PendingReplace{};
}

}  // namespace lumivex
