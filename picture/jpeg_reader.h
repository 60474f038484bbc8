#pragma once
// JPEG files read through libjpeg(-turbo), within bounds: the size comes from the header and is
// checked before decompression starts, rows are handed on one at a time (decoded smaller by the
// library itself where the receiver allows it), the library's memory is capped, a file of more
// scans than any real picture has is refused, and every error or sign of damaged data ends the
// read with a message instead of ending the program.
#include <cstdint>
#include <span>
#include <string>

#include "picture/picture_rows.h"

namespace tarvos {

inline bool looksLikeJpeg(std::span<const std::uint8_t> start) {
  return start.size() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

// Decodes a JPEG file (grey or colour) into RGB rows. A failure names the file (`name`) and
// libjpeg's reason, or is the receiver's own.
Status decodeJpeg(const PictureInput& input, const std::string& name, PictureRows& rows);

}  // namespace tarvos
