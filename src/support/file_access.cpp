// File and string operations that do their whole job or end the process,
// and the safe replacement of a file. What differs between systems is in
// file_access_posix.cpp and file_access_windows.cpp.
#include "support/file_access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "support/fatal_error.h"
#include "support/file_access_platform.h"
#include "support/file_names.h"
#include "support/large_block.h"
#include "support/qdir.h"

namespace lumivex {

namespace detail {
std::string qdir;

void ResetQdir() { qdir.clear(); }
}  // namespace detail

namespace {

namespace platform = file_platform;

std::string expanded_path;

// Streams open for writing, with the path that messages name.
std::vector<std::pair<std::FILE*, std::string>> output_names;

struct PendingReplace {
    std::FILE* stream = nullptr;
    std::string target;     // as the caller named it, for messages
    std::string written;    // the file really replaced: target after its links
    std::string temporary;  // empty until this save has created it
    std::int64_t bytes_written = 0;
    std::int64_t bytes_sent = 0;  // of those, how many were started on their way to the disk
};
PendingReplace pending_replace;

// A replacement's bytes are started on their way to the disk each time
// this many more have been written, so that the disk works while the rest
// is written and the flush before the rename has little left to wait for.
// The flush alone still makes them durable.
constexpr std::int64_t kWriteBackStep = std::int64_t{4} << 20;

// A leftover's name ends so, and starts with a dot: hidden, never a map name.
constexpr char kTemporarySuffix[] = ".lumivex-save";
constexpr std::size_t kUniqueLength = 6;
constexpr int kNameAttempts = 100;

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

// Closes and removes the temporary file of an unfinished replacement; a
// temporary file of another save is never touched.
void AbandonReplace() {
    if (pending_replace.stream != nullptr) {
        ForgetOutput(pending_replace.stream);
        std::fclose(pending_replace.stream);
    }
    if (!pending_replace.temporary.empty()) {
        platform::RemoveTemporary(pending_replace.temporary);
    }
    pending_replace = PendingReplace{};
}

[[noreturn]] void FailReplace(const char* what, int error) {
    const std::string target = pending_replace.target;
    SetFatalCleanup(nullptr);
    AbandonReplace();
    FatalError("%s %s: %s", what, target.c_str(), std::strerror(error));
}

// The reason a call on an output stream failed. Some C libraries fail
// without setting errno; errno is cleared before each such call.
int OutputFailure() { return errno != 0 ? errno : EIO; }

[[noreturn]] void FailWrite(std::FILE* stream, int error) {
    if (stream == pending_replace.stream) {
        FailReplace("Error writing", error);
    }
    FatalError("Error writing %s: %s", OutputName(stream).c_str(), std::strerror(error));
}

void NoteWritten(std::FILE* stream, std::int64_t count) {
    if (stream != pending_replace.stream) {
        return;
    }
    pending_replace.bytes_written += count;
    const std::int64_t unsent = pending_replace.bytes_written - pending_replace.bytes_sent;
    if (unsent >= kWriteBackStep) {
        platform::StartWriteBack(stream, pending_replace.bytes_sent, unsent);
        pending_replace.bytes_sent = pending_replace.bytes_written;
    }
}

// What the descriptor is: 0 for a regular file, EISDIR for a folder, EINVAL
// for anything else (FIFO, device, socket).
int KindOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return errno;
    }
    if (S_ISREG(info.st_mode)) {
        return 0;
    }
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

const char* ReasonFor(int error) { return error == EINVAL ? "Not a regular file" : std::strerror(error); }

// ".NAME.XXXXXX.lumivex-save" beside the file: NAME is cut, never inside a
// UTF-8 character, so that the whole fits the folder's name limit.
std::string TemporaryNameFor(const std::string& written, std::mt19937_64& random) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t name_start = FileNameStart(written);
    std::string name = written.substr(name_start);
    const std::size_t fixed = 2 + kUniqueLength + sizeof kTemporarySuffix - 1;
    const std::size_t limit = platform::NameLimitBeside(written);
    const std::size_t room = limit > fixed ? limit - fixed : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    std::string unique(kUniqueLength, 'x');
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (char& c : unique) {
        c = kLetters[pick(random)];
    }
    return written.substr(0, name_start) + "." + name + "." + unique + kTemporarySuffix;
}

