// UTF-8 and UTF-16 by the system's own converters.
#include "support/wide_text.h"

#include <windows.h>

namespace lumivex {

namespace {

// The system's limit on a path without the "\\?\" form; a folder's path
// leaves room for a file name of 8.3 characters (12) besides.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// A full path the "\\?\" form can hold: on a drive ("C:\...") or a share
// ("\\server\share\..."), not already in a device form ("\\?\", "\\.\").
bool TakesLongForm(const std::wstring& full) {
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return true;
    }
    return full.size() >= 3 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.';
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::wstring WideSystemPath(std::string_view utf8_path) {
    std::wstring path = WideFromUtf8(utf8_path);
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed <= kShortPathLimit) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return path;
    }
    full.resize(length);
    if (!TakesLongForm(full)) {
        return path;
    }
    return full[1] == L':' ? L"\\\\?\\" + full : L"\\\\?\\UNC\\" + full.substr(2);
}

}  // namespace lumivex
