// Writes a small open map and a sky for it, laid out as the game keeps them:
//   FOLDER/maps/courtyard.bsp           a walled yard under a sky brush
//   FOLDER/sky/gfx/env/dusk<side>.tga   the six sides of the sky "dusk"
// The sample map's rooms are closed, so this is what the README's sky
// picture and the cross builds' sky comparison render (with --wad-dir
// FOLDER/sky). Each sky texel is computed from its direction on the cube,
// so the sides meet without a seam only where the renderer lays them as the
// game does.
// Usage: make_sky_demo FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "face_map.h"
#include "render/sky_cube.h"

using namespace lumivex;
using namespace lumivex::fixtures;

namespace {

constexpr const char* kSkyName = "dusk";
constexpr std::int32_t kSkySide = 256;
constexpr float kHalf = 512.0f;       // the yard spans -512..512 on x and y
constexpr float kWallHeight = 72.0f;  // above that, sky
constexpr float kSkyHeight = 512.0f;
constexpr int kSampleSpacing = 16;
constexpr double kPi = 3.14159265358979323846;

using Vector = std::array<double, 3>;
using Rgb = std::array<std::uint8_t, 3>;

// ---- The sky: a function of direction

// Where on the cube a side's texel points, the inverse of the layout the
// renderer reads: s to the right seen from inside, t up, row 0 at t = 1; the
// top's image top towards -x, the bottom's towards +x.
Vector DirectionOfTexel(std::size_t side, std::int32_t column, std::int32_t row) {
    const double s = (column + 0.5) / kSkySide * 2.0 - 1.0;
    const double t = 1.0 - (row + 0.5) / kSkySide * 2.0;
    switch (side) {
        case 0: return {1.0, -s, t};    // rt
        case 1: return {s, 1.0, t};     // bk
        case 2: return {-1.0, s, t};    // lf
        case 3: return {-s, -1.0, t};   // ft
        case 4: return {-t, -s, 1.0};   // up
        default: return {t, -s, -1.0};  // dn
    }
}

double Mix(double a, double b, double f) { return a + (b - a) * f; }

using Colour = std::array<double, 3>;

Rgb RgbOf(const Colour& colour) {
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(colour[c]), 0L, 255L));
    }
    return out;
}

Rgb MixRgb(const Colour& a, const Colour& b, double f) {
    return RgbOf({Mix(a[0], b[0], f), Mix(a[1], b[1], f), Mix(a[2], b[2], f)});
}

// A dusk sky: warm at the horizon, deep blue overhead, a low sun in the
// north-east with its glow, and hills whose outline differs all round.
Rgb SkyColour(const Vector& d) {
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double elevation = std::asin(d[2] / length);
    const double azimuth = std::atan2(d[1], d[0]);
    const double hill = 0.05 + 0.035 * std::sin(3.0 * azimuth + 0.4) + 0.02 * std::sin(7.0 * azimuth + 1.9);
    if (elevation < hill) {
        const double depth = std::clamp((hill - elevation) / (kPi / 2.0), 0.0, 1.0);
        return MixRgb({70, 62, 70}, {22, 24, 34}, std::pow(depth, 0.4));
    }
    const double height = std::clamp(elevation / (kPi / 2.0), 0.0, 1.0);
    const Rgb sky = MixRgb({250, 176, 112}, {24, 44, 112}, std::pow(height, 0.45));
    const Vector sun = {std::cos(0.30) * std::cos(0.55), std::cos(0.30) * std::sin(0.55), std::sin(0.30)};
    const double toward = (d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]) / length;
    const double angle = std::acos(std::clamp(toward, -1.0, 1.0));
    if (angle < 0.06) {
        return {255, 246, 214};
    }
    const double glow = std::exp(-(angle - 0.06) * 9.0) * 0.8;
    return MixRgb({sky[0] * 1.0, sky[1] * 1.0, sky[2] * 1.0}, {255, 220, 160}, glow);
}

