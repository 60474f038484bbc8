#include "picture/picture_fit.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <stdexcept>

namespace tarvos {
namespace {

// Resamples a width x height region of pixels whose rows are `stride` pixels apart into a fresh
// picture of outWidth x outHeight.
std::vector<Rgb> resample(const Rgb* pixels, std::size_t width, std::size_t height, std::size_t stride,
                          std::size_t outWidth, std::size_t outHeight) {
  static_assert(sizeof(Rgb) == 3, "pixels are resampled as bytes");
  std::vector<Rgb> out(outWidth * outHeight);
  const int done = stbir_resize_uint8_srgb(
      reinterpret_cast<const unsigned char*>(pixels), static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(3 * stride), reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(outWidth),
      static_cast<int>(outHeight), static_cast<int>(3 * outWidth), 3, STBIR_ALPHA_CHANNEL_NONE, 0);
  if (done == 0) throw std::bad_alloc();
  return out;
}

// a * b / c rounded to the nearest, at least 1 and at most `most`.
std::size_t scaled(std::size_t a, std::size_t b, std::size_t c, std::size_t most) {
  return std::clamp<std::size_t>((2 * a * b + c) / (2 * c), 1, most);
}

}  // namespace

FittedPicture fitPicture(const std::vector<Rgb>& pixels, std::size_t width, std::size_t height,
                         std::size_t frameWidth, std::size_t frameHeight, Fit fit, Rgb pad) {
  FittedPicture fitted;
  // Wider than the frame when width / height > frameWidth / frameHeight.
  const bool wider = width * frameHeight > height * frameWidth;
  if (fit == Fit::Pad) {
    PictureArea& area = fitted.area;
    area.width = wider ? frameWidth : scaled(width, frameHeight, height, frameWidth);
    area.height = wider ? scaled(height, frameWidth, width, frameHeight) : frameHeight;
    area.left = (frameWidth - area.width) / 2;
    area.top = (frameHeight - area.height) / 2;
    const std::vector<Rgb> inner = resample(pixels.data(), width, height, width, area.width, area.height);
    fitted.pixels.assign(frameWidth * frameHeight, pad);
    for (std::size_t y = 0; y < area.height; ++y) {
      std::copy_n(inner.begin() + static_cast<std::ptrdiff_t>(y * area.width), area.width,
                  fitted.pixels.begin() + static_cast<std::ptrdiff_t>((area.top + y) * frameWidth + area.left));
    }
    return fitted;
  }
  // Crop: the largest region of the frame's shape, about the middle.
  const std::size_t cropWidth = wider ? scaled(height, frameWidth, frameHeight, width) : width;
  const std::size_t cropHeight = wider ? height : scaled(width, frameHeight, frameWidth, height);
  const std::size_t left = (width - cropWidth) / 2;
  const std::size_t top = (height - cropHeight) / 2;
  fitted.pixels = resample(pixels.data() + top * width + left, cropWidth, cropHeight, width, frameWidth, frameHeight);
  fitted.area = PictureArea{0, 0, frameWidth, frameHeight};
  return fitted;
}

}  // namespace tarvos
