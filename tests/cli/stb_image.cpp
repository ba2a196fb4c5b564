// stb_image's code, to read back the pictures lumivex-cli writes. Not ours,
// so it is compiled without our warnings.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
