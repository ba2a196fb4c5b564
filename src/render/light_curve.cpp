// The two display curves as tables, made once.
#include "render/light_curve.h"

#include <cmath>
#include <cstddef>

namespace lumivex {

namespace {

// Works out each table on the first call of its accessor; later calls return a reference to the
// same constant table.
constexpr double kGamma = 2.5;
constexpr double kLightGamma = 2.5;
constexpr double kTextureGamma = 2.0;
// The game's dark-end boost at brightness 1: 0.125 - 1 * 0.075.
constexpr double kToe = 0.05;
constexpr double kToeOut = 0.125;

// Clamped before rounding, so that a result just above 1 cannot wrap past 255.
std::uint8_t ToByte(double unit) {
    return static_cast<std::uint8_t>(std::lround(255.0 * std::fmin(1.0, std::fmax(0.0, unit))));
}

ByteTable MakeLightCurve() {
    ByteTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        double f = std::pow(static_cast<double>(i) / 255.0, kLightGamma);
        // Both pieces meet at kToe (0.05 * 2.5 = 0.125), and the second reaches 1 at f = 1. Byte
        // 64 gives f = 0.0316, raised to 0.0789, shown as 92.
        f = f <= kToe ? f * (kToeOut / kToe) : kToeOut + (f - kToe) * ((1.0 - kToeOut) / (1.0 - kToe));
        table[i] = ToByte(std::pow(f, 1.0 / kGamma));
    }
    return table;
}

ByteTable MakeTextureCurve() {
    ByteTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The exponent is 0.8, which brightens the middle: 128 becomes 147.
        table[i] = ToByte(std::pow(static_cast<double>(i) / 255.0, kTextureGamma / kGamma));
    }
    return table;
}

}  // namespace

const ByteTable& LightCurve() {
    static const ByteTable table = MakeLightCurve();
    return table;
}

const ByteTable& TextureCurve() {
    static const ByteTable table = MakeTextureCurve();
    return table;
}

}  // namespace lumivex
