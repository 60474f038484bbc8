#include "picture/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

namespace tarvos {
namespace {

// Chunks other than the image's own are never needed; these bound what they may cost.
constexpr png_uint_32 kChunkCacheMax = 128;             // ancillary chunks kept
constexpr png_alloc_size_t kChunkMallocMax = 8 << 20;   // bytes a chunk may take, decompressed

// Everything libpng's callbacks and the phases below touch lives here, in the caller's frame, so
// that a longjmp out of libpng never skips a destructor nor leaves a local of the jumping
// function indeterminate.
struct PngRead {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
  std::string error;
  std::string headerWarning;  // why libpng found the header invalid, when it said so first
  png_structp png = nullptr;
  png_infop info = nullptr;

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colourType = 0;
  std::vector<Rgb> palette;            // PLTE, for a picture drawn in a palette
  std::vector<std::uint8_t> opacity;   // tRNS entries of the palette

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
  for (const char* refused : {"chunk data is too large", "Extra compress", "Too much image data", "Too many IDATs"}) {
    if (std::strstr(message, refused) != nullptr) onError(png, message);
  }
  if (std::strstr(message, "IHDR") != nullptr) stateOf(png).headerWarning = message;
}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  PngRead& read = *static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > read.file.size() - read.at) png_error(png, "the file ends early");
  std::memcpy(out, read.file.data() + read.at, length);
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
  png_get_IHDR(read.png, read.info, &read.width, &read.height, &depth, &read.colourType, &interlace,
               nullptr, nullptr);
  if (read.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(read.png, read.info, &entries, &count) == 0) png_error(read.png, "no palette");
    for (int i = 0; i < count; ++i) read.palette.push_back(Rgb{entries[i].red, entries[i].green, entries[i].blue});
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
  png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  const std::size_t channels = read.colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  if (png_get_rowbytes(read.png, read.info) != channels * read.width) png_error(read.png, "unexpected row layout");
  return true;
}

// Reads every row into `rows` (height rows of the row size png_read_update_info settled), then
// the chunks after the image data, which is where data beyond the picture shows.
bool readRows(PngRead& read, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  png_read_image(read.png, rows.data());
  png_read_end(read.png, nullptr);
  return true;
}

}  // namespace

Status decodePng(std::span<const std::uint8_t> file, const std::string& name, Rgb matte,
                 const SizeCheck& check, DecodedPicture& picture) {
  picture = DecodedPicture{};
  PngRead read;
  read.file = file;
  const auto damaged = [&] {
    return Status::failure(name + " can't be read as a PNG picture: " + read.error + ".");
  };
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
  if (read.png == nullptr) throw std::bad_alloc();
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) throw std::bad_alloc();
  if (!readHeader(read)) return damaged();
  if (Status status = check(read.width, read.height); !status) return status;
  if (std::size_t{read.width} * read.height > kMaxPicturePixels) {
    read.error = "it has more than " + std::to_string(kMaxPicturePixels) + " pixels";
    return damaged();
  }

  const bool indexed = read.colourType == PNG_COLOR_TYPE_PALETTE;
  const std::size_t rowBytes = (indexed ? 1 : 4) * std::size_t{read.width};
  std::vector<std::uint8_t> data(rowBytes * read.height);
  std::vector<png_bytep> rows(read.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * rowBytes;
  if (!readRows(read, rows)) return damaged();

  picture.width = read.width;
  picture.height = read.height;
  picture.pixels.resize(std::size_t{read.width} * read.height);
  if (indexed) {
    std::vector<Rgb> shown = read.palette;
    for (std::size_t i = 0; i < read.opacity.size(); ++i) shown[i] = overMatte(shown[i], read.opacity[i], matte);
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i] >= shown.size()) {
        read.error = "a pixel uses colour " + std::to_string(data[i]) + " of a palette of " +
                     std::to_string(shown.size());
        picture = DecodedPicture{};
        return damaged();
      }
      picture.pixels[i] = shown[data[i]];
    }
    picture.palette = std::move(shown);
    picture.indices = std::move(data);
  } else {
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const std::uint8_t* rgba = data.data() + 4 * i;
      picture.pixels[i] = overMatte(Rgb{rgba[0], rgba[1], rgba[2]}, rgba[3], matte);
    }
  }
  return Status::success();
}

}  // namespace tarvos
