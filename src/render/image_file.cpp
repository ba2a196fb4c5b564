// The one translation unit that holds stb_image's code, limited to TGA and
// BMP and kept to this file (STB_IMAGE_STATIC). The library is not ours, so
// this file is compiled without our warnings; the few lines of ours here
// check the file's size and hand its bytes to it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include "render/image_file.h"

#include <fstream>
#include <vector>

#include "render/image_layout.h"
#include "stb_image.h"

namespace lumivex {

namespace {

constexpr int kRgbChannels = 3;

// The file whole, when it is no larger than any side can need.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > static_cast<std::uintmax_t>(MAX_IMAGE_FILE_SIZE)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (file.gcount() != static_cast<std::streamsize>(size)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<RgbImage> ReadImageFile(const std::filesystem::path& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return DecodeImageFile(*bytes);
}

std::optional<RgbImage> DecodeImageFile(std::span<const std::uint8_t> file) {
    if (file.size() > static_cast<std::size_t>(MAX_IMAGE_FILE_SIZE)) {
        return std::nullopt;
    }
    const int size = static_cast<int>(file.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(file.data(), size, &width, &height, &channels) == 0 || width < 1 ||
        height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        return std::nullopt;
    }
    // Past its end stb reads zeros: a file cut short would draw black.
    const std::optional<std::int64_t> needed = ImageBytesNeeded(file);
    if (!needed || *needed > static_cast<std::int64_t>(file.size())) {
        return std::nullopt;
    }
    stbi_uc* pixels = stbi_load_from_memory(file.data(), size, &width, &height, &channels, kRgbChannels);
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
