#pragma once
// A picture scaled to another size keeping its aspect ratio, through stb_image_resize: cropped
// to the frame's shape about its middle, or scaled whole into the frame and padded.
#include <cstddef>
#include <vector>

#include "picture/handheld_colour.h"

namespace tarvos {

enum class Fit {
  Exact,  // the picture must have the size asked for
  Crop,   // fills the frame; what sticks out on two sides is cut off equally
  Pad,    // lies whole in the middle of the frame; the rest is padding
};

// Where the picture lies in its frame; outside it is padding.
struct PictureArea {
  std::size_t left = 0;
  std::size_t top = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  bool contains(std::size_t x, std::size_t y) const {
    return x >= left && x - left < width && y >= top && y - top < height;
  }
};

struct FittedPicture {
  std::vector<Rgb> pixels;  // frameWidth x frameHeight, rows from the top
  PictureArea area;
};

// Fits a width x height picture (both at least 1) into frameWidth x frameHeight by Crop or Pad,
// the padding in `pad`. Resampling works in sRGB-correct light, so that scaled edges keep their
// brightness.
FittedPicture fitPicture(const std::vector<Rgb>& pixels, std::size_t width, std::size_t height,
                         std::size_t frameWidth, std::size_t frameHeight, Fit fit, Rgb pad);

}  // namespace tarvos
