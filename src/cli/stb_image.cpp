// The one translation unit that holds stb_image's code, PNG only, read from
// memory; it is not ours, so it is compiled without our warnings.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "stb_image.h"
