// Any bytes as a map file image: a refused image leaves the store empty; an
// accepted one is held lump for lump as the file has it, and the big-endian
// host's conversion there and back gives the same bytes again.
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

    // A big-endian host's path: from file order and back must restore every byte.
    ReverseBspByteOrder(false);
    ReverseBspByteOrder(true);
    CheckStoreHoldsImage(data, size, "after reversing there and back");

    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
