// Picture files: what the PNG and JPEG readers give for every kind of file, the palette and
// indices kept from PNG files drawn in a palette, transparency over the matte, and the refusals
// (other formats, damaged files, files made to cost memory) that name the file and the reason.
#include <gtest/gtest.h>
#include <png.h>

#include <libdeflate.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture/picture_fixtures.h"
#include "picture/png_writer.h"
#include "support/png_decoding.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::inflatingPng;
using test::jpegFile;
using test::jpegWithHuffmanTable;
using test::pngClaimingChunk;
using test::pngFile;
using test::PngSpec;

// Blue falls by one from entry to entry, so no two entries are equal up to the 256 the tests ask
// for, and a wrong index can't pass as the right colour. Red and green wrap at 256: entry 7 is {3,
// 125, 248}, from 7 * 37 = 259 and 7 * 91 = 637.
std::vector<Rgb> somePalette(std::size_t size) {
  std::vector<Rgb> palette;
  for (std::size_t i = 0; i < size; ++i) {
    palette.push_back(Rgb{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                          static_cast<std::uint8_t>(255 - i)});
  }
  return palette;
}

// The engine's sequence is fixed by the C++ standard, so a seed gives the same indices on every
// platform and a failure can be repeated. The bound must be from 1 to 256: zero would divide by
// zero, and more than 256 would be cut to a byte.
Bytes randomIndices(std::size_t count, unsigned below, unsigned seed) {
  std::mt19937 engine(seed);
  Bytes indices(count);
  for (auto& index : indices) index = static_cast<std::uint8_t>(engine() % below);
  return indices;
}

TEST(PalettePng, KeepsIndicesAndEveryEntryEvenWhereTwoEntriesHoldOneColour) {
  std::vector<Rgb> palette = somePalette(40);
  palette[7] = palette[3];  // the same colour under two indices, as the built-in background has
  const Bytes indices = randomIndices(240 * 160, 40, 1);
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), encodePalettePng(240, 160, indices, palette));

  Picture picture;
  const Status status = readPicture(dir.file("p.png"), 240, 160, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  // Comparing the whole palette catches a writer or reader that merges entry 7 into entry 3 or
  // renumbers the entries. The pixels alone would still look right after such a merge.
  EXPECT_EQ(picture.palette, palette);
  EXPECT_EQ(picture.indices, indices);
  // The assertion stops at the first wrong pixel, so a broken reader gives one message with its
  // position and not up to 38400 of them.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(picture.pixels[i], palette[indices[i]]) << "pixel " << i;
  }
}

