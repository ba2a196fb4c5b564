// Any bytes as the file of a sky side: DecodeImageFile either refuses them
// or gives a picture no wider or higher than MAX_IMAGE_SIDE, three bytes a
// pixel, from a file that holds every byte its header's pixels need; and
// the picture is the same with bytes of 0xFF after the file's end, so the
// decoder read nothing past it (where it would have found zeros).
#include <optional>
#include <span>
#include <vector>

#include "fuzz_harness.h"
#include "render/image_file.h"
#include "render/image_layout.h"

using namespace lumivex;
using namespace lumivex::fuzz;

constexpr std::size_t kPastTheEnd = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const std::optional<std::int64_t> needed = ImageBytesNeeded(file);
    const std::optional<RgbImage> image = DecodeImageFile(file);
    if (!image) {
        return 0;
    }
    if (!needed || *needed > static_cast<std::int64_t>(size)) {
        Finding("a side was decoded from a file shorter than its pixels");
    }
    if (image->width < 1 || image->height < 1 || image->width > MAX_IMAGE_SIDE ||
        image->height > MAX_IMAGE_SIDE) {
        Finding("a side of %dx%d was decoded", image->width, image->height);
    }
    if (image->pixels.size() !=
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3) {
        Finding("a side of %dx%d holds %zu bytes", image->width, image->height, image->pixels.size());
    }
    std::vector<std::uint8_t> longer(data, data + size);
    longer.resize(size + kPastTheEnd, 0xff);
    const std::optional<RgbImage> again = DecodeImageFile(longer);
    if (!again || again->pixels != image->pixels) {
        Finding("a side of %dx%d changed with bytes after its file's end", image->width, image->height);
    }
    return 0;
}
