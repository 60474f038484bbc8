#pragma once
// What the PNG and JPEG decoders give, and the check of a picture's size that they make from its
// header before they decode (or allocate) anything.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "files/status.h"
#include "picture/handheld_colour.h"

namespace tarvos {

struct DecodedPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<Rgb> pixels;  // rows from the top, transparent pixels laid over the matte
  // For a PNG drawn in a palette: its entries (laid over the matte where the file makes them
  // transparent) and each pixel's index, in the file's order; pixels[i] is palette[indices[i]].
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
};

// Given the size a file's header claims; a failure stops the decoding with its message as it is.
using SizeCheck = std::function<Status(std::size_t width, std::size_t height)>;

// The largest picture any decoder takes, whatever the check says: it bounds the memory a file
// can make us take (three bytes a pixel, four while a PNG's rows are read).
inline constexpr std::size_t kMaxPictureSide = 16384;
inline constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 24;  // 16 megapixels

// A colour of the picture at the given opacity (0 transparent, 255 opaque) over the matte.
inline Rgb overMatte(Rgb colour, unsigned alpha, Rgb matte) {
  const auto mix = [alpha](unsigned top, unsigned under) {
    return static_cast<std::uint8_t>((top * alpha + under * (255u - alpha) + 127u) / 255u);
  };
  return Rgb{mix(colour.red, matte.red), mix(colour.green, matte.green), mix(colour.blue, matte.blue)};
}

}  // namespace tarvos