// A palette PNG as other programs write them: 1, 2, 4 or 8 bits a pixel and every row filter.
Bytes handMadePalettePng(std::size_t width, std::size_t height, unsigned depth, const Bytes& indices,
                         const std::vector<Rgb>& palette) {
  // Each row starts on a byte of its own, so its bits are rounded up to whole bytes: 13 pixels of
  // 1 bit take 2 bytes, 9 pixels of 4 bits take 5.
  const std::size_t rowBytes = (width * depth + 7) / 8;
  std::vector<Bytes> rows(height, Bytes(rowBytes, 0));
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // The leftmost pixel goes into the highest bits of its byte. With 2 bits a pixel, pixel 5
      // starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4. An index must be below 2
      // to the power of the depth, or its upper bits would run into the pixel before it.
      const unsigned shift = 8 - depth - static_cast<unsigned>(x * depth % 8);
      rows[y][x * depth / 8] =
          static_cast<std::uint8_t>(rows[y][x * depth / 8] | indices[y * width + x] << shift);
    }
  }
  Bytes raw;
  for (std::size_t y = 0; y < height; ++y) {
    // The rows take the five PNG filters in turn: none, left, up, average and Paeth. The 23 rows
    // of the depth test use each of them at least four times.
    const std::uint8_t filter = static_cast<std::uint8_t>(y % 5);
    raw.push_back(filter);
    for (std::size_t x = 0; x < rowBytes; ++x) {
      // Predictions come from the unfiltered rows, since a reader has already restored those bytes
      // when it needs them. The left neighbour is one byte back even when a byte packs several
      // pixels, and neighbours outside the picture count as 0.
      const int left = x > 0 ? rows[y][x - 1] : 0;
      const int up = y > 0 ? rows[y - 1][x] : 0;
      const int upLeft = x > 0 && y > 0 ? rows[y - 1][x - 1] : 0;
      int predicted = 0;
      if (filter == 1) predicted = left;
      if (filter == 2) predicted = up;
      if (filter == 3) predicted = (left + up) / 2;
      // Paeth takes the neighbour closest to left + up - upLeft, and ties must go to left, then
      // up, then upLeft, or a reader would restore other bytes. With left 10, up 20 and upLeft 12
      // the estimate is 18, at distances 8, 2 and 6, so up is used.
      if (filter == 4) {
        const int p = left + up - upLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      // The difference is kept modulo 256, and the reader's addition wraps back the same way: a
      // byte of 5 predicted as 9 is stored as 252.
      raw.push_back(static_cast<std::uint8_t>(rows[y][x] - predicted));
    }
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // The buffer starts at the largest size the compressor can need, so compression can't fail for
  // lack of room, and is then cut to the bytes written. Any bytes left over would end up in the
  // IDAT chunk.
  Bytes zlib(libdeflate_zlib_compress_bound(compressor, raw.size()));
  zlib.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), zlib.data(), zlib.size()));
  libdeflate_free_compressor(compressor);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: length, type, data and CRC, with numbers written high byte first. The CRC
  // covers the type and the data but not the length, which is why its start is noted only after
  // the length is written.
  const auto chunk = [&](const char* type, const Bytes& data) {
    const auto put32 = [&](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(libdeflate_crc32(0, png.data() + start, png.size() - start)));
  };
  // Just the lowest byte of the width and of the height is filled in, so both must be below 256;
  // the widest case here is 200. The 3 is PNG's colour type for palette pictures, and the final 0
  // says the rows are not interlaced.
  Bytes header = {0,
                  0,
                  0,
                  static_cast<std::uint8_t>(width),
                  0,
                  0,
                  0,
                  static_cast<std::uint8_t>(height),
                  static_cast<std::uint8_t>(depth),
                  3,
                  0,
                  0,
                  0};
  chunk("IHDR", header);
  Bytes entries;
  for (const Rgb& c : palette) entries.insert(entries.end(), {c.red, c.green, c.blue});
  chunk("PLTE", entries);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

struct DepthCase {
  unsigned depth;
  std::size_t width;  // odd widths leave bits over at the end of a row
};

// GoogleTest finds this function by the argument's type and uses it to describe the case in its
// output; without it the case would be shown as raw bytes.
void PrintTo(const DepthCase& value, std::ostream* out) {
  *out << value.depth << " bits, width " << value.width;
}

class PalettePngDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(PalettePngDepth, ReadsTheIndicesOfEveryDepthAndFilter) {
  const auto [depth, width] = GetParam();
  const std::size_t height = 23;
  // The palette is as large as the depth allows, 2 entries for 1 bit up to 256 for 8 bits, so
  // every index that can be drawn has an entry.
  const std::vector<Rgb> palette = somePalette(std::size_t{1} << depth);
  const Bytes indices = randomIndices(width * height, 1u << depth, depth);
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), handMadePalettePng(width, height, depth, indices, palette));
  Picture picture;
  const Status status = readPicture(dir.file("p.png"), width, height, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(picture.indices, indices);
  EXPECT_EQ(picture.palette, palette);
}

// The first three cases leave 3, 2 and 4 unused bits at the end of a row, which the reader must
// not return as further pixels. At 8 bits a row has none to spare, whatever its width.
INSTANTIATE_TEST_SUITE_P(Depths, PalettePngDepth,
                         testing::Values(DepthCase{1, 13}, DepthCase{2, 11}, DepthCase{4, 9}, DepthCase{8, 7},
                                         DepthCase{8, 200}));

