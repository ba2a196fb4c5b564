// std::cout on POSIX systems: the C library's stdout as before, through a
// stream buffer that keeps the reason of the first write that failed. The
// failing write may be any: a flush before standard error is written, a
// long line written straight out; errno is gone by the time the output is
// checked.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "cli/console_streams.h"

namespace lumivex::cli {

namespace {

int first_failure = 0;

void NoteFailure() {
    if (first_failure == 0) {
        first_failure = errno != 0 ? errno : EIO;
    }
}

// Unbuffered itself: stdout's buffer is the one, as with the standard
// library's own buffer for std::cout.
class StandardOutputBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) {
            NoteFailure();
            return traits_type::eof();
        }
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), stdout);
        if (written != static_cast<std::size_t>(count)) {
            NoteFailure();
        }
        return static_cast<std::streamsize>(written);
    }

    int sync() override {
        if (std::fflush(stdout) != 0) {
            NoteFailure();
            return -1;
        }
        return 0;
    }
};

}  // namespace

void KeepStandardOutputFailures() {
    // Never freed: the runtime flushes std::cout after every static object
    // of this program is gone.
    std::cout.rdbuf(new StandardOutputBuffer);
}

int FirstStandardOutputFailure() { return first_failure; }

}  // namespace lumivex::cli
