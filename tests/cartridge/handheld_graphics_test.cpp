// The graphics assets in the handheld's formats: palettes, the font's tile layout and the
// decoding of the four blocks of an image.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "assets/builtin_assets.h"
#include "cartridge/handheld_graphics.h"
#include "cartridge/lz77.h"

namespace tarvos {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The low byte comes first, so 0x1234 must give 34 12 and 0x7FFF must give FF 7F. Reading those
// bytes back has to return the same colours.
TEST(HandheldColour, PaletteBytesAreLittleEndianPairs) {
  const std::vector<std::uint16_t> colours = {0x1234, 0x7FFF, 0};
  const Bytes bytes = paletteBytes(colours);
  EXPECT_EQ(bytes, (Bytes{0x34, 0x12, 0xFF, 0x7F, 0, 0}));
  EXPECT_EQ(paletteFromBytes(bytes), colours);
}

// Sheet position of pixel (x, y) of character code.
std::size_t sheetIndex(std::size_t code, std::size_t x, std::size_t y) {
  return (code / 16 * kGlyphHeight + y) * kFontSheetWidth + code % 16 * kGlyphWidth + x;
}

TEST(FontSheet, PlacesEachPixelOfEachTileWhereTheHandheldReadsIt) {
  struct Pixel {
    std::size_t code, x, y, byte;
    bool high;
  };
  // Character c's upper tile is at 64c, its lower tile 32 bytes further; 4 bytes a row, the
  // left pixel of a pair in the low nibble.
  const Pixel pixels[] = {
      {0, 0, 0, 0, false},
      {0, 1, 0, 0, true},
      {'A', 7, 0, 65 * 64 + 3, true},
      {'A', 2, 7, 65 * 64 + 28 + 1, false},
      {'A', 0, 8, 65 * 64 + 32, false},
      {255, 7, 15, 255 * 64 + 63, true},
  };
  for (const Pixel& pixel : pixels) {
    SCOPED_TRACE(testing::Message() << "code " << pixel.code << " at " << pixel.x << "," << pixel.y);
    std::vector<std::uint8_t> sheet(kFontSheetWidth * kFontSheetHeight, 0);
    // One non-zero pixel in a zero sheet must give one non-zero nibble, so comparing whole arrays
    // also catches a pixel that lands twice. For 'A' at (2, 7) the byte is 65 * 64 + 7 * 4 + 2 / 2
    // = 4189, and the even x selects the low nibble, 0x09.
    sheet[sheetIndex(pixel.code, pixel.x, pixel.y)] = 9;
    const Bytes graphics = fontGraphicsFromSheet(sheet);
    ASSERT_EQ(graphics.size(), kFontGraphicsSize);
    Bytes expected(kFontGraphicsSize, 0);
    expected[pixel.byte] = pixel.high ? 0x90 : 0x09;
    EXPECT_EQ(graphics, expected);
    EXPECT_EQ(fontSheetFromGraphics(graphics), sheet);
  }
}

// Starts from the packed form because any byte splits into two 4-bit pixels, while random sheet
// bytes could exceed what a nibble holds. The fixed seed makes a failure repeatable.
TEST(FontSheet, AnyGraphicsSurviveASheetAndBack) {
  std::mt19937 engine(5);
  Bytes graphics(kFontGraphicsSize);
  for (auto& byte : graphics) byte = static_cast<std::uint8_t>(engine());
  EXPECT_EQ(fontGraphicsFromSheet(fontSheetFromGraphics(graphics)), graphics);
}

// The order fixes the numbers used in BadBlock::block: 0 picture, 1 background palette, 2 font
// graphics, 3 font palette.
std::array<std::span<const std::uint8_t>, 4> builtInBlocks() {
  return {builtin::backgroundPicture(), builtin::backgroundPalette(), builtin::fontGraphics(),
          builtin::fontPalette()};
}

TEST(GraphicsAssets, BuiltInsDecodeToTheirSizes) {
  GraphicsAssets assets;
  const Status status = decodeGraphicsAssets(builtInBlocks(), assets);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(assets.picture.size(), kScreenWidth * kScreenHeight);
  EXPECT_EQ(assets.backgroundPalette.size(), kBackgroundColours);
  EXPECT_EQ(assets.fontGraphics.size(), kFontGraphicsSize);
  EXPECT_EQ(assets.fontPalette.size(), kFontColours);
}

struct BadBlock {
  std::string name;
  std::size_t block;
  Bytes bytes;
  std::string message;  // a part of the failure
};

void PrintTo(const BadBlock& value, std::ostream* out) { *out << value.name; }

class GraphicsAssetsRefusal : public testing::TestWithParam<BadBlock> {};

TEST_P(GraphicsAssetsRefusal, NamesTheBlockAndWhy) {
  auto blocks = builtInBlocks();
  const BadBlock& bad = GetParam();
  // The other three blocks stay as built in, so the refusal has to come from this one. The span
  // refers to the parameter's own bytes, which outlive the call.
  blocks[bad.block] = bad.bytes;
  GraphicsAssets assets;
  const Status status = decodeGraphicsAssets(blocks, assets);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(bad.message), std::string::npos) << status.message();
}

Bytes truncated(std::span<const std::uint8_t> stream, std::size_t size) {
  return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
}

// The 512 zero bytes fail as an LZ77 stream because they lack the 0x10 tag, whereas the font
// palette is read as plain bytes, so its 28 zeros are refused for their length. Where compressLz77
// makes the block, the stream itself is valid and just the decoded length is wrong.
INSTANTIATE_TEST_SUITE_P(
    Blocks, GraphicsAssetsRefusal,
    testing::Values(
        BadBlock{"EmptyPicture", 0, {}, "background picture cannot be decoded: it does not start"},
        BadBlock{"PictureCutShort", 0, truncated(builtin::backgroundPicture(), 1000),
                 "background picture cannot be decoded: the stream ends"},
        BadBlock{"PictureOfOtherLength", 0, compressLz77(Bytes(100, 1)),
                 "background picture cannot be decoded: it holds 100 bytes, not 38400"},
        BadBlock{"PaletteUncompressed", 1, Bytes(512, 0), "background palette cannot be decoded"},
        BadBlock{"FontGraphicsOfOtherLength", 2, compressLz77(Bytes(16000, 0)),
                 "font graphics cannot be decoded: it holds 16000 bytes, not 16384"},
        BadBlock{"FontPaletteShort", 3, Bytes(28, 0),
                 "font palette cannot be decoded: it holds 28 bytes, not 32"}),
    [](const testing::TestParamInfo<BadBlock>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvos
