// Picture files: what stb_image reads, the palette and indices kept from PNG files drawn in a
// palette, and the refusals that name the file and the reason.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "image/picture_file.h"
#include "image/png_palette.h"
#include "support/png_decoding.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;

// Blue is 255 - i, so up to 256 entries, the most asked for here, all differ whatever red and
// green wrap to. Entry 3 is (111, 17, 252), as 3 * 91 = 273 wraps to 17. Tests that need a
// repeated colour must therefore make one themselves.
std::vector<Rgb> somePalette(std::size_t size) {
  std::vector<Rgb> palette;
  for (std::size_t i = 0; i < size; ++i) {
    palette.push_back(Rgb{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                          static_cast<std::uint8_t>(255 - i)});
  }
  return palette;
}

// The seed is fixed, and the standard defines the output of mt19937, so a failing picture can be
// made again on any platform. The plain remainder keeps that true, where a library distribution
// could differ. below must be 1 to 256 for an index to fit its byte.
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
  EXPECT_EQ(picture.palette, palette);
  // Entries 3 and 7 look the same, so indices looked up again from the pixel colours would merge
  // them and fail here, although the pixels would still match.
  EXPECT_EQ(picture.indices, indices);
  // ASSERT rather than EXPECT stops at the first wrong pixel instead of reporting up to 38400 of
  // them.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(picture.pixels[i], palette[indices[i]]) << "pixel " << i;
  }
}

// A palette PNG as other programs write them: 1, 2, 4 or 8 bits a pixel and every row filter.
Bytes handMadePalettePng(std::size_t width, std::size_t height, unsigned depth, const Bytes& indices,
                         const std::vector<Rgb>& palette) {
  // Rounds up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2 bytes, with 3 bits left at
  // zero.
  const std::size_t rowBytes = (width * depth + 7) / 8;
  std::vector<Bytes> rows(height, Bytes(rowBytes, 0));
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // The leftmost pixel takes the highest bits of a byte. At 2 bits, pixel 5 starts at bit 10,
      // so it lies in byte 1 with a shift of 8 - 2 - 2 = 4. At 8 bits the shift is always 0.
      const unsigned shift = 8 - depth - static_cast<unsigned>(x * depth % 8);
      rows[y][x * depth / 8] = static_cast<std::uint8_t>(rows[y][x * depth / 8] | indices[y * width + x] << shift);
    }
  }
  Bytes raw;
  for (std::size_t y = 0; y < height; ++y) {
    // The filter types 0 to 4 take turns, so a picture of 23 rows uses each at least four times.
    // Each row starts with its filter byte, which is not part of rowBytes.
    const std::uint8_t filter = static_cast<std::uint8_t>(y % 5);
    raw.push_back(filter);
    for (std::size_t x = 0; x < rowBytes; ++x) {
      // PNG filters work on bytes, not pixels: with 8 bits a pixel or fewer, left is the byte
      // before, even if it holds several pixels. Neighbours outside the picture count as 0. The
      // values come from the unfiltered rows, because a reader has already restored those bytes
      // when it needs them.
      const int left = x > 0 ? rows[y][x - 1] : 0;
      const int up = y > 0 ? rows[y - 1][x] : 0;
      const int upLeft = x > 0 && y > 0 ? rows[y - 1][x - 1] : 0;
      int predicted = 0;
      if (filter == 1) predicted = left;
      if (filter == 2) predicted = up;
      if (filter == 3) predicted = (left + up) / 2;
      // The Paeth filter picks the neighbour closest to left + up - upLeft, with ties going to
      // left, then up. For left 10, up 20 and upLeft 12, p is 18 and the distances are 8, 2 and 6,
      // so up is predicted. A different tie order would make the reader restore other bytes.
      if (filter == 4) {
        const int p = left + up - upLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      // The difference wraps modulo 256, and the reader's sum wraps back: 3 - 5 is stored as 254,
      // and 254 + 5 gives 3 again.
      raw.push_back(static_cast<std::uint8_t>(rows[y][x] - predicted));
    }
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // The buffer first gets the largest size the result can have, so the compression can't run out
  // of room, and is then cut to the size returned.
  Bytes zlib(libdeflate_zlib_compress_bound(compressor, raw.size()));
  zlib.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), zlib.data(), zlib.size()));
  libdeflate_free_compressor(compressor);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk to png: length, type, data, CRC. The length counts the data alone, while the
  // CRC covers type and data, which is why start is taken after the length is written. Numbers go
  // highest byte first.
  const auto chunk = [&](const char* type, const Bytes& data) {
    const auto put32 = [&](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    // Copies the four letters without the zero that ends the string.
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(libdeflate_crc32(0, png.data() + start, png.size() - start)));
  };
  // Width and height fill only the lowest of their four bytes, so neither may exceed 255; the
  // widest case is 200. Colour type 3 means palette indices, and the last zero means no
  // interlacing.
  Bytes header = {0, 0, 0, static_cast<std::uint8_t>(width), 0, 0, 0, static_cast<std::uint8_t>(height),
                  static_cast<std::uint8_t>(depth), 3, 0, 0, 0};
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

