// The display curves, pinned entry by entry: a change of curve changes
// every picture and must be a choice, not an accident.
#include <gtest/gtest.h>

#include "render/light_curve.h"

namespace lumivex {
namespace {

struct CurveCase {
    int byte;
    int light;
    int texture;
};

// From the formulas in docs/preview.md, worked out by hand.
constexpr CurveCase kCurveCases[] = {
    {0, 0, 0},       {1, 1, 3},       {2, 3, 5},       {8, 12, 16},     {16, 23, 28},
    {32, 46, 48},    {64, 92, 84},    {100, 125, 121}, {128, 145, 147}, {160, 171, 176},
    {200, 205, 210}, {230, 232, 235}, {254, 254, 254}, {255, 255, 255},
};

TEST(LightCurve, MatchesTheDocumentedTable) {
    for (const CurveCase& c : kCurveCases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(LightCurve()[static_cast<std::size_t>(c.byte)], c.light);
        EXPECT_EQ(TextureCurve()[static_cast<std::size_t>(c.byte)], c.texture);
    }
}

TEST(LightCurve, NeverDarkensABrighterByte) {
    for (std::size_t i = 1; i < 256; ++i) {
        EXPECT_GE(LightCurve()[i], LightCurve()[i - 1]) << i;
        EXPECT_GE(TextureCurve()[i], TextureCurve()[i - 1]) << i;
    }
}

}  // namespace
}  // namespace lumivex
