#pragma once
// Picture files: PNG (through libpng) and JPEG (through libjpeg) read within bounds of memory,
// transparent pixels laid over a matte colour, and pictures of another size fitted to the size
// asked for on request. Other formats are refused, naming the ones read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/status.h"
#include "picture/handheld_colour.h"
#include "picture/picture_fit.h"

namespace tarvos {

struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<Rgb> pixels;  // rows from the top
  // For a PNG drawn in a palette and read at its own size: its entries and each pixel's index,
  // as the file holds them (empty for other pictures). pixels[i] is palette[indices[i]].
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
  // Where the file's picture lies; outside it (only with Fit::Pad) is padding in the matte colour.
  PictureArea area;
  // The size of the picture in the file.
  std::size_t fileWidth = 0;
  std::size_t fileHeight = 0;
};

struct PictureRequest {
  std::size_t width = 0;
  std::size_t height = 0;
  std::string what;  // names the picture in messages ("a background picture")
  Fit fit = Fit::Exact;
  Rgb matte;             // under transparent pixels, and the padding of Fit::Pad
  std::string sizeHint;  // follows the refusal of a picture of another size with Fit::Exact
};

// A picture file is far smaller than this; the limit keeps a wrong file, say a whole film, from
// being read into memory.
inline constexpr std::uint64_t kMaxPictureFileSize = 64 * 1024 * 1024;

// Reads a picture of request.width x request.height pixels: with Fit::Exact the file must have
// that size, otherwise a file of another size is fitted to it. Failures name the file: one that
// cannot be read, one that is no PNG or JPEG picture, one that is damaged or too large, and (with
// Fit::Exact) one of another size, with the size it has and the size it needs.
Status readPicture(const std::string& path, const PictureRequest& request, Picture& picture);

// The same with Fit::Exact and a black matte.
Status readPicture(const std::string& path, std::size_t width, std::size_t height, const std::string& what,
                   Picture& picture);

// The same for bytes already in memory; `path` only names them in messages.
Status decodePicture(std::span<const std::uint8_t> file, const std::string& path,
                     const PictureRequest& request, Picture& picture);

}  // namespace tarvos
