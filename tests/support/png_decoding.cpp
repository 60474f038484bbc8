/*
 * Walks the chunks of a PNG held in memory, gathers the compressed pixel data, inflates it in one
 * call and turns the filtered rows into plain RGB. Problems are reported as gtest failures instead
 * of a return code. Those that leave nothing to work with return early with empty rgb, while a
 * wrong CRC or header field is only recorded and decoding goes on. A caller should therefore look
 * at the size of rgb before indexing it.
 */
#include "support/png_decoding.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarvos::test {
namespace {

std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) << 24 | static_cast<std::uint32_t>(bytes.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 8 | static_cast<std::uint32_t>(bytes.at(at + 3));
}

// Picks the neighbour nearest to left + up - upLeft. Ties go to left, then up, and this order is
// part of the PNG format. For 10, 20 and 15 the estimate is 15, so upLeft wins with distance 0.
int paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
  return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
}

}  // namespace

DecodedPng decodeRgbPng(const Bytes& file) {
  DecodedPng png;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < signature.size() || !std::equal(signature.begin(), signature.end(), file.begin())) {
    ADD_FAILURE() << "no PNG signature";
    return png;
  }
  Bytes packed;
  bool ended = false;
  // Twelve bytes are the smallest chunk: length, type and CRC of four bytes each, with no data.
  for (std::size_t at = 8; at + 12 <= file.size() && !ended;) {
    const std::uint32_t length = be32(file, at);
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "a chunk runs past the end of the file";
      return png;
    }
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // The CRC covers type and data but not the length field. An IHDR at 8 with 13 data bytes is
    // summed over bytes 12 to 28 and its CRC is read at 29.
    EXPECT_EQ(be32(file, at + 8 + length), libdeflate_crc32(0, file.data() + at + 4, length + 4)) << type;
    const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (type == "IHDR") {
      png.width = be32(file, at + 8);
      png.height = be32(file, at + 12);
      EXPECT_EQ(file.at(at + 16), 8) << "bit depth";
      EXPECT_EQ(file.at(at + 17), 2) << "RGB";
      EXPECT_EQ(file.at(at + 20), 0) << "not interlaced";
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks at any byte, so they are joined
      // before inflating.
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended) << "IEND";
  // Zero also catches a file without IHDR. The cap stops a damaged header from causing a huge
  // allocation.
  if (png.width == 0 || png.height == 0 || png.width * png.height > 64 * 1024 * 1024) {
    ADD_FAILURE() << "a picture of " << png.width << " x " << png.height << " pixels";
    return png;
  }

  const std::size_t rowSize = png.width * 3;
  // Each row has a filter byte in front: 2 x 2 pixels take (6 + 1) * 2 = 14 bytes.
  Bytes raw((rowSize + 1) * png.height);
  std::size_t rawSize = 0;
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  const libdeflate_result result = libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(),
                                                              raw.data(), raw.size(), &rawSize);
  libdeflate_free_decompressor(decompressor);
  // A stream that is too long fails for lack of space; one that is too short succeeds and shows
  // only in rawSize.
  if (result != LIBDEFLATE_SUCCESS || rawSize != raw.size()) {
    ADD_FAILURE() << "the pixel data does not inflate to " << png.height << " rows of " << png.width
                  << " pixels";
    return png;
  }
  png.rgb.resize(rowSize * png.height);
  for (std::size_t y = 0; y < png.height; ++y) {
    const std::uint8_t filter = raw[(rowSize + 1) * y];
    EXPECT_LE(filter, 4) << "filter of row " << y;
    for (std::size_t x = 0; x < rowSize; ++x) {
      // Neighbours come from the bytes already restored, not from raw, so rows must run downwards
      // and bytes left to right. Three bytes back is the same channel of the previous pixel.
      const int left = x >= 3 ? png.rgb[y * rowSize + x - 3] : 0;
      const int up = y > 0 ? png.rgb[(y - 1) * rowSize + x] : 0;
      const int upLeft = x >= 3 && y > 0 ? png.rgb[(y - 1) * rowSize + x - 3] : 0;
      int predicted = 0;
      if (filter == 1) predicted = left;
      if (filter == 2) predicted = up;
      if (filter == 3) predicted = (left + up) / 2;
      if (filter == 4) predicted = paeth(left, up, upLeft);
      // The cast wraps modulo 256, as the filters require: 250 + 10 gives 4.
      png.rgb[y * rowSize + x] = static_cast<std::uint8_t>(raw[(rowSize + 1) * y + 1 + x] + predicted);
    }
  }
  return png;
}

}  // namespace tarvos::test
