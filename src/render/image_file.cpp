// The one translation unit that holds stb_image's code, limited to TGA and
// BMP and kept to this file (STB_IMAGE_STATIC). The library is not ours, so
// this file is compiled without our warnings; the few lines of ours here
// check the file's size and hand its bytes to it, noting whether it asked
// for any past the end.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include "render/image_file.h"

#include <algorithm>
#include <cstring>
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

// The file handed to stb a piece at a time. Past its end stb reads zeros,
// which would be drawn as black; so a read it cannot have whole is noted.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    const char* own_buffer = nullptr;  // stb's, which its first read fills
    bool overrun = false;
};

int ReadSource(void* user, char* data, int size) {
    auto* source = static_cast<Source*>(user);
    if (source->own_buffer == nullptr) {
        source->own_buffer = data;
    }
    const std::size_t left = source->bytes.size() - source->at;
    const auto wanted = static_cast<std::size_t>(size);
    // stb fills its own buffer when it needs the next byte, as much as
    // there is; any other read is of bytes it needs, every one of them.
    if (data == source->own_buffer ? left == 0 : wanted > left) {
        source->overrun = true;
    }
    const std::size_t count = std::min(wanted, left);
    std::memcpy(data, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

// A skip past the end is no read: a BMP may lack its last row's padding.
void SkipSource(void* user, int count) {
    auto* source = static_cast<Source*>(user);
    source->at += std::min(static_cast<std::size_t>(std::max(count, 0)), source->bytes.size() - source->at);
}

int SourceAtEnd(void* user) {
    const auto* source = static_cast<const Source*>(user);
    return source->at >= source->bytes.size() ? 1 : 0;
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
    // Before the pixels are allocated: a header may declare far more than
    // its file holds.
    const std::optional<std::int64_t> needed = ImageBytesNeeded(file);
    if (!needed || *needed > static_cast<std::int64_t>(file.size()) || !ImageIndicesInPalette(file)) {
        return std::nullopt;
    }
    Source source{file};
    const stbi_io_callbacks callbacks = {ReadSource, SkipSource, SourceAtEnd};
    stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, kRgbChannels);
    if (pixels == nullptr) {
        return std::nullopt;
    }
    if (source.overrun) {
        stbi_image_free(pixels);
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
