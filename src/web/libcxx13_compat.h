// What the core uses of C++20 that the libc++ of Debian's emscripten (its
// version 13) lacks: std::bit_cast, and std::from_chars for double. Only
// the browser build includes it, in every file (cmake/CompilerConfig.cmake);
// a newer libc++ has both, and this header then adds nothing.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

// The general format of the standard's from_chars: an optional '-', no
// leading blank or '+', and no "0x" prefix read as hexadecimal. The C
// locale is the only one the browser build has, so strtod reads a '.'.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    if (digits == last || *digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\v' ||
        *digits == '\f' || *digits == '\r' || *digits == '+' || *digits == '-') {
        return {first, errc::invalid_argument};
    }
    string text(first, last);
    const bool hex_prefix = last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex_prefix) {
        text.resize(static_cast<size_t>(digits - first) + 1);
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return {first, errc::invalid_argument};
    }
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) {
        return {stop, errc::result_out_of_range};
    }
    value = parsed;
    return {stop, errc()};
}

}  // namespace std

#endif
