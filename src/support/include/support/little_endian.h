// Numbers as every file this program reads holds them: little-endian,
// whatever the host's own byte order.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lumivex {

// The integer whose sizeof(T) bytes start at bytes, lowest byte first.
template <std::integral T>
T ReadLittleEndian(const void* bytes) {
    using Unsigned = std::make_unsigned_t<T>;
    const auto* b = static_cast<const unsigned char*>(bytes);
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<Unsigned>(value | (Unsigned{b[i]} << (8 * i)));
    }
    return static_cast<T>(value);
}

// Puts value into the sizeof(T) bytes from bytes on, lowest byte first.
template <std::integral T>
void WriteLittleEndian(void* bytes, T value) {
    using Unsigned = std::make_unsigned_t<T>;
    auto* b = static_cast<unsigned char*>(bytes);
    const auto u = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        b[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

}  // namespace lumivex