TestImage SkySideImage(std::size_t side) {
    TestImage image{kSkySide, kSkySide, {}};
    for (std::int32_t row = 0; row < kSkySide; ++row) {
        for (std::int32_t column = 0; column < kSkySide; ++column) {
            image.pixels.push_back(SkyColour(DirectionOfTexel(side, column, row)));
        }
    }
    return image;
}

// ---- The yard

// A texture of 64 x 64 through a palette of 256 shades between two colours.
TestTexture ShadedTexture(const char* name, const Colour& dark, const Colour& light, bool bricks) {
    TestTexture texture{name, 64, 64, {}, {}};
    for (int i = 0; i < 256; ++i) {
        const double f = i / 255.0;
        texture.palette.push_back(MixRgb(dark, light, f));
    }
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int grain = static_cast<int>((static_cast<unsigned>(x * 73 + y * 151) * 2654435761u) >> 27);
            int shade = 150 + grain * 3;
            if (bricks) {
                const int shift = (y / 16) % 2 == 0 ? 0 : 16;
                if (y % 16 == 0 || (x + shift) % 32 == 0) {
                    shade = 40;  // mortar
                }
            } else if (x % 32 == 0 || y % 32 == 0) {
                shade = 90;  // the joints between flagstones
            }
            texture.indices.push_back(static_cast<std::uint8_t>(std::min(shade, 255)));
        }
    }
    return texture;
}

struct Quad {
    std::array<Corner, 4> corners;  // clockwise seen from the front
    std::array<float, 3> normal;
    std::int32_t texture;
};

// Texture axes as editors project them: walls take t along -z, the floor
// and the sky's top s along x and t along -y.
void ProjectTexture(TestFace& face) {
    const std::array<float, 3>& n = face.normal;
    if (n[2] != 0.0f) {
        face.s_axis = {1.0f, 0.0f, 0.0f, 0.0f};
        face.t_axis = {0.0f, -1.0f, 0.0f, 0.0f};
    } else if (n[0] != 0.0f) {
        face.s_axis = {0.0f, 1.0f, 0.0f, 0.0f};
        face.t_axis = {0.0f, 0.0f, -1.0f, 0.0f};
    } else {
        face.s_axis = {1.0f, 0.0f, 0.0f, 0.0f};
        face.t_axis = {0.0f, 0.0f, -1.0f, 0.0f};
    }
}

float Dot(const std::array<float, 4>& axis, const Corner& p) {
    return axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2] + axis[3];
}

// A lightmap for a lit face: a lamp above the middle of the yard, falling
// off with distance, with some light from the sky everywhere.
void LightFace(TestFace& face, Bytes& lighting) {
    std::array<float, 2> mins = {1e9f, 1e9f};
    std::array<float, 2> maxs = {-1e9f, -1e9f};
    for (const Corner& c : face.corners) {
        const std::array<float, 2> st = {Dot(face.s_axis, c), Dot(face.t_axis, c)};
        for (std::size_t i = 0; i < 2; ++i) {
            mins[i] = std::min(mins[i], st[i]);
            maxs[i] = std::max(maxs[i], st[i]);
        }
    }
    const std::array<int, 2> first = {static_cast<int>(std::floor(mins[0] / kSampleSpacing)),
                                      static_cast<int>(std::floor(mins[1] / kSampleSpacing))};
    const std::array<int, 2> last = {static_cast<int>(std::ceil(maxs[0] / kSampleSpacing)),
                                     static_cast<int>(std::ceil(maxs[1] / kSampleSpacing))};
    face.light_offset = static_cast<std::int32_t>(lighting.size());
    const Vector lamp = {-160.0, 120.0, 220.0};
    for (int t = first[1]; t <= last[1]; ++t) {
        for (int s = first[0]; s <= last[0]; ++s) {
            // The axes are unit vectors along the world's, so a point of the
            // plane is the sum of its s, t and the plane's distance along each.
            Vector p{};
            for (std::size_t a = 0; a < 3; ++a) {
                p[a] = double{face.s_axis[a]} * s * kSampleSpacing +
                       double{face.t_axis[a]} * t * kSampleSpacing +
                       double{face.normal[a]} * double{face.distance};
            }
            const double dx = lamp[0] - p[0];
            const double dy = lamp[1] - p[1];
            const double dz = lamp[2] - p[2];
            const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double facing = std::max(0.0, (dx * double{face.normal[0]} + dy * double{face.normal[1]} +
                                                 dz * double{face.normal[2]}) /
                                                    distance);
            const double light = 70.0 + 180.0 * facing * std::max(0.0, 1.0 - distance / 900.0);
            // A warm lamp: less green and blue than red.
            const Rgb colour = RgbOf({light, light * 0.86, light * 0.7});
            lighting.insert(lighting.end(), colour.begin(), colour.end());
        }
    }
}

