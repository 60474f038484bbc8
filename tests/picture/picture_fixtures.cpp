/*
 * Builds PNG and JPEG files in memory and returns them as byte vectors. Ordinary pictures pass
 * through libpng's or libjpeg's writer, while the odd PNGs are put together from a signature, a
 * header and length-type-data-CRC chunks, with zlib making their image data. That second route
 * lets sizes, palettes and chunk lengths disagree with each other. The JPEG with a second Huffman
 * table begins as a normally encoded picture and has a segment spliced in before its scan. The
 * functions share no state between calls.
 */
#include "picture/picture_fixtures.h"

#include <png.h>
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tarvos::test {
namespace {

// libpng calls this for piece after piece of the file, so it must append. The io pointer is the
// Bytes that pngFile hands to png_set_write_fn, which has to outlive the writing.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Most significant byte first, as PNG stores its integers: 240 becomes 00 00 00 F0.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The type must have four characters; a string's terminator is not copied. Empty data still gives
// a full chunk of 12 bytes: length 0, type and CRC.
void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because a PNG chunk's CRC covers the type and the data but
  // not the length.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// The signature and IHDR of an 8-bit PNG, RGB (colour type 2) unless another type is given.
Bytes pngHeader(std::size_t width, std::size_t height, std::uint8_t colourType = 2) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  // Bit depth 8 and the colour type, then zeros for the compression, filter and interlace methods,
  // which completes IHDR's 13 bytes.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  chunk(png, "IHDR", header);
  return png;
}

}  // namespace

Bytes pngFile(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back to this point, where
  // setjmp then returns non-zero. The structs are freed before the exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the fixture");
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
               spec.depth, spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  std::vector<png_color> entries;
  for (const auto& c : spec.palette) entries.push_back(png_color{c[0], c[1], c[2]});
  if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  std::vector<std::uint8_t> opacity = spec.opacity;
  if (!opacity.empty()) png_set_tRNS(png, info, opacity.data(), static_cast<int>(opacity.size()), nullptr);
  // This writes the chunks that come before the image data, so the palette and the opacity must be
  // set by now.
  png_write_info(png, info);
  // Samples narrower than a byte are given one a byte; libpng packs them.
  if (spec.depth < 8) png_set_packing(png);
  const int channels = spec.colourType == PNG_COLOR_TYPE_GRAY || spec.colourType == PNG_COLOR_TYPE_PALETTE ? 1
                       : spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                      ? 2
                       : spec.colourType == PNG_COLOR_TYPE_RGB                                             ? 3
                                                               : 4;
  // The size of a row as the caller lays it out, not as the file packs it: 10 RGB pixels of 16
  // bits take 10 * 3 * 2 = 60 bytes, and 10 palette indices of 1 bit take 10.
  const std::size_t rowBytes = spec.width * static_cast<std::size_t>(channels) * (spec.depth == 16 ? 2 : 1);
  std::vector<png_bytep> rows;
  // A copy, since libpng's row pointers are not const. It must hold height * rowBytes bytes, as
  // the pointers step through it by rowBytes.
  Bytes samples = spec.samples;
  for (std::size_t y = 0; y < spec.height; ++y) rows.push_back(samples.data() + y * rowBytes);
  // Takes the rows all at once and makes the seven Adam7 passes itself when the picture is
  // interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes jpegFile(std::size_t width, std::size_t height, const Bytes& samples, int components,
               bool progressive) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  // Must come before jpeg_create_compress, which already reports its errors through it.
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = components;
  jpeg.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // Chooses its defaults from in_color_space, so that is set first. It also resets quality,
  // sampling and scans, so the changes to those have to follow.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 95, TRUE);
  // For colour, libjpeg's defaults halve the chroma in both directions; equal factors keep every
  // component at full resolution.
  for (int i = 0; i < jpeg.num_components; ++i) {
    jpeg.comp_info[i].h_samp_factor = 1;
    jpeg.comp_info[i].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&jpeg);
  jpeg_start_compress(&jpeg, TRUE);
  // jpeg_write_scanlines advances next_scanline, which therefore both ends the loop and finds the
  // row: row 2 of a 240 pixel wide RGB picture starts at 2 * 240 * 3 = 1440.
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                        jpeg.next_scanline * width * static_cast<std::size_t>(components));
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  // The buffer came from jpeg_mem_dest and belongs to the caller, so it outlives the compressor
  // and is released with free.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Compresses one 1 MiB block of zeros over and over, so the inflated data is never held whole. The
