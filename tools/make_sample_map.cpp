// Writes the sample map. Usage: make_sample_map OUTPUT
#include <cstdio>

#include "bsp/map_store.h"
#include "sample_map.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_map OUTPUT\n");
        return 2;
    }
    // Must come before StoreBspFile: this fills the global bsp_data, while the store call receives
    // only the output path.
    lumivex::sample_map::BuildSampleMap();
    lumivex::StoreBspFile(argv[1]);
    std::printf("Wrote %s\n", argv[1]);
    return 0;
}
