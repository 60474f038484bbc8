// The one place where stb_image_resize (header-only) is compiled. It is used on our own buffers
// only, of sizes the picture decoders have bounded.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
