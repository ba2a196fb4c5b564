// The one translation unit that holds stb_image's code, limited to TGA and
// BMP and kept to this file (STB_IMAGE_STATIC). The library is not ours, so
// this file is compiled without our warnings; the few lines of ours here
// only hand bytes to it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include "render/image_file.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "stb_image.h"

namespace lumivex {

namespace {

constexpr int kRgbChannels = 3;

std::optional<std::vector<stbi_uc>> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<stbi_uc> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<RgbImage> ReadImageFile(const std::filesystem::path& path) {
    const std::optional<std::vector<stbi_uc>> bytes = ReadBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    const int size = static_cast<int>(bytes->size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes->data(), size, &width, &height, &channels) == 0 || width < 1 ||
        height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        return std::nullopt;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes->data(), size, &width, &height, &channels, kRgbChannels);
    if (pixels == nullptr) {
        return std::nullopt;
    }
    RgbImage image = RgbImageOfPixels(pixels, width, height);
    stbi_image_free(pixels);
    return image;
}

RgbImage RgbImageOfPixels(const std::uint8_t* rgb, std::int32_t width, std::int32_t height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(
        rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kRgbChannels);
    return image;
}

}  // namespace lumivex