// GoogleTest finds this by the type's namespace and uses it to describe the parameter in its
// output, instead of dumping raw bytes.
void PrintTo(const DepthCase& value, std::ostream* out) { *out << value.depth << " bits, width " << value.width; }

class PalettePngDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(PalettePngDepth, ReadsTheIndicesOfEveryDepthAndFilter) {
  const auto [depth, width] = GetParam();
  const std::size_t height = 23;
  // The palette has 2, 4, 16 or 256 entries, as many as the depth can address, so every random
  // index is valid.
  const std::vector<Rgb> palette = somePalette(std::size_t{1} << depth);
  const Bytes indices = randomIndices(width * height, 1u << depth, depth);
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), handMadePalettePng(width, height, depth, indices, palette));
  Picture picture;
  const Status status = readPicture(dir.file("p.png"), width, height, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  // readPicture keeps the indices only where they give the colours stb_image decoded.
  EXPECT_EQ(picture.indices, indices);
  EXPECT_EQ(picture.palette, palette);
}

// The first three cases leave 3, 2 and 4 bits unused at the end of each row; rows of 8-bit pixels
// always fill their bytes.
INSTANTIATE_TEST_SUITE_P(Depths, PalettePngDepth,
                         testing::Values(DepthCase{1, 13}, DepthCase{2, 11}, DepthCase{4, 9},
                                         DepthCase{8, 7}, DepthCase{8, 200}));

TEST(PictureFile, ReadsColourPicturesWithoutAPalette) {
  std::vector<Rgb> pixels;
  // With 128 pixels green reaches 254 without wrapping, so no two pixels are equal and any shift
  // or swap shows.
  for (std::size_t i = 0; i < 16 * 8; ++i) {
    pixels.push_back(Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 7});
  }
  test::TempDir dir;
  test::writeFile(dir.file("rgb.png"), encodeRgbPng(16, 8, pixels));
  Picture picture;
  const Status status = readPicture(dir.file("rgb.png"), 16, 8, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(picture.pixels, pixels);
  // Empty indices and palette together are how a picture tells that it came without a palette.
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
    // Every third row, starting with the first, is noise, and the others are ramps; base reaches
    // at most 36 * 6 = 216, so it never wraps within a row.
    pixels.push_back(i / width % 3 == 0 ? Rgb{static_cast<std::uint8_t>(engine()), static_cast<std::uint8_t>(engine()),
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
  // An empty result is the encoder's way to refuse.
  EXPECT_TRUE(encodeRgbPng(size.width, size.height, std::vector<Rgb>(size.pixels)).empty());
}

// One colour too few, one too many, then a zero on either side. In the last two the count does
// equal width times height, so comparing counts alone would not refuse them.
INSTANTIATE_TEST_SUITE_P(Sizes, RgbPngWrongSize,
                         testing::Values(WrongSize{2, 2, 3}, WrongSize{2, 2, 5}, WrongSize{0, 2, 0},
                                         WrongSize{2, 0, 0}));

// A 24-bit BMP file, rows from the bottom, as many programs write them.
Bytes bmpFile(std::size_t width, std::size_t height, const std::vector<Rgb>& pixels) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
  // 16.
  const std::size_t rowBytes = (3 * width + 3) & ~std::size_t{3};
  const auto size = static_cast<std::uint32_t>(54 + rowBytes * height);
  Bytes file = {'B', 'M'};
  // Writes the lowest byte first, the reverse of the order in PNG chunks.
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // The pixels start at byte 54, after a file header of 14 bytes and an information header of 40.
  put(size, 4); put(0, 4); put(54, 4);
  put(40, 4); put(static_cast<std::uint32_t>(width), 4); put(static_cast<std::uint32_t>(height), 4);
  put(1, 2); put(24, 2); put(0, 4); put(static_cast<std::uint32_t>(rowBytes * height), 4);
  put(2835, 4); put(2835, 4); put(0, 4); put(0, 4);
  // Testing before the decrement lets the unsigned y run from height - 1 down to 0 and stop there.
  // The positive height in the header is what declares this bottom-up order.
  for (std::size_t y = height; y-- > 0;) {
    for (std::size_t x = 0; x < width; ++x) {
      const Rgb& p = pixels[y * width + x];
      file.insert(file.end(), {p.blue, p.green, p.red});
    }
    // Fills the row up to rowBytes; without it every later row would be read from the wrong byte.
    file.resize(file.size() + rowBytes - 3 * width, 0);
  }
  return file;
}

TEST(PictureFile, ReadsBmpRowsTopFirst) {
  std::vector<Rgb> pixels(5 * 3, Rgb{10, 20, 30});
  // The two marked corners expose a wrong order: a vertical flip would move the red pixel to index
  // 10, a mirrored row to index 4. They also show red and blue exchanged.
  pixels[0] = Rgb{255, 0, 0};   // top left
  pixels[14] = Rgb{0, 0, 255};  // bottom right
  test::TempDir dir;
  test::writeFile(dir.file("p.bmp"), bmpFile(5, 3, pixels));
  Picture picture;
  const Status status = readPicture(dir.file("p.bmp"), 5, 3, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(picture.pixels, pixels);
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
    // The header promises four entries, so a shorter palette is filled up with default colours to
    // keep the following bytes in place.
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
  // Packs 3-bit codes from the lowest bit up. Codes 4, 1 and 2 give 4 + 8 + 128 = 140, which
  // leaves as one byte with 1 bit kept for the next. At most 7 bits wait between calls.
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
    // After a clear, the second index makes the reader add entry 6. A third would add entry 7, the
    // last that fits in 3 bits, and the codes after it would have to be 4 bits wide.
    if (i % 2 == 0) code(4);
    code(indices[i]);
  }
  code(5);
  // Writes the bits still waiting, with zeros above them; otherwise the end code could be lost.
  if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  // GIF data comes in blocks of at most 255 bytes, each after its size, and a size of 0 ends them.
  // The 24 x 10 test needs 240 indices, 120 clears and an end code, 1083 bits or 136 bytes, so one
  // block holds it.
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

TEST(PictureFile, ReadsGifPixelsInTheirColours) {
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {200, 16, 40}, {8, 100, 240}};
  const Bytes indices = randomIndices(24 * 10, 4, 9);
  test::TempDir dir;
  test::writeFile(dir.file("p.gif"), gifFile(24, 10, palette, indices));
  Picture picture;
  const Status status = readPicture(dir.file("p.gif"), 24, 10, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(picture.pixels[i], palette[indices[i]]) << "pixel " << i;
  }
}

TEST(PictureFile, ReadsJpegColoursNearlyAsTheyWere) {
  std::vector<std::uint8_t> rgb;
  // A single flat colour leaves little for the lossy compression to change, so a tolerance of 4 a
  // channel is enough.
  for (std::size_t i = 0; i < 240 * 160; ++i) rgb.insert(rgb.end(), {200, 40, 90});
  Bytes jpeg;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        // stb_image_write may hand over the file in several pieces, so each call appends to the
        // vector passed as context.
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &jpeg, 240, 160, 3, rgb.data(), 95);
  test::TempDir dir;
  test::writeFile(dir.file("p.jpg"), jpeg);
  Picture picture;
  const Status status = readPicture(dir.file("p.jpg"), 240, 160, "a picture", picture);
  ASSERT_TRUE(status.ok()) << status.message();
  const Rgb middle = picture.pixels[80 * 240 + 120];
  EXPECT_NEAR(middle.red, 200, 4);
  EXPECT_NEAR(middle.green, 40, 4);
  EXPECT_NEAR(middle.blue, 90, 4);
}

