#include "picture/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tarvos {
namespace {

// Chunks other than the image's own are never needed; these bound what they may cost.
constexpr png_uint_32 kChunkCacheMax = 128;            // ancillary chunks kept
constexpr png_alloc_size_t kChunkMallocMax = 8 << 20;  // bytes a chunk may take, decompressed

// Everything libpng's callbacks and the phases below touch lives here, in the caller's frame, so
// that a longjmp out of libpng never skips a destructor nor leaves a local of the jumping
// function indeterminate.
struct PngRead {
  PictureInput input;
  std::size_t at = 0;
  std::string error;
  std::string headerWarning;  // why libpng found the header invalid, when it said so first
  png_structp png = nullptr;
  png_infop info = nullptr;

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colourType = 0;
  bool interlaced = false;
  std::vector<Rgb> palette;           // PLTE, for a picture drawn in a palette
  std::vector<std::uint8_t> opacity;  // tRNS entries of the palette

  // The rows as libpng gives them: one index a pixel for a palette, else RGBA.
  std::size_t channels = 0;
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> evenRows;  // an interlaced picture's even rows, until the last pass
  std::vector<Rgb> shown;              // the palette over the matte
  std::vector<Rgb> colours;            // the row handed on
  Rgb matte;

  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

PngRead& stateOf(png_structp png) { return *static_cast<PngRead*>(png_get_error_ptr(png)); }

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  PngRead& read = stateOf(png);
  read.error = read.headerWarning.empty() ? message : read.headerWarning + " (" + message + ")";
  png_longjmp(png, 1);
}

// libpng only warns about these, and reads on. A chunk longer than the limits would then be
// allocated at its claimed length, gigabytes for a file of a few bytes; data that inflates beyond
// the picture (libpng stops at the first byte too many, so it costs nothing) is no sound picture.
// Other warnings (odd ancillary chunks) leave the picture as it is.
void onWarning(png_structp png, png_const_charp message) {
  for (const char* refused :
       {"chunk data is too large", "Extra compress", "Too much image data", "Too many IDATs"}) {
    if (std::strstr(message, refused) != nullptr) onError(png, message);
  }
  if (std::strstr(message, "IHDR") != nullptr) stateOf(png).headerWarning = message;
}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  PngRead& read = *static_cast<PngRead*>(png_get_io_ptr(png));
  if (read.input.file != nullptr) {
    if (std::fread(out, 1, length, read.input.file) != length) {
      png_error(png, std::ferror(read.input.file) ? "the file could not be read" : "the file ends early");
    }
    return;
  }
  if (length > read.input.bytes.size() - read.at) png_error(png, "the file ends early");
  std::memcpy(out, read.input.bytes.data() + read.at, length);
  read.at += length;
}

// Each phase arms its own jump: a libpng error returns false from it with the reason in `error`.
bool readHeader(PngRead& read) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  png_set_read_fn(read.png, &read, readBytes);
  png_set_user_limits(read.png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_cache_max(read.png, kChunkCacheMax);
  png_set_chunk_malloc_max(read.png, kChunkMallocMax);
  png_read_info(read.png, read.info);
  int depth = 0;
  int interlace = 0;
  png_get_IHDR(read.png, read.info, &read.width, &read.height, &depth, &read.colourType, &interlace, nullptr,
               nullptr);
  read.interlaced = interlace != PNG_INTERLACE_NONE;
  if (read.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(read.png, read.info, &entries, &count) == 0) png_error(read.png, "no palette");
    for (int i = 0; i < count; ++i)
      read.palette.push_back(Rgb{entries[i].red, entries[i].green, entries[i].blue});
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(read.png, read.info, &alpha, &alphas, nullptr) != 0 && alpha != nullptr) {
      read.opacity.assign(alpha, alpha + std::min(alphas, count));
    }
    // One index a byte, whatever the depth.
    png_set_packing(read.png);
  } else {
    // Every other picture as 8-bit RGBA: grey and low depths widened, transparency made alpha.
    png_set_expand(read.png);
    png_set_scale_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
  }
  // No png_set_interlace_handling: the passes of an interlaced picture come as they are, each a
  // smaller picture, and are put together here (see readImage).
  png_read_update_info(read.png, read.info);
  read.channels = read.colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  if (png_get_rowbytes(read.png, read.info) != read.channels * read.width)
    png_error(read.png, "unexpected row layout");
  return true;
}

