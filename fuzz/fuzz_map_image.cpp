// Any bytes as a map file image: a refused image leaves the store empty; an
// accepted one is held lump for lump as the file has it, its trailer as the
// file's last bytes (a BSPX directory's lumps inside them), and the
// big-endian host's conversion there and back gives the same bytes again.
#include <cstring>

#include "bsp/map_store.h"
#include "fuzz_harness.h"

using namespace lumivex;
using namespace lumivex::fuzz;

namespace {

void CheckStoreHoldsImage(const std::uint8_t* data, std::size_t size, const char* when) {
    const BspHeader header = fixtures::HeaderOf(Bytes(data, data + size));
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        const LumpEntry& entry = header.lumps[static_cast<std::size_t>(lump)];
        const Bytes held = StoreLumpBytes(lump);
        if (held.size() != static_cast<std::size_t>(entry.length) ||
            (entry.length > 0 && std::memcmp(held.data(), data + entry.offset, held.size()) != 0)) {
            Finding("%s: lump %d is held as %zu bytes unlike the file's %d", when, lump, held.size(),
                    entry.length);
        }
    }
}

// The trailer is the file's last bytes, held as they are; a BSPX trailer's
// lumps lie inside it, and no other kind has any.
void CheckTrailerHeld(const std::uint8_t* data, std::size_t size) {
    const MapTrailer& trailer = bsp_data.trailer;
    const auto file_size = static_cast<std::int64_t>(size);
    if (trailer.offset < BSP_HEADER_SIZE || trailer.size < 0 || trailer.offset + trailer.size != file_size) {
        Finding("the trailer lies at %lld, %lld bytes, in a file of %zu",
                static_cast<long long>(trailer.offset), static_cast<long long>(trailer.size), size);
        return;
    }
    if ((trailer.size > 0) != (trailer.bytes != nullptr) ||
        (trailer.size > 0 && std::memcmp(trailer.bytes.get(), data + trailer.offset,
                                         static_cast<std::size_t>(trailer.size)) != 0)) {
        Finding("the trailer is not held as the file has it");
    }
    if (trailer.kind != TrailerKind::kBspx && !trailer.lumps.empty()) {
        Finding("a trailer that is not BSPX has lumps");
    }
    for (const TrailerLump& lump : trailer.lumps) {
        if (lump.offset < trailer.offset || lump.length < 0 || lump.offset + lump.length > file_size) {
            Finding("a BSPX lump at %lld, %lld bytes, lies outside the trailer",
                    static_cast<long long>(lump.offset), static_cast<long long>(lump.length));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fixtures::ResetAllModuleState(&ThrowRefused);
    const auto* image = reinterpret_cast<const char*>(data);
    if (!Accepted([&] { ReadBspImage("fuzz.bsp", image, static_cast<std::int64_t>(size)); })) {
        if (!StoreIsEmpty()) {
            Finding("a refused image left arrays in the store");
        }
        return 0;
    }
    if (StoreIsEmpty()) {
        Finding("an accepted image left the store empty");
    }
    CheckStoreHoldsImage(data, size, "after the load");
    CheckTrailerHeld(data, size);

    // A big-endian host's path: from file order and back must restore every byte.
    ReverseBspByteOrder(false);
    ReverseBspByteOrder(true);
    CheckStoreHoldsImage(data, size, "after reversing there and back");

    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
