// The one place where stb_image_resize (header-only) is compiled: the tests' reference for
// fitting a picture held whole.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
