// std::cout and std::cerr on Windows, where the C runtime's streams would
// hand a console the UTF-8 bytes of a path to show in its own code page.
#pragma once

namespace lumivex::cli {

// From here on, both streams write through WriteText (support/console_text.h):
// UTF-16 to a console, the UTF-8 bytes as they are when redirected. Once, at start.
void SendStandardStreamsThroughWriteText();

}  // namespace lumivex::cli
