#pragma once
// JPEG files read through libjpeg(-turbo), within bounds: the size comes from the header and is
// checked before decompression starts, the library's memory is capped, a file of more scans
// than any real picture has is refused, and every error or sign of damaged data ends the read
// with a message instead of ending the program.
#include <cstdint>
#include <span>
#include <string>

#include "picture/decoded_picture.h"

namespace tarvos {

inline bool looksLikeJpeg(std::span<const std::uint8_t> file) {
  return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

// Decodes a JPEG file (grey or colour) into RGB. A failure names the file (`name`) and
// libjpeg's reason, or is the size check's own.
Status decodeJpeg(std::span<const std::uint8_t> file, const std::string& name,
                  const SizeCheck& check, DecodedPicture& picture);

}  // namespace tarvos
