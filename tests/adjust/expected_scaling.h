// What a scaled value must be, worked out with integers only, so that tests
// do not check the scaling code against itself.
#pragma once

#include <cstdint>

namespace lumivex::fixtures {

// The whole part of n * position / 10, clamped to 0..255. At positions 7, 14
// and 19 the factor lies just below the decimal value, so a whole product
// comes out one lower (for every n that does not clamp anyway).
inline std::int32_t ExpectedScaled(std::int32_t position, std::int64_t n) {
    if (n <= 0) {
        return 0;
    }
    const std::int64_t tenths = n * position;
    std::int64_t result = tenths / 10;
    const bool factor_below_decimal = position == 7 || position == 14 || position == 19;
    if (factor_below_decimal && tenths % 10 == 0 && result <= 255) {
        --result;
    }
    return result > 255 ? 255 : static_cast<std::int32_t>(result);
}

}  // namespace lumivex::fixtures