// The 128 colours all differ and would fit in a palette, yet none may be reported: palette and
// indices are for files that are themselves drawn in a palette.
TEST(PictureFile, ReadsColourPicturesWithoutAPalette) {
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i < 16 * 8; ++i) {
    pixels.push_back(Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 7});
  }
  test::TempDir dir;
  test::writeFile(dir.file("rgb.png"), encodeRgbPng(16, 8, pixels));
  Picture picture;
  const Status status = readPicture(dir.file("rgb.png"), 16, 8, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(picture.pixels, pixels);
  EXPECT_TRUE(picture.indices.empty());
  EXPECT_TRUE(picture.palette.empty());
}

// Read back by a reader of its own that checks every chunk's CRC and undoes every row filter.
TEST(RgbPng, IsAValidFileOfTheColoursGiven) {
  const std::size_t width = 37, height = 21;
  std::mt19937 engine(5);
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i < width * height; ++i) {
    // Smooth runs and noise, so that the writer picks different filters for its rows.
    const auto base = static_cast<std::uint8_t>(i % width * 6);
    // Every third row, starting with row 0, is noise and the others are gradients. The base
    // reaches at most 36 * 6 = 216, so the gradients never wrap within a row.
    pixels.push_back(
        i / width % 3 == 0
            ? Rgb{static_cast<std::uint8_t>(engine()), static_cast<std::uint8_t>(engine()),
                  static_cast<std::uint8_t>(engine())}
            : Rgb{base, static_cast<std::uint8_t>(base / 2), static_cast<std::uint8_t>(255 - base)});
  }
  const test::DecodedPng png = test::decodeRgbPng(encodeRgbPng(width, height, pixels));
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  Bytes rgb;
  for (const Rgb& pixel : pixels) rgb.insert(rgb.end(), {pixel.red, pixel.green, pixel.blue});
  EXPECT_EQ(png.rgb, rgb);
}

struct WrongSize {
  std::size_t width;
  std::size_t height;
  std::size_t pixels;
};

void PrintTo(const WrongSize& value, std::ostream* out) {
  *out << value.width << " x " << value.height << " with " << value.pixels << " pixels";
}

class RgbPngWrongSize : public testing::TestWithParam<WrongSize> {};

// The colours must fill the picture exactly: too few would be read past their end.
TEST_P(RgbPngWrongSize, GivesNoFile) {
  const WrongSize& size = GetParam();
  EXPECT_TRUE(encodeRgbPng(size.width, size.height, std::vector<Rgb>(size.pixels)).empty());
}

// The first two cases have one colour too few and one too many. In the last two the count does
// match, as 0 pixels fill an empty picture, so there the zero side itself must be the reason to
// give no file.
INSTANTIATE_TEST_SUITE_P(Sizes, RgbPngWrongSize,
                         testing::Values(WrongSize{2, 2, 3}, WrongSize{2, 2, 5}, WrongSize{0, 2, 0},
                                         WrongSize{2, 0, 0}));

// A 24-bit BMP file, rows from the bottom, as many programs write them.
Bytes bmpFile(std::size_t width, std::size_t height, const std::vector<Rgb>& pixels) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16,
  // while the 720 bytes of a row of 240 need no padding.
  const std::size_t rowBytes = (3 * width + 3) & ~std::size_t{3};
  const auto size = static_cast<std::uint32_t>(54 + rowBytes * height);
  Bytes file = {'B', 'M'};
  // BMP numbers are stored low byte first, the opposite of PNG, so this writes as many bytes as
  // asked from the low end up.
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(size, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(rowBytes * height), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // The test comes before the decrement takes effect, so the body sees height - 1 down to 0 and an
  // unsigned y is never used after wrapping. A positive height in the header means this bottom-up
  // order.
  for (std::size_t y = height; y-- > 0;) {
    for (std::size_t x = 0; x < width; ++x) {
      const Rgb& p = pixels[y * width + x];
      file.insert(file.end(), {p.blue, p.green, p.red});
    }
    file.resize(file.size() + rowBytes - 3 * width, 0);
  }
  return file;
}

