// std::cout and std::cerr as this program sets them up at start: on
// Windows, where the C runtime's streams would hand a console the UTF-8
// bytes of a path to show in its own code page, through WriteText; on every
// system with the reason of the first failed write to standard output kept.
#pragma once

namespace lumivex::cli {

// Windows: from here on, both streams write through WriteText
// (support/console_text.h): UTF-16 to a console, the UTF-8 bytes as they
// are when redirected. Once, at start.
void SendStandardStreamsThroughWriteText();

// POSIX: from here on, std::cout writes to stdout as before, keeping the
// reason of its first failed write. Once, at start.
void KeepStandardOutputFailures();

// The errno of the first write to standard output that failed through the
// streams set up above; 0 while none has, or when they were not set up.
int FirstStandardOutputFailure();

}  // namespace lumivex::cli
