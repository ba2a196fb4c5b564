// stb_image's and stb_image_write's code, to read back the pictures
// lumivex-cli writes and to make the pictures it reads. Not ours, so it is
// compiled without our warnings.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
