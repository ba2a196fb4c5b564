// File access on POSIX systems: links followed to the file they name, the
// replaced file's owner and mode kept, the folder synced after a rename, and
// an interrupted save's temporary file removed by its signal handler.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_access_platform.h"
#include "support/signal_set.h"

namespace lumivex::file_platform {

namespace {

// Links followed before a save gives up, as the kernel's own limit for a path.
constexpr int kMaxLinks = 40;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kInterruptCount = sizeof kInterrupts / sizeof kInterrupts[0];

// The signal handler may only read what is already in memory: the path
// lives in a fixed buffer, and the flag says whether it is ours to remove.
char temporary_path[PATH_MAX + 1];
volatile std::sig_atomic_t temporary_armed = 0;
struct sigaction previous_actions[kInterruptCount];
bool handlers_installed = false;

extern "C" void RemoveTemporaryOnInterrupt(int signal_number) {
    if (temporary_armed != 0) {
        unlink(temporary_path);
        temporary_armed = 0;
    }
    // Ends as the signal would have: the raised signal waits until this
    // handler returns, then meets the action that was there before.
    for (std::size_t i = 0; i < kInterruptCount; ++i) {
        if (kInterrupts[i] == signal_number) {
            sigaction(signal_number, &previous_actions[i], nullptr);
        }
    }
    raise(signal_number);
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = &RemoveTemporaryOnInterrupt;
    action.sa_mask = SignalSetOf(kInterrupts);
    for (std::size_t i = 0; i < kInterruptCount; ++i) {
        sigaction(kInterrupts[i], nullptr, &previous_actions[i]);
        // An interrupt the user chose to ignore (nohup) stays ignored.
        if (previous_actions[i].sa_handler != SIG_IGN) {
            sigaction(kInterrupts[i], &action, nullptr);
        }
    }
    handlers_installed = true;
}

void RestoreHandlers() {
    if (!handlers_installed) {
        return;
    }
    for (std::size_t i = 0; i < kInterruptCount; ++i) {
        sigaction(kInterrupts[i], &previous_actions[i], nullptr);
    }
    handlers_installed = false;
}

// Interrupts wait while the temporary file and its flag change together.
class InterruptsHeld {
  public:
    InterruptsHeld() {
        const sigset_t set = SignalSetOf(kInterrupts);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  private:
    sigset_t previous_{};
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// An open that a signal interrupted opened nothing and is made again: it
// creates nothing, or truncates what it truncated already. A create that
// must be new (the temporary) is not, since the interrupted one may have
// made the file.
int OpenForRead(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::FILE* OpenStreamForWrite(const char* path) {
    std::FILE* stream = nullptr;
    do {
        stream = std::fopen(path, "wb");
    } while (stream == nullptr && errno == EINTR);
    return stream;
}

int OpenFailure(const char*) { return errno; }

void CloseDescriptor(int fd) { close(fd); }

std::FILE* StreamOf(int fd, const char* mode) { return fdopen(fd, mode); }

std::int64_t Tell(std::FILE* stream) { return ftello(stream); }

int SeekTo(std::FILE* stream, std::int64_t position, int whence) {
    return fseeko(stream, static_cast<off_t>(position), whence);
}

std::int64_t CopyInKernel(std::FILE* from, std::int64_t offset, std::FILE* to, std::int64_t to_offset,
                          std::int64_t length) {
    auto from_at = static_cast<off_t>(offset);
    auto to_at = static_cast<off_t>(to_offset);
    std::int64_t copied = 0;
    while (copied < length) {
        const ssize_t step = copy_file_range(fileno(from), &from_at, fileno(to), &to_at,
                                             static_cast<std::size_t>(length - copied), 0);
        if (step <= 0) {
            break;
        }
        copied += step;
    }
    return copied;
}

SaveTarget InspectSaveTarget(const std::string& target) {
    SaveTarget found;
    found.path = target;
    struct stat info {};
    for (int links = 0;; ++links) {
        if (lstat(found.path.c_str(), &info) != 0) {
            // Nothing there (a dangling link names a file to create), or a
            // folder that is missing: creating the temporary says which.
            return found;
        }
        if (!S_ISLNK(info.st_mode)) {
            break;
        }
        if (links == kMaxLinks) {
            found.refusal = ELOOP;
            return found;
        }
        char link[PATH_MAX + 1];
        const ssize_t length = readlink(found.path.c_str(), link, PATH_MAX);
        if (length < 0) {
            found.refusal = errno;
            return found;
        }
        const std::string leads_to(link, static_cast<std::size_t>(length));
        found.path =
            !leads_to.empty() && leads_to.front() == '/' ? leads_to : FolderOf(found.path) + leads_to;
    }
    found.exists = true;
    if (S_ISDIR(info.st_mode)) {
        found.refusal = EISDIR;
        return found;
    }
    if (!S_ISREG(info.st_mode)) {
        found.refusal = EINVAL;
        return found;
    }
    // Refused for the reason writing it in place would be refused. Opening
    // for writing without truncation changes nothing in the file.
    int fd = -1;
    do {
        fd = open(found.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        found.refusal = errno;
        return found;
    }
    close(fd);
    found.mode = info.st_mode & 07777;
    found.owner = info.st_uid;
    found.group = info.st_gid;
    return found;
}

std::size_t NameLimitBeside(const std::string& path) {
    const std::string folder = FolderOf(path);
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

int CreateTemporary(const std::string& path) {
    if (path.size() > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!handlers_installed) {
        InstallHandlers();
    }
    const InterruptsHeld held;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        std::memcpy(temporary_path, path.c_str(), path.size() + 1);
        temporary_armed = 1;
    }
    return fd;
}

void KeepOwnerAndMode(int fd, const SaveTarget& target) {
    if (!target.exists) {
        return;
    }
    // Only root may give a file away; anyone may keep a group they belong to.
    if (fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0) {
        [[maybe_unused]] const int ignored =
            fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(target.group));
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    fchmod(fd, static_cast<mode_t>(target.mode));
}

void StartWriteBack(std::FILE* stream, std::int64_t offset, std::int64_t length) {
    sync_file_range(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

int SyncFile(std::FILE* stream) { return fsync(fileno(stream)) == 0 ? 0 : errno; }

int CommitTemporary(const std::string& temporary, const std::string& target) {
    int error = 0;
    {
        const InterruptsHeld held;
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
        } else {
            temporary_armed = 0;
        }
    }
    if (error == 0) {
        RestoreHandlers();
    }
    return error;
}

void RemoveTemporary(const std::string& temporary) {
    {
        const InterruptsHeld held;
        unlink(temporary.c_str());
        temporary_armed = 0;
    }
    RestoreHandlers();
}

int SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    int fd = -1;
    do {
        fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    // Some file systems cannot sync a folder at all; their renames are as durable as they get.
    if (error == EINVAL) {
        error = 0;
    }
    return error;
}

}  // namespace lumivex::file_platform
