#pragma once
// Picture files: PNG, JPEG, BMP and GIF read through stb_image, PNG written. Transparency is
// dropped: every pixel counts with its own colour, since the handheld's pictures have none.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/status.h"
#include "image/handheld_graphics.h"

namespace tarvos {

struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<Rgb> pixels;  // rows from the top
  // For a PNG drawn in a palette: its entries and each pixel's index, as the file holds them
  // (empty for other pictures). pixels[i] is palette[indices[i]].
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
};

// Reads a picture that must be width x height pixels. `what` names it in messages ("a
// background picture"). Failures name the file: one that cannot be read, one that is no picture
// of these formats, and one of another size, with the size it has and the size it needs.
Status readPicture(const std::string& path, std::size_t width, std::size_t height,
                   const std::string& what, Picture& picture);

// A PNG file of the colours, rows from the top. Empty when the colours are not width x height
// pixels (neither 0), hold 2 GiB or more, or the file cannot be made.
std::vector<std::uint8_t> encodeRgbPng(std::size_t width, std::size_t height,
                                       std::span<const Rgb> pixels);

}  // namespace tarvos
