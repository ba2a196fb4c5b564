// Each side's image spans s and t from -1 to 1 on the cube's face; s grows
// to the right seen from inside the cube, t upwards, and the image's top
// row is t = 1. For the sides around the eye up is +z; for the top and
// bottom the image's top points to -x and +x, as the game lays them.
#include "render/sky_cube.h"

#include <algorithm>
#include <cmath>

#include "render/asset_folders.h"
#include "render/image_file.h"
#include "support/path_text.h"

namespace lumivex {

namespace {

enum Side : std::size_t { kTowardPlusX, kTowardPlusY, kTowardMinusX, kTowardMinusY, kUp, kDown };

struct FacePoint {
    std::size_t side;
    double s;
    double t;
};

// The side a direction meets and where: x or y when its component is
// strictly the largest, else up or down, as the game chooses.
FacePoint PointOnCube(const std::array<double, 3>& v) {
    const double ax = std::fabs(v[0]);
    const double ay = std::fabs(v[1]);
    const double az = std::fabs(v[2]);
    if (ax > ay && ax > az) {
        return v[0] > 0.0 ? FacePoint{kTowardPlusX, -v[1] / ax, v[2] / ax}
                          : FacePoint{kTowardMinusX, v[1] / ax, v[2] / ax};
    }
    if (ay > az && ay > ax) {
        return v[1] > 0.0 ? FacePoint{kTowardPlusY, v[0] / ay, v[2] / ay}
                          : FacePoint{kTowardMinusY, -v[0] / ay, v[2] / ay};
    }
    return v[2] > 0.0 ? FacePoint{kUp, -v[1] / az, -v[0] / az} : FacePoint{kDown, -v[1] / az, v[0] / az};
}

// The texel index along a side of n texels for a coordinate in -1..1.
std::size_t TexelAlong(double coordinate, std::int32_t n) {
    const double at = std::floor((coordinate + 1.0) / 2.0 * static_cast<double>(n));
    if (!(at >= 0.0)) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(at, static_cast<double>(n - 1)));
}

std::optional<RgbImage> LoadSide(const std::vector<std::filesystem::path>& folders,
                                 const std::string& sky_name, const char* side) {
    for (const char* extension : SKY_IMAGE_EXTENSIONS) {
        if (const std::optional<std::filesystem::path> found =
                FindAsset(folders, SkyImagePath(sky_name, side, extension))) {
            return ReadImageFile(*found);
        }
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path SkyImagePath(const std::string& sky_name, const char* side, const char* extension) {
    return std::filesystem::path("gfx") / "env" / PathOfText(sky_name + side + extension);
}

std::optional<SkyCube> LoadSkyCube(const std::vector<std::filesystem::path>& folders,
                                   const std::string& sky_name) {
    if (sky_name.empty()) {
        return std::nullopt;
    }
    SkyCube sky;
    for (std::size_t i = 0; i < SKY_SIDES.size(); ++i) {
        std::optional<RgbImage> image = LoadSide(folders, sky_name, SKY_SIDES[i]);
        if (!image) {
            return std::nullopt;
        }
        sky.sides[i] = std::move(*image);
    }
    return sky;
}

std::array<std::uint8_t, 3> SkyColourToward(const SkyCube& sky, const std::array<double, 3>& direction) {
    const FacePoint point = PointOnCube(direction);
    const RgbImage& image = sky.sides[point.side];
    const std::size_t column = TexelAlong(point.s, image.width);
    const std::size_t row = TexelAlong(-point.t, image.height);
    const std::uint8_t* p = image.pixels.data() + (row * static_cast<std::size_t>(image.width) + column) * 3;
    return {p[0], p[1], p[2]};
}

}  // namespace lumivex