// A GIF file of up to 4 colours. Its LZW stream starts over with a clear code every two pixels,
// so every code stays 3 bits wide and no table entry is ever used.
Bytes gifFile(std::size_t width, std::size_t height, const std::vector<Rgb>& palette, const Bytes& indices) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  const auto put16 = [&](std::size_t value) {
    file.push_back(static_cast<std::uint8_t>(value));
    file.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  put16(width);
  put16(height);
  file.insert(file.end(), {0x81, 0, 0});  // a global table of 4 colours
  for (std::size_t i = 0; i < 4; ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{};
    file.insert(file.end(), {c.red, c.green, c.blue});
  }
  file.push_back(0x2C);
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  file.push_back(0);
  file.push_back(2);  // the smallest code size: codes 4 (clear) and 5 (end) follow the colours
  Bytes codes;
  std::uint32_t bits = 0;
  int count = 0;
  // Packs 3-bit codes from the lowest bit up and moves out each full byte. Codes 4, 1, 2 add up to
  // 4 + 8 + 128 = 140 in the first byte and leave one bit waiting. At most 7 bits wait between
  // calls, so the accumulator can't overflow.
  const auto code = [&](unsigned value) {
    bits |= value << count;
    count += 3;
    while (count >= 8) {
      codes.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // After a clear code a decoder adds an entry only from the second colour on, so each pair
    // makes entry 6 and no more. Without the clears the table would fill up to 8 and the decoder
    // would start reading 4-bit codes.
    if (i % 2 == 0) code(4);
    code(indices[i]);
  }
  code(5);
  if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  // GIF data is cut into blocks led by a length byte, so none can exceed 255 bytes, and a block of
  // length 0 ends them. A 240 x 160 picture makes 57601 codes, or 21601 bytes: 84 full blocks and
  // one of 181.
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, codes.size() - at);
    file.push_back(static_cast<std::uint8_t>(size));
    file.insert(file.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                codes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  file.push_back(0);
  file.push_back(0x3B);
  return file;
}

struct Refusal {
  // Becomes part of the test's name, so it must be unique in the list and hold only letters,
  // digits and underscores.
  std::string name;
  std::string file;  // in the test folder; "" for the folder itself
  Bytes contents;    // written unless empty
  std::string message;
};

void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class PictureFileRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PictureFileRefusal, NamesTheFileAndTheReason) {
  const Refusal& refusal = GetParam();
  test::TempDir dir;
  // An empty file name gives the folder's own path. Its contents must then be empty too, since a
  // file can't be written there; empty contents under a real name leave that file missing.
  const std::string path = refusal.file.empty() ? dir.path().string() : dir.file(refusal.file);
  if (!refusal.contents.empty()) test::writeFile(path, refusal.contents);
  Picture picture;
  const Status status = readPicture(path, 240, 160, "a background picture", picture);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  EXPECT_NE(status.message().find(refusal.message), std::string::npos) << status.message();
  // Several of these files fail only after their header was accepted, so this also checks that no
  // partly decoded picture is handed back.
  EXPECT_TRUE(picture.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureFileRefusal,
    testing::Values(
        Refusal{"WrongSize", "small.png", encodeRgbPng(100, 50, std::vector<Rgb>(5000)),
                "is 100 x 50 pixels; a background picture must be 240 x 160"},
        Refusal{"Text", "notes.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
                "is not a PNG or JPEG picture; pictures are read from PNG and JPEG files only"},
        Refusal{"Bmp", "p.bmp", bmpFile(240, 160, std::vector<Rgb>(240 * 160)),
                "is not a PNG or JPEG picture (it is a BMP picture); pictures are read from PNG and JPEG"},
        Refusal{"Gif", "p.gif", gifFile(240, 160, {{0, 0, 0}}, Bytes(240 * 160, 0)),
                "is not a PNG or JPEG picture (it is a GIF picture); pictures are read from PNG and JPEG"},
        Refusal{"TruncatedPng", "cut.png",
                [] {
                  Bytes png = encodeRgbPng(240, 160, std::vector<Rgb>(240 * 160, Rgb{1, 2, 3}));
                  // 60 bytes keep the signature and the whole IHDR chunk, 33 bytes together, so
                  // the size is found to be right and the refusal comes from the data that is cut
                  // off.
                  png.resize(60);
                  return png;
                }(),
                "can't be read as a PNG picture: the file ends early"},
        Refusal{"PngWithBadCrc", "crc.png",
                [] {
                  Bytes png = encodeRgbPng(240, 160, std::vector<Rgb>(240 * 160, Rgb{1, 2, 3}));
                  png[40] ^= 0x55;  // inside the image data
                  return png;
                }(),
                "can't be read as a PNG picture"},
        // 16 MiB of image data behind a 240 x 160 header: refused at the first byte too many.
        Refusal{"PngInflatingBeyondThePicture", "bomb.png", inflatingPng(240, 160, 16 << 20),
                "can't be read as a PNG picture: IDAT: Too much image data"},
        Refusal{"PngClaimingAHugeChunk", "claim.png", pngClaimingChunk(0x7FFFFFF0),
                "can't be read as a PNG picture: tEXt: chunk data is too large"},
        // 9 MiB of image data in one chunk, beyond both the picture and the chunk limit.
        Refusal{"PngOfAChunkBeyondThePicture", "chunk.png", test::pngOfStoredImageData(240, 160, 9 << 20),
                "can't be read as a PNG picture: IDAT: chunk data is too large"},
        Refusal{"PngOfAHugeSize", "huge.png", inflatingPng(100000, 100000, 1000),
                "exceeds user limit in IHDR (Invalid IHDR data)"},
        Refusal{"PngIndexBeyondItsPalette", "index.png",
                test::rawPalettePng(240, 160, {1, 2, 3, 4, 5, 6}, Bytes(240 * 160, 5)),
                "a pixel uses colour 5 of a palette of 2"},
        // Three codes of one bit, and more symbols than a table holds.
        Refusal{"JpegWithOverfullHuffmanCodes", "codes.jpg",
                jpegWithHuffmanTable({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3),
                "can't be read as a JPEG picture: Bogus Huffman table definition"},
        Refusal{"JpegWithTooManyHuffmanSymbols", "symbols.jpg",
                jpegWithHuffmanTable({0, 0, 0, 0, 0, 0, 0, 0, 17, 255, 0, 0, 0, 0, 0, 0}, 272),
                "can't be read as a JPEG picture: Bogus Huffman table definition"},
        Refusal{"TruncatedJpeg", "cut.jpg",
                [] {
                  Bytes jpeg = jpegFile(240, 160, Bytes(240 * 160 * 3, 77), 3);
                  // libjpeg treats an early end as a warning and fills in the rest of the picture,
                  // so a refusal is expected here where the library alone would go on.
                  jpeg.resize(jpeg.size() / 2);
                  return jpeg;
                }(),
                "can't be read as a JPEG picture: Premature end of JPEG file"},
        Refusal{"JpegOfAnotherSize", "other.jpg", jpegFile(16, 8, Bytes(16 * 8, 0), 1),
                "is 16 x 8 pixels; a background picture must be 240 x 160"},
        Refusal{"Missing", "absent.png", {}, "Can't read"},
        Refusal{"Folder", "", {}, "is a directory"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// What a PNG's samples show over the matte, worked out apart from the reader: samples scaled to
// 8 bits, grey as three equal channels, alpha (or a palette entry's opacity) mixed with the matte.
std::vector<Rgb> shownPixels(const PngSpec& spec, Rgb matte) {
  const bool wide = spec.depth == 16;
  // The channel count is worked out from the amount of data: 19 x 13 pixels of 16-bit RGBA are
  // 1976 bytes, 8 a pixel, so 4 channels. This relies on samples of less than 8 bits being held
  // one to a byte, not packed.
  const std::size_t channels = spec.samples.size() / (spec.width * spec.height) / (wide ? 2 : 1);
  const auto sample = [&](std::size_t pixel, std::size_t channel) -> unsigned {
    const std::size_t at = (pixel * channels + channel) * (wide ? 2 : 1);
    // 16-bit samples are stored high byte first and rounded to the nearest 8-bit value, not cut to
    // their high byte: 128 gives 0, but 129 already gives 1.
    if (wide)
      return (static_cast<unsigned>(spec.samples[at] << 8 | spec.samples[at + 1]) * 255u + 32767u) / 65535u;
    const unsigned value = spec.samples[at];
    // Grey of few bits is stretched to the full range, so 7 of 15 becomes 119. The division is
    // exact for 1, 2, 4 and 8 bits. A palette index must stay unscaled, as it selects an entry.
    return spec.colourType == PNG_COLOR_TYPE_PALETTE ? value : value * 255u / ((1u << spec.depth) - 1u);
  };
  // Adding 127 rounds to the nearest value: 200 over 10 at alpha 128 is 26870 / 255, which gives
  // 105. Alpha 255 returns the top colour exactly and alpha 0 the matte exactly.
  const auto mix = [](unsigned top, unsigned under, unsigned alpha) {
    return static_cast<std::uint8_t>((top * alpha + under * (255 - alpha) + 127) / 255);
  };
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i < spec.width * spec.height; ++i) {
    unsigned r = 0, g = 0, b = 0, a = 255;
    switch (spec.colourType) {
      case PNG_COLOR_TYPE_GRAY:
        r = g = b = sample(i, 0);
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = sample(i, 0);
        a = sample(i, 1);
        break;
      case PNG_COLOR_TYPE_RGB:
        r = sample(i, 0);
        g = sample(i, 1);
        b = sample(i, 2);
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        r = sample(i, 0);
        g = sample(i, 1);
        b = sample(i, 2);
        a = sample(i, 3);
        break;
      case PNG_COLOR_TYPE_PALETTE: {
        const std::size_t index = sample(i, 0);
        r = spec.palette[index][0];
        g = spec.palette[index][1];
        b = spec.palette[index][2];
        // A PNG may list fewer opacities than palette entries; the entries after the last one
        // listed stay opaque.
        if (index < spec.opacity.size()) a = spec.opacity[index];
        break;
      }
    }
    pixels.push_back(Rgb{mix(r, matte.red, a), mix(g, matte.green, a), mix(b, matte.blue, a)});
  }
  return pixels;
}

struct PngKind {
  std::string name;
  int colourType;
  int depth;
  // Must agree with the colour type, because the test makes its random samples by this number.
  std::size_t channels;  // samples a pixel
  bool interlaced = false;
  // Odd, so that interlacing passes and packed rows end unevenly.
  std::size_t width = 19;
  std::size_t height = 13;
};

void PrintTo(const PngKind& value, std::ostream* out) { *out << value.name; }

class PngReading : public testing::TestWithParam<PngKind> {};

// Random samples, so that every value of the depth turns up, with an alpha channel (and the
// palette's opacities) of fully transparent, half and opaque pixels among them.
TEST_P(PngReading, GivesEveryPixelAsShownOverTheMatte) {
  const PngKind& kind = GetParam();
  const std::size_t width = kind.width, height = kind.height;
  // The seed leaves interlacing out, so the plain and interlaced RGB cases hold the same samples
  // and differ only in the order they are stored in.
  std::mt19937 engine(static_cast<unsigned>(kind.colourType * 100 + kind.depth));
  PngSpec spec{width, height, kind.colourType, kind.depth, kind.interlaced, {}, {}, {}};
  const bool palette = kind.colourType == PNG_COLOR_TYPE_PALETTE;
  // Palette indices stay below 7, the number of entries made further down, whatever the depth. For
  // 16 bits the two bytes of a sample are drawn one by one, so the bound is 256 there as well.
  const unsigned below = palette ? 7u : kind.depth >= 8 ? 256u : 1u << kind.depth;
  for (std::size_t i = 0; i < width * height * kind.channels * (kind.depth == 16 ? 2 : 1); ++i) {
    spec.samples.push_back(static_cast<std::uint8_t>(engine() % below));
  }
  const bool alpha =
      kind.colourType == PNG_COLOR_TYPE_RGB_ALPHA || kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  // Random alpha would seldom be exactly 0 or 255, so 8-bit alpha is overwritten with 0, 128 and
  // 255 in turn. The alpha of 16-bit pictures stays random and covers the values between.
  if (alpha && kind.depth == 8) {
    for (std::size_t i = 0; i < width * height; ++i) {
      spec.samples[i * kind.channels + kind.channels - 1] = std::array<std::uint8_t, 3>{0, 128, 255}[i % 3];
    }
  }
  if (palette) {
    for (std::size_t i = 0; i < 7; ++i) {
      spec.palette.push_back(
          {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(200 - i * 20), 99});
    }
    // Three opacities for seven entries, so entries 3 to 6 also test that an entry without one is
    // opaque.
    spec.opacity = {255, 0, 128};
  }
  // The three channels differ, so a reader that swaps red and blue while mixing can't pass.
  const Rgb matte{10, 200, 30};
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), pngFile(spec));
  Picture picture;
  const Status status = readPicture(
      dir.file("p.png"), PictureRequest{width, height, "a picture", Fit::Exact, matte, {}}, picture);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(picture.pixels, shownPixels(spec, matte));
  if (palette) {
    EXPECT_EQ(picture.indices, spec.samples);
    ASSERT_EQ(picture.palette.size(), 7u);
    // Entry 1 is {40, 180, 99} in the file with an opacity of 0, so the palette must come back
    // with the matte already mixed in; otherwise palette and pixels would disagree.
    EXPECT_EQ(picture.palette[1], matte) << "the transparent entry shows the matte";
  }
}

// In the interlaced cases a single row leaves passes 3, 5 and 7 without pixels, a single column
// passes 2, 4 and 6, and a single pixel all but the first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngReading,
    testing::Values(PngKind{"Rgb", PNG_COLOR_TYPE_RGB, 8, 3}, PngKind{"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
                    PngKind{"Rgb16", PNG_COLOR_TYPE_RGB, 16, 3},
                    PngKind{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 4},
                    PngKind{"Grey1", PNG_COLOR_TYPE_GRAY, 1, 1}, PngKind{"Grey4", PNG_COLOR_TYPE_GRAY, 4, 1},
                    PngKind{"Grey8", PNG_COLOR_TYPE_GRAY, 8, 1},
                    PngKind{"Grey16", PNG_COLOR_TYPE_GRAY, 16, 1},
                    PngKind{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},
                    PngKind{"PaletteWithOpacity", PNG_COLOR_TYPE_PALETTE, 8, 1},
                    PngKind{"InterlacedRgb", PNG_COLOR_TYPE_RGB, 8, 3, true},
                    PngKind{"InterlacedRgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, true},
                    PngKind{"InterlacedPalette", PNG_COLOR_TYPE_PALETTE, 4, 1, true},
                    // Sizes where some of the seven passes hold no pixel, or there is no odd row.
                    PngKind{"InterlacedOneRow", PNG_COLOR_TYPE_RGB, 8, 3, true, 19, 1},
                    PngKind{"InterlacedOneColumn", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, true, 1, 13},
                    PngKind{"InterlacedTwoRows", PNG_COLOR_TYPE_PALETTE, 8, 1, true, 5, 2},
                    PngKind{"InterlacedOnePixel", PNG_COLOR_TYPE_GRAY, 8, 1, true, 1, 1}),
    [](const testing::TestParamInfo<PngKind>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvos
