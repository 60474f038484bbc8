#pragma once
// PNG files read through libpng, within bounds: the size comes from the header and is checked
// before any pixel is decoded, rows are handed on one at a time (an interlaced picture keeps
// only its even rows until the last pass brings the odd ones), data that inflates beyond the
// picture is refused, and ancillary chunks are held to small limits.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "picture/picture_rows.h"

namespace tarvos {

inline bool looksLikePng(std::span<const std::uint8_t> start) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return start.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), start.begin());
}

// Decodes a PNG file of any colour type and depth, interlaced or not, into rows. A picture drawn
// in a palette also gives its palette and indices. Transparent pixels are laid over the matte. A
// failure names the file (`name`) and libpng's reason, or is the receiver's own.
Status decodePng(const PictureInput& input, const std::string& name, Rgb matte, PictureRows& rows);

}  // namespace tarvos
