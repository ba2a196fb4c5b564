// The pictures' encoding: byte for byte the file stb_image_write made of
// the same picture with the Sub filter and the same compressor, which is
// what lumivex-cli wrote before the rows were filtered on every core, at
// sizes around the bands of rows and the compressor's pieces.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cli/png_encode.h"
#include "stb_image_write.h"

namespace lumivex::cli {
namespace {

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<std::uint8_t> StbFile(const RgbImage& image) {
    std::vector<std::uint8_t> png;
    stbi_write_force_png_filter = 1;
    EXPECT_NE(stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 3, image.pixels.data(),
                                     image.width * 3),
              0);
    return png;
}

// Smooth runs with steps and wrap-arounds, so that the filter's
// differences go below zero and the compressor finds some repeats.
RgbImage PatternPicture(std::int32_t width, std::int32_t height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.pixels.push_back(static_cast<std::uint8_t>(x * 3 + y));
            image.pixels.push_back(static_cast<std::uint8_t>((x / 5) * 40 - y));
            image.pixels.push_back(static_cast<std::uint8_t>((x * y) % 251));
        }
    }
    return image;
}

TEST(EncodePng, IsTheFileStbWroteWithTheSubFilterAtEverySize) {
    const struct {
        std::int32_t width, height;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {5, 64}, {7, 65}, {333, 129}, {300, 200}, {1920, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const RgbImage image = PatternPicture(size.width, size.height);
        const std::optional<PngBytes> png = EncodePng(image);
        ASSERT_TRUE(png.has_value());
        std::vector<std::uint8_t> file = png->head;
        file.insert(file.end(), png->pixels.get(), png->pixels.get() + png->pixels_size);
        file.insert(file.end(), png->tail.begin(), png->tail.end());
        const std::vector<std::uint8_t> expected = StbFile(image);
        ASSERT_EQ(file.size(), expected.size());
        EXPECT_TRUE(file == expected);
    }
}

}  // namespace
}  // namespace lumivex::cli