// header's size has no bearing on the amount: 240 x 160 RGB needs 160 * (1 + 720) = 115360 bytes,
// whatever inflated says.
Bytes inflatingPng(std::size_t width, std::size_t height, std::size_t inflated) {
  Bytes png = pngHeader(width, height);
  z_stream stream{};
  deflateInit(&stream, 9);
  const Bytes zeros(1 << 20, 0);
  Bytes compressed;
  Bytes out(1 << 16);
  std::size_t left = inflated;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t now = std::min(left, zeros.size());
    left -= now;
    // The last piece carries Z_FINISH, which ends the zlib stream. For 2.5 MiB the pieces are 1, 1
    // and 0.5 MiB; for 0 the loop still runs once and makes a complete empty stream.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(now);
    // A full output buffer means deflate may have more to give; space left over means it has taken
    // all of this piece.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  // In chunks of at most 64 KiB, as writers split the image data.
  for (std::size_t at = 0; at < compressed.size(); at += 65536) {
    // 150000 compressed bytes become chunks of 65536, 65536 and 18928.
    const std::size_t length = std::min<std::size_t>(65536, compressed.size() - at);
    chunk(png, "IDAT",
          Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                compressed.begin() + static_cast<std::ptrdiff_t>(at + length)));
  }
  chunk(png, "IEND", {});
  return png;
}

Bytes pngOfStoredImageData(std::size_t width, std::size_t height, std::size_t inflated) {
  Bytes png = pngHeader(width, height);
  const Bytes zeros(inflated, 0);
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  Bytes stored(size);
  // Level 0 stores without compressing. size goes in as the room available and comes out as the
  // length written, hence the resize.
  compress2(stored.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 0);
  stored.resize(size);
  chunk(png, "IDAT", stored);
  chunk(png, "IEND", {});
  return png;
}

Bytes rawPalettePng(std::size_t width, std::size_t height, const Bytes& palette, const Bytes& indices) {
  Bytes png = pngHeader(width, height, 3);
  chunk(png, "PLTE", palette);
  Bytes rows;
  for (std::size_t y = 0; y < height; ++y) {
    // Each row begins with its filter type, 0 for none, so a row of 240 indices takes 241 bytes.
    rows.push_back(0);
    rows.insert(rows.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * width),
                indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  compressed.resize(size);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", {});
  return png;
}

// Written without chunk(), which would put in the true length. Three data bytes follow the type
// and no CRC does, so the file is cut short even when length is 3.
Bytes pngClaimingChunk(std::uint32_t length) {
  Bytes png = pngHeader(240, 160);
  put32(png, length);
  png.insert(png.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c'});
  return png;
}

Bytes jpegWithHuffmanTable(const std::array<std::uint8_t, 16>& counts, std::size_t values) {
  const Bytes grey(240 * 160, 128);
  Bytes jpeg = jpegFile(240, 160, grey, 1);
  // The table: class 0 (DC), number 0, the counts, then the symbols.
  Bytes segment = {0xFF, 0xC4};
  // A segment's length counts its own two bytes but not the marker: with 12 symbols it is 2 + 1 +
  // 16 + 12 = 31, written 00 1F.
  const std::size_t length = 2 + 1 + 16 + values;
  segment.push_back(static_cast<std::uint8_t>(length >> 8));
  segment.push_back(static_cast<std::uint8_t>(length));
  segment.push_back(0x00);
  segment.insert(segment.end(), counts.begin(), counts.end());
  // The symbols are 0, 1, 2 and so on. Their number comes from values alone and may differ from
  // the sum of counts.
  for (std::size_t i = 0; i < values; ++i) segment.push_back(static_cast<std::uint8_t>(i));
  // Starts behind the two-byte start marker and looks for FF DA, which opens the scan. Placed just
  // before it, the new table replaces DC table 0 by the time a decoder reaches the picture's data.
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
      jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
      return jpeg;
    }
  }
  throw std::runtime_error("the fixture JPEG has no scan");
}

}  // namespace tarvos::test
