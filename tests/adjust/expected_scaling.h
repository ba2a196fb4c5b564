// What a scaled value must be, worked out with integers only, so that tests
// do not check the scaling code against itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The whole part of n * position / 10, not clamped: what the visible limit
// and the hue rule look at.
inline std::int32_t ExpectedProduct(std::int32_t position, std::int64_t n) {
    if (n <= 0) {
        return 0;
    }
    const std::int64_t tenths = n * position;
    std::int64_t result = tenths / 10;
    const bool factor_below_decimal = position == 7 || position == 14 || position == 19;
    if (factor_below_decimal && tenths % 10 == 0 && result > 0) {
        --result;
    }
    return static_cast<std::int32_t>(result);
}

// True when the product of n and the factor of position reaches 256, so
// that the save clamps it: the factors below the decimal value hold a
// product of exactly 256 just under it.
inline bool ExpectedClamps(std::int32_t position, std::int64_t n) {
    const std::int64_t tenths = n * position;
    const bool factor_below_decimal = position == 7 || position == 14 || position == 19;
    return tenths > 2560 || (tenths == 2560 && !factor_below_decimal);
}

// The shadows curve at gamma 1.6, worked out in exact integers (w is the
// largest with (2w - 1)^16 * 255^10 <= v^10 * 510^16), not with pow.
inline constexpr std::array<std::uint8_t, 256> kShadowsAt16 = {
    0,   8,   12,  16,  19,  22,  24,  27,  29,  32,  34,  36,  38,  40,  42,  43,  45,  47,  49,  50,
    52,  54,  55,  57,  58,  60,  61,  63,  64,  66,  67,  68,  70,  71,  72,  74,  75,  76,  78,  79,
    80,  81,  83,  84,  85,  86,  87,  89,  90,  91,  92,  93,  94,  96,  97,  98,  99,  100, 101, 102,
    103, 104, 105, 106, 107, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,
    124, 125, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 138, 139, 140, 141,
    142, 143, 144, 145, 146, 146, 147, 148, 149, 150, 151, 152, 152, 153, 154, 155, 156, 157, 158, 158,
    159, 160, 161, 162, 162, 163, 164, 165, 166, 167, 167, 168, 169, 170, 171, 171, 172, 173, 174, 175,
    175, 176, 177, 178, 178, 179, 180, 181, 181, 182, 183, 184, 185, 185, 186, 187, 188, 188, 189, 190,
    191, 191, 192, 193, 194, 194, 195, 196, 196, 197, 198, 199, 199, 200, 201, 202, 202, 203, 204, 204,
    205, 206, 207, 207, 208, 209, 209, 210, 211, 211, 212, 213, 214, 214, 215, 216, 216, 217, 218, 218,
    219, 220, 220, 221, 222, 222, 223, 224, 225, 225, 226, 227, 227, 228, 229, 229, 230, 231, 231, 232,
    233, 233, 234, 235, 235, 236, 236, 237, 238, 238, 239, 240, 240, 241, 242, 242, 243, 244, 244, 245,
    246, 246, 247, 247, 248, 249, 249, 250, 251, 251, 252, 252, 253, 254, 254, 255,
};

// The lift by the integer rule.
inline std::int32_t ExpectedLift(std::int32_t lift, std::int32_t v) { return lift + v * (255 - lift) / 255; }

// The value before the factor of each byte of a lighting lump: the curve
// (gamma step 10 or 16, then the lift) where switchable is false, then the
// saturation over whole triples from the lump's start, the luma rounded and
// the change truncated toward zero, then the tint of each byte's channel.
inline std::vector<std::int32_t> ExpectedPreFactorValues(const std::vector<std::uint8_t>& lump,
                                                         const std::vector<bool>& switchable,
                                                         std::int32_t gamma_step, std::int32_t lift,
                                                         std::int32_t saturation,
                                                         const std::array<std::int32_t, 3>& tint) {
    std::vector<std::int32_t> values(lump.size());
    for (std::size_t i = 0; i < lump.size(); ++i) {
        const std::int32_t shadows = gamma_step == 16 ? kShadowsAt16[lump[i]] : lump[i];
        values[i] = switchable[i] ? lump[i] : ExpectedLift(lift, shadows);
    }
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        const std::int32_t luma = (77 * values[i] + 150 * values[i + 1] + 29 * values[i + 2] + 128) / 256;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::int32_t change = (values[i + c] - luma) * saturation;
            const std::int32_t toward_zero = change < 0 ? -(-change / 100) : change / 100;
            const std::int32_t saturated = luma + toward_zero;
            values[i + c] = saturated < 0 ? 0 : (saturated > 255 ? 255 : saturated);
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = values[i] * tint[i % 3] / 100;
    }
    return values;
}

// The hue rule on the products of the values at position: each triple (a
// shorter tail alike) scaled to the limit when its largest passes it.
inline std::vector<std::uint8_t> ExpectedHueKept(const std::vector<std::int32_t>& values,
                                                 std::int32_t position, std::int32_t limit) {
    std::vector<std::uint8_t> kept(values.size());
    for (std::size_t i = 0; i < values.size(); i += 3) {
        const std::size_t end = i + 3 < values.size() ? i + 3 : values.size();
        std::int32_t largest = 0;
        for (std::size_t k = i; k < end; ++k) {
            largest = ExpectedProduct(position, values[k]) > largest ? ExpectedProduct(position, values[k])
                                                                     : largest;
        }
        for (std::size_t k = i; k < end; ++k) {
            const std::int32_t q = ExpectedProduct(position, values[k]);
            kept[k] = static_cast<std::uint8_t>(largest > limit ? q * limit / largest : (q < 255 ? q : 255));
        }
    }
    return kept;
}

}  // namespace lumivex::fixtures
