// PNG encoding by stb_image_write, into memory, then one safe replacement.
#include "cli/png_file.h"

#include <cstdint>
#include <vector>

#include "stb_image_write.h"
#include "support/fatal_error.h"
#include "support/file_access.h"

namespace lumivex::cli {

namespace {

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

void WritePngFile(const std::string& path, const RgbImage& image) {
    std::vector<std::uint8_t> png;
    if (stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 3, image.pixels.data(),
                               image.width * 3) == 0 ||
        png.size() > 0x7fffffffu) {
        FatalError("Error encoding the picture for %s", path.c_str());
    }
    std::FILE* stream = MustBeginReplace(path.c_str());
    MustWrite(stream, png.data(), static_cast<std::int32_t>(png.size()));
    MustFinishReplace(stream);
}

}  // namespace lumivex::cli