// Hands a whole row, as libpng gives it, on in colours; false for an index beyond the palette.
bool handOn(PngRead& read, const std::uint8_t* row, PictureRows& rows) {
  const std::size_t width = read.width;
  if (read.channels == 1) {
    for (std::size_t x = 0; x < width; ++x) {
      if (row[x] >= read.shown.size()) {
        read.error = "a pixel uses colour " + std::to_string(row[x]) + " of a palette of " +
                     std::to_string(read.shown.size());
        return false;
      }
      read.colours[x] = read.shown[row[x]];
    }
    rows.row(read.colours, std::span<const std::uint8_t>(row, width));
    return true;
  }
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* rgba = row + 4 * x;
    read.colours[x] = overMatte(Rgb{rgba[0], rgba[1], rgba[2]}, rgba[3], read.matte);
  }
  rows.row(read.colours, {});
  return true;
}

// Reads every row and hands it on from the top, then the chunks after the image data, which is
// where data beyond the picture shows. The first six passes of an interlaced picture fill only
// its even rows, which are kept; the seventh brings the odd rows in order, each handed on after
// the even row above it. False on a libpng error or an index beyond the palette, the reason in
// `error`.
bool readImage(PngRead& read, PictureRows& rows) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  const std::size_t rowBytes = read.channels * read.width;
  if (!read.interlaced) {
    for (png_uint_32 y = 0; y < read.height; ++y) {
      png_read_row(read.png, read.row.data(), nullptr);
      if (!handOn(read, read.row.data(), rows)) return false;
    }
  } else {
    // libpng skips the passes that hold no pixel; so does this loop.
    for (int pass = 0; pass < 6; ++pass) {
      const png_uint_32 passRows = PNG_PASS_ROWS(read.height, pass);
      const png_uint_32 passColumns = PNG_PASS_COLS(read.width, pass);
      if (passRows == 0 || passColumns == 0) continue;
      for (png_uint_32 r = 0; r < passRows; ++r) {
        png_read_row(read.png, read.row.data(), nullptr);
        std::uint8_t* even = read.evenRows.data() + PNG_ROW_FROM_PASS_ROW(r, pass) / 2 * rowBytes;
        for (png_uint_32 c = 0; c < passColumns; ++c) {
          std::memcpy(even + PNG_COL_FROM_PASS_COL(c, pass) * read.channels,
                      read.row.data() + c * read.channels, read.channels);
        }
      }
    }
    const png_uint_32 oddRows = read.height / 2;
    for (png_uint_32 r = 0; r < oddRows; ++r) {
      if (!handOn(read, read.evenRows.data() + r * rowBytes, rows)) return false;
      png_read_row(read.png, read.row.data(), nullptr);
      if (!handOn(read, read.row.data(), rows)) return false;
    }
    if (read.height % 2 != 0 && !handOn(read, read.evenRows.data() + oddRows * rowBytes, rows)) return false;
  }
  png_read_end(read.png, nullptr);
  return true;
}

}  // namespace

Status decodePng(const PictureInput& input, const std::string& name, Rgb matte, PictureRows& rows) {
  PngRead read;
  read.input = input;
  read.matte = matte;
  const auto damaged = [&] {
    return Status::failure(name + " can't be read as a PNG picture: " + read.error + ".");
  };
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
  if (read.png == nullptr) throw std::bad_alloc();
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) throw std::bad_alloc();
  if (!readHeader(read)) return damaged();
  if (Status status = rows.checkSize(read.width, read.height); !status) return status;
  if (std::size_t{read.width} * read.height > kMaxPicturePixels) {
    read.error = "it has more than " + std::to_string(kMaxPicturePixels) + " pixels";
    return damaged();
  }

  read.shown = read.palette;
  for (std::size_t i = 0; i < read.opacity.size(); ++i)
    read.shown[i] = overMatte(read.shown[i], read.opacity[i], matte);
  const std::size_t rowBytes = read.channels * read.width;
  read.row.resize(rowBytes);
  if (read.interlaced) read.evenRows.resize(rowBytes * ((std::size_t{read.height} + 1) / 2));
  read.colours.resize(read.width);
  rows.begin(read.width, read.height, read.shown);
  if (!readImage(read, rows)) return damaged();
  return Status::success();
}

}  // namespace tarvos
