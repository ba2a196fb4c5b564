// A stream buffer that holds what std::cout or std::cerr is given until the
// stream is flushed, then writes it with WriteText: a flush never falls
// inside a character, so a console gets whole characters.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "cli/console_streams.h"
#include "support/console_text.h"

namespace lumivex::cli {

namespace {

int first_output_failure = 0;

class TextBuffer : public std::streambuf {
  public:
    explicit TextBuffer(std::FILE* stream) : stream_(stream) {}

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    // A failure sets the stream's badbit, which FlushStandardOutput reports
    // with the first failure's reason.
    int sync() override {
        const bool written = WriteText(stream_, pending_);
        pending_.clear();
        if (written && std::fflush(stream_) == 0) {
            return 0;
        }
        if (stream_ == stdout && first_output_failure == 0) {
            first_output_failure = errno != 0 ? errno : EIO;
        }
        return -1;
    }

  private:
    std::FILE* stream_;
    std::string pending_;
};

}  // namespace

void SendStandardStreamsThroughWriteText() {
    // Never freed: the runtime flushes std::cout after every static object
    // of this program is gone.
    std::cout.rdbuf(new TextBuffer(stdout));
    std::cerr.rdbuf(new TextBuffer(stderr));
}

int FirstStandardOutputFailure() { return first_output_failure; }

}  // namespace lumivex::cli
