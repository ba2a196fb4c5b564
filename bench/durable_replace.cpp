// The floor of a safe save: what replacing a map durably cannot avoid, and
// nothing else. One read of the whole source, one write of it to a new file
// beside the target, that file flushed, renamed over the target, and the
// folder flushed. No checks beyond the system calls' results.
// usage: durable_replace SOURCE TARGET
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "durable_replace: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

// A short read or write is only the kernel stopping early; the loops finish it.
void ReadAll(int fd, char* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t done = read(fd, bytes, size);
        if (done <= 0) {
            Fail("reading", path);
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

void WriteAll(int fd, const char* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done <= 0) {
            Fail("writing", path);
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: durable_replace SOURCE TARGET\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string target = argv[2];
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0) {
        Fail("opening", source);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // Uninitialised, as a save's blocks are: the read fills every byte.
    const std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    ReadAll(in, bytes.get(), size, source);
    close(in);

    const std::string temporary = FolderOf(target) + ".durable_replace." + std::to_string(getpid());
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        Fail("creating", temporary);
    }
    WriteAll(out, bytes.get(), size, temporary);
    if (fsync(out) != 0 || close(out) != 0) {
        Fail("flushing", temporary);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        Fail("renaming to", target);
    }
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        Fail("flushing the folder of", target);
    }
    close(folder);
    return 0;
}
