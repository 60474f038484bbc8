#pragma once
// The properties every picture read must have, whatever the file: the PNG and JPEG targets share
// them. The input's length picks how a picture of another size is fitted, so that every path
// (refused for its size, cropped, padded) is taken.
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "picture/picture_file.h"

namespace tarvos::fuzz {

inline void checkPictureRead(const std::uint8_t* data, std::size_t size) {
  static constexpr Fit kFits[] = {Fit::Exact, Fit::Crop, Fit::Pad};
  const PictureRequest request{24, 16, "a picture", kFits[size % 3], Rgb{1, 2, 3}, {}};
  Picture picture;
  if (!decodePicture(std::span(data, size), "fuzz input", request, picture).ok()) {
    FUZZ_CHECK(picture.pixels.empty());
    return;
  }
  FUZZ_CHECK(picture.width == 24 && picture.height == 16);
  FUZZ_CHECK(picture.pixels.size() == 24 * 16);
  FUZZ_CHECK(picture.area.left + picture.area.width <= 24 && picture.area.top + picture.area.height <= 16);
  FUZZ_CHECK(picture.area.width > 0 && picture.area.height > 0);
  if (!picture.indices.empty()) {
    FUZZ_CHECK(picture.indices.size() == picture.pixels.size());
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
      FUZZ_CHECK(picture.indices[i] < picture.palette.size());
      FUZZ_CHECK(picture.pixels[i] == picture.palette[picture.indices[i]]);
    }
  }
  // Padding is the matte.
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 24; ++x) {
      if (!picture.area.contains(x, y)) FUZZ_CHECK((picture.pixels[y * 24 + x] == Rgb{1, 2, 3}));
    }
  }
}

}  // namespace tarvos::fuzz
