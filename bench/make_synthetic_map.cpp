// Writes a synthetic map for the end-to-end comparison: make_synthetic_map PATH MEGABYTES
#include <cstdio>
#include <cstdlib>

#include "synthetic_map.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_synthetic_map PATH MEGABYTES\n");
        return 2;
    }
    lumivex::bench::WriteSyntheticMap(argv[1], std::strtoul(argv[2], nullptr, 10));
    return 0;
}
