// The two Linux calls of the POSIX file access that emscripten's C library
// lacks. In the browser's memory there is no kernel to copy in and nothing
// to write back: the copy reports that it cannot, and the caller copies
// through its buffer; the write-back has nothing to do.
#include <cerrno>
#include <cstddef>

#include <sys/types.h>

extern "C" {

ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}

int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }

}  // extern "C"