// One path that readPicture must refuse, with the part of the message that gives the reason. Empty
// contents mean that nothing is written, which is how the missing file and the folder are set up.
struct Refusal {
  std::string name;
  std::string file;   // in the test folder; "" for the folder itself
  Bytes contents;     // written unless empty
  std::string message;
};

void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class PictureFileRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PictureFileRefusal, NamesTheFileAndTheReason) {
  const Refusal& refusal = GetParam();
  test::TempDir dir;
  const std::string path = refusal.file.empty() ? dir.path().string() : dir.file(refusal.file);
  if (!refusal.contents.empty()) test::writeFile(path, refusal.contents);
  Picture picture;
  const Status status = readPicture(path, 240, 160, "a background picture", picture);
  ASSERT_FALSE(status.ok());
  // The path and the reason are looked for separately, so the wording between them may change
  // without breaking the test.
  EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  EXPECT_NE(status.message().find(refusal.message), std::string::npos) << status.message();
  EXPECT_TRUE(picture.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureFileRefusal,
    testing::Values(
        Refusal{"WrongSize", "small.png", encodeRgbPng(100, 50, std::vector<Rgb>(5000)),
                "is 100 x 50 pixels; a background picture must be 240 x 160"},
        Refusal{"Text", "notes.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "is not a PNG, JPEG, BMP or GIF picture"},
        Refusal{"TruncatedPng", "cut.png",
                [] {
                  // The signature and the IHDR chunk take 33 bytes, so a cut at 60 keeps a correct
                  // header with the right size and loses picture data. The refusal must come from
                  // decoding, not from the size check.
                  Bytes png = encodeRgbPng(240, 160, std::vector<Rgb>(240 * 160, Rgb{1, 2, 3}));
                  png.resize(60);
                  return png;
                }(),
                "is not a PNG, JPEG, BMP or GIF picture"},
        Refusal{"Missing", "absent.png", {}, "Can't read"},
        Refusal{"Folder", "", {}, "is a directory"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvos
