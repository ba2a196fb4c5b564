// PNG encoding by stb_image_write with zlib's compressor (png_deflate.h),
// into memory, then one safe replacement; decoding by stb_image, from memory.
#include "cli/png_file.h"

#include <cstdint>
#include <vector>

#include "render/image_file.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "support/fatal_error.h"
#include "support/file_access.h"

namespace lumivex::cli {

namespace {

constexpr int kRgbChannels = 3;
// Each byte less the one to its left: the fastest of PNG's filters, and
// with zlib's fastest level about as small as stb's choice row by row.
constexpr int kSubFilter = 1;

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

const stbi_uc* BytesOf(const PngFile& file) { return reinterpret_cast<const stbi_uc*>(file.bytes.get()); }

[[noreturn]] void RefuseUnreadable(const std::string& path) {
    FatalError("%s cannot be read as a PNG picture: %s", path.c_str(), stbi_failure_reason());
}

}  // namespace

void WritePngFile(const std::string& path, const RgbImage& image) {
    std::vector<std::uint8_t> png;
    stbi_write_force_png_filter = kSubFilter;
    if (stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, kRgbChannels,
                               image.pixels.data(), image.width * kRgbChannels) == 0 ||
        png.size() > 0x7fffffffu) {
        FatalError("Error encoding the picture for %s", path.c_str());
    }
    std::FILE* stream = MustBeginReplace(path.c_str());
    MustWrite(stream, png.data(), static_cast<std::int32_t>(png.size()));
    MustFinishReplace(stream);
}

PngFile OpenPngFile(const std::string& path) {
    PngFile file;
    file.path = path;
    file.size = LoadWholeFile(path.c_str(), file.bytes);
    int channels = 0;
    if (stbi_info_from_memory(BytesOf(file), file.size, &file.width, &file.height, &channels) == 0) {
        RefuseUnreadable(path);
    }
    if (stbi_is_16_bit_from_memory(BytesOf(file), file.size) != 0) {
        FatalError("%s has 16 bits a channel; only 8-bit RGB, RGBA or grey pictures are read", path.c_str());
    }
    return file;
}

RgbImage DecodePngFile(const PngFile& file) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(BytesOf(file), file.size, &width, &height, &channels, kRgbChannels);
    if (pixels == nullptr) {
        RefuseUnreadable(file.path);
    }
    RgbImage image = RgbImageOfPixels(pixels, width, height);
    stbi_image_free(pixels);
    return image;
}

}  // namespace lumivex::cli
