#pragma once
// PNG files read through libpng, within bounds: the size comes from the header and is checked
// before any pixel is decoded, the pixels go into buffers of exactly the picture's size, data
// that inflates beyond the picture is refused, and ancillary chunks are held to small limits.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "picture/decoded_picture.h"

namespace tarvos {

inline bool looksLikePng(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return file.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), file.begin());
}

// Decodes a PNG file of any colour type and depth, interlaced or not. A picture drawn in a
// palette also gives its palette and indices. Transparent pixels are laid over the matte. A
// failure names the file (`name`) and libpng's reason, or is the size check's own.
Status decodePng(std::span<const std::uint8_t> file, const std::string& name, Rgb matte,
                 const SizeCheck& check, DecodedPicture& picture);

}  // namespace tarvos
