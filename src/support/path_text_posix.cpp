// A POSIX path is bytes both ways.
#include "support/path_text.h"

namespace lumivex {

std::filesystem::path PathOfText(const std::string& text) { return std::filesystem::path(text); }

std::string TextOfPath(const std::filesystem::path& path) { return path.native(); }

}  // namespace lumivex
