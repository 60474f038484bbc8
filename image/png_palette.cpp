/*
 * Reads and writes PNG files at the level of their chunks, with libdeflate for the compression and
 * checksums. Reading walks the chunks to gather header, palette and compressed data, inflates that
 * data in one go, undoes the row filters in place and unpacks the indices, so each step depends on
 * sizes the header check has already bounded. Writing runs the other way in a simpler form: 8 bits
 * a pixel, no filtering and a single data chunk.
 */
#include "image/png_palette.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

namespace tarvos {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourTypePalette = 3;
// Larger pictures are no handheld graphics; the limit also bounds the memory a file can ask for.
constexpr std::size_t kMaxSide = 4096;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  // Each byte is widened before its shift, because a byte of 128 or more shifted by 24 would not
  // fit the int it is promoted to.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Predicts a byte from the neighbour closest to left + up - upLeft. With left 10, up 20 and upLeft
// 15 the estimate is 15, so upLeft wins. Ties go to left, then up, an order the PNG format fixes;
// another order would decode wrong bytes.
int paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the filter of every row in place; a row is its filter byte and rowBytes bytes. Indexed
// pictures have one byte per pixel step for the filters, whatever their depth.
bool unfilter(std::vector<std::uint8_t>& data, std::size_t rowBytes, std::size_t rows) {
  const std::size_t stride = rowBytes + 1;
  for (std::size_t y = 0; y < rows; ++y) {
    // Both pointers skip the filter byte, which is why it is found at row[-1].
    std::uint8_t* row = data.data() + y * stride + 1;
    const std::uint8_t* above = y > 0 ? data.data() + (y - 1) * stride + 1 : nullptr;
    const std::uint8_t filter = row[-1];
    for (std::size_t x = 0; x < rowBytes; ++x) {
      // The neighbours must already be restored bytes, so rows go from the top and bytes from the
      // left. Outside the picture they count as 0.
      const int left = x > 0 ? row[x - 1] : 0;
      const int up = above ? above[x] : 0;
      const int upLeft = above && x > 0 ? above[x - 1] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: return false;
      }
      // The sum wraps at 256 as the format requires: 250 plus a prediction of 10 gives 4.
      row[x] = static_cast<std::uint8_t>(row[x] + predicted);
    }
  }
  return true;
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, hence the start taken after the length.
void appendChunk(std::vector<std::uint8_t>& out, std::string_view type,
                 std::span<const std::uint8_t> data) {
  appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + start, out.size() - start));
  appendBigEndian32(out, crc);
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

// The contents of picture count only when this returns true.
bool readPngPaletteIndices(std::span<const std::uint8_t> file, PaletteIndices& picture) {
  picture = PaletteIndices{};
  if (file.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    return false;
  }
  std::size_t at = kSignature.size();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  bool header = false;
  std::vector<std::uint8_t> compressed;
  // 12 bytes are the length, type and CRC fields of a chunk, four each. The subtraction can't
  // wrap, since the length check below keeps at from passing the end of the file.
  while (file.size() - at >= 12) {
    const std::uint32_t length = bigEndian32(&file[at]);
    if (length > file.size() - at - 12) return false;
    const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const std::uint8_t* data = &file[at + 8];
    at += 12 + length;
    if (type == "IHDR") {
      if (length != 13) return false;
      width = bigEndian32(data);
      height = bigEndian32(data + 4);
      depth = data[8];
      // Colour type palette, standard compression and filters, no interlacing.
      if (data[9] != kColourTypePalette || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
      header = true;
    } else if (type == "PLTE") {
      // Three bytes an entry, and at most 256 entries, as many as an 8-bit index can reach.
      if (length % 3 != 0 || length / 3 > 256 || length == 0) return false;
      for (std::uint32_t i = 0; i < length; i += 3) {
        picture.palette.push_back(Rgb{data[i], data[i + 1], data[i + 2]});
      }
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks at any byte, so the pieces are
      // joined before inflating.
      compressed.insert(compressed.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
  }
  if (!header || picture.palette.empty()) return false;

  // Rounded up to whole bytes: 10 pixels of 2 bits are 20 bits, and (20 + 7) / 8 = 3 bytes.
  const std::size_t rowBytes = (std::size_t{width} * depth + 7) / 8;
  std::vector<std::uint8_t> data((rowBytes + 1) * height);
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  std::size_t produced = 0;
  // The buffer has exactly the size the header implies. Longer data fails for lack of space, and
  // shorter data shows in produced.
  if (libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                 data.data(), data.size(), &produced) != LIBDEFLATE_SUCCESS ||
      produced != data.size()) {
    return false;
  }
  if (!unfilter(data, rowBytes, height)) return false;

  picture.width = width;
  picture.height = height;
  picture.indices.reserve(std::size_t{width} * height);
  const unsigned perByte = 8u / depth;
  const unsigned mask = (1u << depth) - 1u;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + y * (rowBytes + 1) + 1;
    for (std::size_t x = 0; x < width; ++x) {
      // Pixels narrower than a byte are packed from its most significant bits.
      const unsigned shift = depth * (perByte - 1 - static_cast<unsigned>(x % perByte));
      // With depth 2 there are 4 pixels a byte and the mask is 3. Pixel 5 lies in byte 1 with a
      // shift of 2 * (4 - 1 - 1) = 4, so its index is bits 4 and 5.
      const auto index = static_cast<std::uint8_t>(row[x / perByte] >> shift & mask);
      if (index >= picture.palette.size()) {
        picture = PaletteIndices{};
        return false;
      }
      picture.indices.push_back(index);
    }
  }
  return true;
}

// The caller must supply at least width * height indices, each within the palette: rows are copied
// by range, and neither is checked here.
std::vector<std::uint8_t> encodePalettePng(std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const Rgb> palette) {
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  appendBigEndian32(header, static_cast<std::uint32_t>(width));
  appendBigEndian32(header, static_cast<std::uint32_t>(height));
  // After the size come 8 bits a pixel, the palette colour type, and zeros for standard
  // compression, standard filters and no interlacing, a form readPngPaletteIndices accepts.
  header.insert(header.end(), {8, kColourTypePalette, 0, 0, 0});
  appendChunk(out, "IHDR", header);

  std::vector<std::uint8_t> entries;
  for (const Rgb& colour : palette) entries.insert(entries.end(), {colour.red, colour.green, colour.blue});
  appendChunk(out, "PLTE", entries);

  // Every row unfiltered: palette indices gain little from prediction.
  std::vector<std::uint8_t> rows;
  rows.reserve((width + 1) * height);
  for (std::size_t y = 0; y < height; ++y) {
    // Filter byte 0: the row follows as it is.
    rows.push_back(0);
    rows.insert(rows.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * width),
                indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
  }
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(9));
  if (!compressor) throw std::bad_alloc();
  // The bound covers the worst case for this input, so the compression has room to finish; the
  // vector is then cut to the bytes written.
  std::vector<std::uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
  compressed.resize(libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                             compressed.data(), compressed.size()));
  appendChunk(out, "IDAT", compressed);
  appendChunk(out, "IEND", {});
  return out;
}

}  // namespace tarvos
