/*
 * Turns colours or palette indices into a complete PNG file in memory, at eight bits a sample.
 * Both public encoders first refuse sizes that do not match their data, then describe the picture
 * in a Layout and pass their rows to writePng. That function owns the libpng structures and the
 * growing output, while writeRows makes the drawing calls under a setjmp. A libpng error there
 * jumps back to it, and the caller gets an empty vector instead of a partial file.
 */
#include "picture/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <limits>
#include <new>

namespace tarvos {
namespace {

// The state libpng's callbacks touch, in the caller's frame (see writePng).
struct PngWrite {
  std::vector<std::uint8_t> bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Also runs when creation failed half-way, since libpng accepts null pointers here.
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// libpng requires that an error handler does not return. The 1 is what setjmp in writeRows then
// gives, which makes it return false.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto& out = static_cast<PngWrite*>(png_get_io_ptr(png))->bytes;
  out.insert(out.end(), data, data + length);
}
void flush(png_structp) {}

struct Layout {
  png_uint_32 width;
  png_uint_32 height;
  int colourType;
  int level;  // zlib's compression level
  int filters;
};

// Writes the rows (rowBytes each) after the header and the palette. False when libpng fails.
bool writeRows(PngWrite& write, const Layout& layout, std::span<const png_color> palette,
               const std::uint8_t* data, std::size_t rowBytes) {
  // No object with a destructor lives in this frame, so a jump back here skips no clean-up; the
  // vector and the libpng structures belong to writePng.
  if (setjmp(png_jmpbuf(write.png))) return false;
  png_set_write_fn(write.png, &write, appendBytes, flush);
  png_set_compression_level(write.png, layout.level);
  png_set_filter(write.png, PNG_FILTER_TYPE_BASE, layout.filters);
  png_set_IHDR(write.png, write.info, layout.width, layout.height, 8, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // Only palette pictures pass entries. They must be set before png_write_info, which writes them
  // ahead of the pixel data.
  if (!palette.empty()) png_set_PLTE(write.png, write.info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(write.png, write.info);
  for (png_uint_32 y = 0; y < layout.height; ++y) {
    png_write_row(write.png, const_cast<png_bytep>(data + y * rowBytes));
  }
  png_write_end(write.png, write.info);
  return true;
}

std::vector<std::uint8_t> writePng(const Layout& layout, std::span<const png_color> palette,
                                   const std::uint8_t* data, std::size_t rowBytes) {
  PngWrite write;
  write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, onError, onWarning);
  if (write.png == nullptr) throw std::bad_alloc();
  write.info = png_create_info_struct(write.png);
  if (write.info == nullptr) throw std::bad_alloc();
  if (!writeRows(write, layout, palette, data, rowBytes)) return {};
  // A member is not moved implicitly on return; without std::move the whole file would be copied.
  return std::move(write.bytes);
}

// Whether `count` values fill a width x height picture that PNG and our arithmetic can hold.
bool fills(std::size_t width, std::size_t height, std::size_t count, std::size_t bytesPerPixel) {
  // Dividing the count avoids a product of width and height that could overflow: 12 values at
  // width 4 give 3 rows, while 13 leave a remainder. The height is added for the filter byte PNG
  // puts before each row, so a 4 x 3 RGB picture counts as 3 * 12 + 3 = 39 bytes.
  return width > 0 && height > 0 && count % width == 0 && count / width == height && width <= 0x7FFFFFFF &&
         height <= 0x7FFFFFFF &&
         bytesPerPixel * count + height <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

std::vector<std::uint8_t> encodeRgbPng(std::size_t width, std::size_t height, std::span<const Rgb> pixels) {
  static_assert(sizeof(Rgb) == 3, "rows are written straight from the colours");
  if (!fills(width, height, pixels.size(), 3)) return {};
  const Layout layout{static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), PNG_COLOR_TYPE_RGB,
                      6, PNG_ALL_FILTERS};
  return writePng(layout, {}, reinterpret_cast<const std::uint8_t*>(pixels.data()), 3 * width);
}

std::vector<std::uint8_t> encodePalettePng(std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const Rgb> palette) {
  if (!fills(width, height, indices.size(), 1) || palette.empty() || palette.size() > 256) return {};
  std::vector<png_color> entries;
  for (const Rgb& colour : palette) entries.push_back(png_color{colour.red, colour.green, colour.blue});
  // Every row unfiltered: palette indices gain little from prediction.
  const Layout layout{static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                      PNG_COLOR_TYPE_PALETTE, 9, PNG_FILTER_NONE};
  return writePng(layout, entries, indices.data(), width);
}

}  // namespace tarvos
