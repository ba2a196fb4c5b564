// UTF-8, the core's encoding of paths and messages, and UTF-16, the one the
// Windows system calls take. Windows builds only: the system's own names
// stay in the Windows-only files that call it.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// Bytes that are not UTF-8 become U+FFFD; nothing is refused.
std::wstring WideFromUtf8(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// A UTF-8 path as the wide file calls take it. A path whose full form is
// too long for the system's usual limit of 260 characters is given in its
// full "\\?\" form, which has no such limit; a shorter one is kept as
// written, so that devices such as NUL keep their meaning.
std::wstring WideSystemPath(std::string_view utf8_path);

}  // namespace lumivex