std::vector<Quad> YardQuads() {
    const float h = kHalf;
    const float w = kWallHeight;
    const float top = kSkyHeight;
    std::vector<Quad> quads = {
        {{{{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}}, {0, 0, 1}, 0},           // the floor
        {{{{-h, h, top}, {-h, -h, top}, {h, -h, top}, {h, h, top}}}, {0, 0, -1}, 2},  // the sky above
    };
    // Each side: a wall up to the wall height, the sky above it.
    const struct {
        std::array<float, 3> normal;
        Corner left;  // seen from inside, at the floor
        Corner right;
    } sides[] = {
        {{-1, 0, 0}, {h, h, 0}, {h, -h, 0}},
        {{1, 0, 0}, {-h, -h, 0}, {-h, h, 0}},
        {{0, -1, 0}, {-h, h, 0}, {h, h, 0}},
        {{0, 1, 0}, {h, -h, 0}, {-h, -h, 0}},
    };
    for (const auto& side : sides) {
        const auto at = [](Corner c, float z) {
            c[2] = z;
            return c;
        };
        quads.push_back({{{at(side.left, w), at(side.right, w), side.right, side.left}}, side.normal, 1});
        quads.push_back({{{at(side.left, top), at(side.right, top), at(side.right, w), at(side.left, w)}},
                         side.normal,
                         2});
    }
    return quads;
}

MapBuilder YardMap() {
    FaceMap map;
    map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"") + kSkyName +
                 "\"\n\"message\" \"Lumivex sky demo: an open yard\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-400 -400 8\"\n"
                 "\"angles\" \"-14 45 0\"\n}\n");
    map.Texture(ShadedTexture("flagstone", {52, 48, 44}, {176, 164, 146}, false));
    map.Texture(ShadedTexture("brick", {60, 30, 24}, {196, 112, 84}, true));
    map.Texture({"sky", 16, 16, {}, {}});
    Bytes lighting;
    for (const Quad& quad : YardQuads()) {
        TestFace face;
        face.corners.assign(quad.corners.begin(), quad.corners.end());
        face.normal = quad.normal;
        face.distance = quad.normal[0] * quad.corners[0][0] + quad.normal[1] * quad.corners[0][1] +
                        quad.normal[2] * quad.corners[0][2];
        face.texture = quad.texture;
        ProjectTexture(face);
        if (quad.texture == 2) {
            face.light_offset = -1;  // the sky is not lit
        } else {
            LightFace(face, lighting);
        }
        map.Face(face);
    }
    map.Lighting(lighting);
    return map.Builder();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sky_demo FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "maps");
    YardMap().WriteTo(folder / "maps" / "courtyard.bsp");
    const std::filesystem::path sky = folder / "sky";
    for (std::size_t side = 0; side < SKY_SIDES.size(); ++side) {
        const std::filesystem::path path = sky / SkyImagePath(kSkyName, SKY_SIDES[side], ".tga");
        std::filesystem::create_directories(path.parent_path());
        WriteFileBytes(path, TgaFile(SkySideImage(side)));
    }
    return 0;
}
