// Reading console fonts and drawing their glyphs into font tiles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "asset_generator/font_asset.h"
#include "asset_generator/psf_font.h"
#include "support/test_support.h"

namespace tarvos::assetgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

void appendWord(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A 256-glyph font of `height` rows in which glyph g has every row equal to g.
Bytes fontWithoutTable(std::uint8_t height) {
  Bytes bytes = {0x36, 0x04, 0x00, height};
  for (int glyph = 0; glyph < 256; ++glyph) bytes.insert(bytes.end(), height, std::uint8_t(glyph));
  return bytes;
}

// The same font with a Unicode table: glyph 5 draws 'A' and U+00C0, then a combining sequence
// that must not count as a character; glyph 6 draws 'A' too (the first glyph wins) and 'B';
// every other glyph draws nothing.
Bytes fontWithTable() {
  Bytes bytes = fontWithoutTable(16);
  bytes[2] = 0x02;
  for (int glyph = 0; glyph < 256; ++glyph) {
    if (glyph == 5) {
      appendWord(bytes, 'A');
      appendWord(bytes, 0x00C0);
      appendWord(bytes, 0xFFFE);
      appendWord(bytes, 'E');
      appendWord(bytes, 0x0301);
    } else if (glyph == 6) {
      appendWord(bytes, 'A');
      appendWord(bytes, 'B');
    }
    appendWord(bytes, 0xFFFF);
  }
  return bytes;
}

TEST(PsfFont, MapsCharactersThroughTheUnicodeTable) {
  PsfFont font;
  const Status status = parsePsfFont(fontWithTable(), "t.psf", font);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(font.height, 16u);
  EXPECT_EQ(font.glyphs.size(), 256u);
  ASSERT_EQ(font.glyph('A').size(), 16u);
  EXPECT_EQ(font.glyph('A')[0], 5);
  EXPECT_EQ(font.glyph(0x00C0)[15], 5);
  EXPECT_EQ(font.glyph('B')[0], 6);
  EXPECT_TRUE(font.glyph('E').empty()) << "a character of a combining sequence";
  EXPECT_TRUE(font.glyph('C').empty());
}

TEST(PsfFont, WithoutTableGlyphNDrawsCharacterN) {
  PsfFont font;
  ASSERT_TRUE(parsePsfFont(fontWithoutTable(8), "t.psf", font).ok());
  EXPECT_EQ(font.glyph('A')[0], 'A');
  EXPECT_EQ(font.glyph(0xFF)[7], 0xFF);
  EXPECT_TRUE(font.glyph(0x100).empty());
}

TEST(PsfFont, Reads512GlyphFonts) {
  Bytes bytes = {0x36, 0x04, 0x01, 2};
  bytes.resize(4 + 512 * 2, 0);
  bytes[4 + 511 * 2] = 0x81;
  PsfFont font;
  ASSERT_TRUE(parsePsfFont(bytes, "t.psf", font).ok());
  ASSERT_EQ(font.glyphs.size(), 512u);
  EXPECT_EQ(font.glyphs[511][0], 0x81);
}

struct BadFont {
  std::string name;
  Bytes bytes;
  std::string reason;
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const BadFont& value, std::ostream* out) { *out << value.name; }

class PsfFontRejects : public testing::TestWithParam<BadFont> {};

TEST_P(PsfFontRejects, NamingTheFileAndTheReason) {
  PsfFont font;
  const Status status = parsePsfFont(GetParam().bytes, "fonts/bad.psf", font);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message().rfind("fonts/bad.psf: ", 0), 0u) << status.message();
  EXPECT_NE(status.message().find(GetParam().reason), std::string::npos) << status.message();
}

Bytes withoutLast(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PsfFontRejects,
    testing::Values(BadFont{"Empty", {}, "not a PC Screen Font"},
                    BadFont{"OtherMagic", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}, "not a PC Screen Font"},
                    BadFont{"NoRows", {0x36, 0x04, 0x00, 0x00}, "no rows"},
                    BadFont{"ShortGlyphs", withoutLast(fontWithoutTable(16), 1), "inside the font's glyphs"},
                    BadFont{"ShortTable", withoutLast(fontWithTable(), 1), "Unicode table ends early"}),
    [](const testing::TestParamInfo<BadFont>& param) { return param.param.name; });