// A new temporary file of this save alone, created exclusively.
int CreateUniqueTemporary(const std::string& written, std::string& temporary) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = TemporaryNameFor(written, random);
        const int fd = platform::CreateTemporary(candidate);
        if (fd >= 0) {
            temporary = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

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
    const std::int64_t position = platform::Tell(stream);
    platform::SeekTo(stream, 0, SEEK_END);
    const std::int64_t length = platform::Tell(stream);
    platform::SeekTo(stream, position, SEEK_SET);
    return length;
}

std::FILE* MustOpenRead(const char* path) {
    const int fd = platform::OpenForRead(path);
    if (fd < 0) {
        FatalError("Error opening %s: %s", path, std::strerror(platform::OpenFailure(path)));
    }
    const int kind = KindOf(fd);
    if (kind != 0) {
        platform::CloseDescriptor(fd);
        FatalError("Error opening %s: %s", path, ReasonFor(kind));
    }
    std::FILE* stream = platform::StreamOf(fd, "rb");
    if (stream == nullptr) {
        FatalError("Error opening %s: %s", path, std::strerror(errno));
    }
    return stream;
}

std::FILE* MustOpenWrite(const char* path) {
    std::FILE* stream = platform::OpenStreamForWrite(path);
    if (stream == nullptr) {
        FatalError("Error opening %s: %s", path, std::strerror(platform::OpenFailure(path)));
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
    // In steps, so that a large lump starts on its way to the disk while
    // the rest of it is written.
    const auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(count, kWriteBackStep));
        errno = 0;
        if (std::fwrite(bytes, 1, static_cast<std::size_t>(step), stream) != static_cast<std::size_t>(step)) {
            FailWrite(stream, OutputFailure());
        }
        NoteWritten(stream, step);
        bytes += step;
        count -= step;
    }
}

namespace {

// A quarter of a megabyte stays in the core's cache between the read and
// the write; one copy runs at a time, so one buffer serves them all.
// Below 64 KB the kernel takes longer to set its copy up than the buffer
// takes to copy, and the stream's own buffer gathers such ranges into few
// writes.
constexpr std::int64_t kKernelCopyMinimum = std::int64_t{64} << 10;
std::uint8_t copy_buffer[256 << 10];

void CopyThroughBuffer(std::FILE* source, std::int64_t offset, std::int64_t length, std::FILE* stream,
                       const ByteFilter& filter, std::int64_t piece) {
    if (length <= 0) {
        return;
    }
    if (platform::SeekTo(source, offset, SEEK_SET) != 0) {
        FatalError("File read failure");
    }
    const std::int64_t whole_pieces = std::int64_t{sizeof copy_buffer} / piece * piece;
    while (length > 0) {
        const auto block = static_cast<std::int32_t>(std::min(length, whole_pieces));
        MustRead(source, copy_buffer, block);
        if (filter) {
            filter({copy_buffer, static_cast<std::size_t>(block)});
        }
        MustWrite(stream, copy_buffer, block);
        length -= block;
    }
}

// How much of the range the kernel copied to the stream's position, in
// steps as MustWrite writes; the stream is moved past it. A failure or a
// short copy stops it, and leaves the rest to the buffer, which names what
// went wrong.
std::int64_t CopyInKernel(std::FILE* source, std::int64_t offset, std::int64_t length, std::FILE* stream) {
    const std::int64_t position = platform::Tell(stream);
    if (position < 0) {
        return 0;
    }
    std::int64_t copied = 0;
    while (copied < length) {
        const std::int64_t step = std::min(length - copied, kWriteBackStep);
        const std::int64_t done =
            platform::CopyInKernel(source, offset + copied, stream, position + copied, step);
        copied += done;
        NoteWritten(stream, done);
        if (done < step) {
            break;
        }
    }
    errno = 0;
    if (copied > 0 && platform::SeekTo(stream, position + copied, SEEK_SET) != 0) {
        FailWrite(stream, OutputFailure());
    }
    return copied;
}

}  // namespace

