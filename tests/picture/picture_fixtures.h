#pragma once
// Picture files for the tests, made with libpng, libjpeg and zlib directly (apart from the
// program's own writer): the forms other programs write, and files made to cost a reader memory
// or to break it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/test_support.h"

namespace tarvos::test {

// A PNG file through libpng's writer. `samples` holds width x height pixels of `channels`
// samples (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; for PNG_COLOR_TYPE_PALETTE one index) of
// `depth` bits, 16-bit samples as two bytes, most significant first; `palette` and `opacity`
// (tRNS) are written when not empty.
struct PngSpec {
  std::size_t width = 0;
  std::size_t height = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> samples;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> opacity;
};
Bytes pngFile(const PngSpec& spec);

// A JPEG file of RGB pixels (3 bytes each) or grey ones (1 byte), at quality 95 without chroma
// subsampling, optionally progressive.
Bytes jpegFile(std::size_t width, std::size_t height, const Bytes& samples, int components,
               bool progressive = false);

// A width x height 8-bit RGB PNG whose image data inflates to `inflated` bytes of zeros, far
// beyond the picture when inflated is large, in IDAT chunks of at most 64 KiB.
Bytes inflatingPng(std::size_t width, std::size_t height, std::size_t inflated);

// An 8-bit palette PNG assembled chunk by chunk, without libpng's checks: `palette` holds the
// PLTE entries' bytes, `indices` width x height indices, which may lie beyond the palette.
Bytes rawPalettePng(std::size_t width, std::size_t height, const Bytes& palette, const Bytes& indices);

// A width x height 8-bit RGB PNG whose image data is `inflated` bytes of zeros stored without
// compression in one chunk.
Bytes pngOfStoredImageData(std::size_t width, std::size_t height, std::size_t inflated);

// A PNG whose header is followed by an ancillary chunk that claims `length` bytes; the file ends
// right after the claim.
Bytes pngClaimingChunk(std::uint32_t length);

// A valid JPEG with a Huffman table defined again just before its scan with the given counts of
// codes of each length (1 to 16 bits) and `values` symbols.
Bytes jpegWithHuffmanTable(const std::array<std::uint8_t, 16>& counts, std::size_t values);

}  // namespace tarvos::test
