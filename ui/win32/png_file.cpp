/*
 * Builds the whole PNG in memory and opens the file last, so a wrong buffer size or a failed
 * compression leaves the disk untouched. writePng checks the pixels, packs the rows, then has
 * chunk frame each part, with put32 writing the numbers.
 */
#include "ui/win32/png_file.h"

#include <zlib.h>

#include <cstdio>

#include "core/wide_text.h"

namespace tarvos::win32 {
namespace {

// Appends the most significant byte first, the order PNG uses: 640 (0x280) becomes 00 00 02 80.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t rowSize = static_cast<std::size_t>(width) * 3;
  // The exact match keeps the row copies below inside rgb: a 2 x 2 image needs 12 bytes.
  if (rgb.size() != rowSize * static_cast<std::size_t>(height)) return false;

  // Every row starts with filter type 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve((rowSize + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(rowSize * static_cast<std::size_t>(y));
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowSize));
  }
  // Goes into compress as the room available and comes back as the bytes used, hence the resize
  // afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", packed);
  chunk(file, "IEND", {});

  const std::wstring widePath = toWide(path);
  FILE* out = _wfopen(widePath.c_str(), L"wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // Closing flushes buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(out) == 0;
  if (written && closed) return true;
  _wremove(widePath.c_str());
  return false;
}

}  // namespace tarvos::win32