void MustCopyRange(std::FILE* source, std::int64_t offset, std::int64_t length, std::FILE* stream,
                   const ByteFilter& filter, std::int64_t piece) {
    if (length <= 0) {
        return;
    }
    std::int64_t copied = 0;
    if (!filter && length >= kKernelCopyMinimum) {
        // The kernel writes at the file's position, so what the buffer holds goes first.
        errno = 0;
        if (std::fflush(stream) != 0) {
            FailWrite(stream, OutputFailure());
        }
        copied = CopyInKernel(source, offset, length, stream);
    }
    CopyThroughBuffer(source, offset + copied, length - copied, stream, filter, piece);
}

void MustRewindWrite(std::FILE* stream) {
    // The seek would flush the buffer itself, but its failure would not say
    // whether the flush or the seek failed.
    errno = 0;
    if (std::fflush(stream) != 0) {
        FailWrite(stream, OutputFailure());
    }
    errno = 0;
    if (std::fseek(stream, 0, SEEK_SET) != 0) {
        FailWrite(stream, OutputFailure());
    }
}

void MustCloseWrite(std::FILE* stream) {
    const std::string name = OutputName(stream);
    ForgetOutput(stream);
    errno = 0;
    if (std::fclose(stream) != 0) {
        FatalError("Error writing %s: %s", name.c_str(), std::strerror(OutputFailure()));
    }
}

std::int32_t MustReadableLength(std::FILE* stream, const char* path) {
    const std::int64_t length = FileLength(stream);
    if (length < 0 || length > MAX_READABLE_FILE_BYTES) {
        std::fclose(stream);
        FatalError("Error opening %s: %s", path, "File too large");
    }
    return static_cast<std::int32_t>(length);
}

std::int32_t LoadWholeFile(const char* path, std::unique_ptr<char[]>& block) {
    std::FILE* stream = MustOpenRead(path);
    const std::int32_t size = MustReadableLength(stream, path);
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

bool IsExistingSaveTarget(const char* path) { return platform::InspectSaveTarget(path).exists; }

std::FILE* MustBeginReplace(const char* target) {
    AbandonReplace();
    const platform::SaveTarget found = platform::InspectSaveTarget(target);
    if (found.refusal != 0) {
        FatalError("Error opening %s: %s", target, ReasonFor(found.refusal));
    }

    pending_replace.target = target;
    pending_replace.written = found.path;
    const int fd = CreateUniqueTemporary(found.path, pending_replace.temporary);
    if (fd < 0) {
        FailReplace("Error opening", errno);
    }
    platform::KeepOwnerAndMode(fd, found);
    pending_replace.stream = platform::StreamOf(fd, "wb");
    if (pending_replace.stream == nullptr) {
        const int error = errno;
        platform::CloseDescriptor(fd);
        FailReplace("Error opening", error);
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
        FailReplace("Error writing", OutputFailure());
    }
    if (const int error = platform::SyncFile(stream); error != 0) {
        FailReplace("Error writing", error);
    }
    ForgetOutput(stream);
    pending_replace.stream = nullptr;
    errno = 0;
    if (std::fclose(stream) != 0) {
        FailReplace("Error writing", OutputFailure());
    }
    if (const int error = platform::CommitTemporary(pending_replace.temporary, pending_replace.written);
        error != 0) {
        FailReplace("Error replacing", error);
    }
    SetFatalCleanup(nullptr);
    const PendingReplace done = std::exchange(pending_replace, PendingReplace{});
    // Until the folder is on the disk, a power loss may still undo the rename.
    if (const int error = platform::SyncFolderOf(done.written); error != 0) {
        FatalError("Error writing %s: %s", done.target.c_str(), std::strerror(error));
    }
}

}  // namespace lumivex