TEST(PsfFont, ReadsPlainAndGzipCompressedFiles) {
  test::TempDir dir;
  const Bytes bytes = fontWithTable();
  test::writeFile(dir.file("plain.psf"), bytes);
  gzFile gz = gzopen(dir.file("packed.psf.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);

  for (const char* name : {"plain.psf", "packed.psf.gz"}) {
    SCOPED_TRACE(name);
    PsfFont font;
    const Status status = readPsfFont(dir.file(name), font);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(font.glyph('B')[3], 6);
  }
}

TEST(PsfFont, ReportsAFileThatCannotBeRead) {
  test::TempDir dir;
  PsfFont font;
  const Status status = readPsfFont(dir.file("missing.psf"), font);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(dir.file("missing.psf")), std::string::npos) << status.message();
}

TEST(PsfFont, ReportsACorruptGzipFile) {
  test::TempDir dir;
  // A gzip header followed by a truncated deflate stream.
  test::writeFile(dir.file("broken.psf.gz"), {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF});
  PsfFont font;
  const Status status = readPsfFont(dir.file("broken.psf.gz"), font);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("broken.psf.gz"), std::string::npos) << status.message();
}

TEST(FontGraphics, PacksEachCharacterIntoTwoTilesLeftPixelLow) {
  // Glyph rows: 'A' gets 0x81 (leftmost and rightmost pixels), 'B' rows equal 6 (0b00000110).
  PsfFont font;
  ASSERT_TRUE(parsePsfFont(fontWithTable(), "t.psf", font).ok());
  font.glyphs[5][0] = 0x81;
  font.glyphs[5][15] = 0x40;
  std::vector<std::uint8_t> graphics;
  ASSERT_TRUE(makeFontGraphics(font, "t.psf", graphics).ok());
  ASSERT_EQ(graphics.size(), 16384u);

  const std::size_t a = 'A' * 64;
  EXPECT_EQ((Bytes(graphics.begin() + a, graphics.begin() + a + 4)), (Bytes{0x01, 0, 0, 0x10}));
  // Row 15 is the last row of the lower tile: 0x40 is the second pixel from the left.
  EXPECT_EQ((Bytes(graphics.begin() + a + 60, graphics.begin() + a + 64)), (Bytes{0x10, 0, 0, 0}));
  const std::size_t b = 'B' * 64;
  EXPECT_EQ((Bytes(graphics.begin() + b + 32, graphics.begin() + b + 36)), (Bytes{0, 0, 0x10, 0x01}));
  // A character the font has no glyph for stays empty.
  for (std::size_t i = 'C' * 64; i < 'C' * 64 + 64; ++i) ASSERT_EQ(graphics[i], 0);
}

TEST(FontGraphics, LeavesControlCodesEmptyEvenWhenTheFontDrawsThem) {
  PsfFont font;
  ASSERT_TRUE(parsePsfFont(fontWithoutTable(16), "t.psf", font).ok());
  std::vector<std::uint8_t> graphics;
  ASSERT_TRUE(makeFontGraphics(font, "t.psf", graphics).ok());
  for (std::size_t code : {0x01, 0x1F, 0x7F, 0x85, 0x9F}) {
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(graphics[code * 64 + i], 0) << code;
  }
  EXPECT_NE(graphics['A' * 64], 0);
  EXPECT_NE(graphics[0xFF * 64 + 63], 0);
}

TEST(FontGraphics, RefusesGlyphsThatAreNotSixteenRowsHigh) {
  PsfFont font;
  ASSERT_TRUE(parsePsfFont(fontWithoutTable(14), "small.psf", font).ok());
  std::vector<std::uint8_t> graphics;
  const Status status = makeFontGraphics(font, "small.psf", graphics);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("small.psf"), std::string::npos);
  EXPECT_NE(status.message().find("14"), std::string::npos);
}

}  // namespace
}  // namespace tarvos::assetgen
