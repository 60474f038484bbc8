// The committed assets are exactly what the generator makes now, and the generator's failures
// name their cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "asset_generator/asset_set.h"
#include "asset_generator/font_asset.h"
#include "assets/builtin_assets.h"
#include "cartridge/lz77.h"
#include "support/test_support.h"

namespace tarvos::assetgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(std::span<const std::uint8_t> span) { return Bytes(span.begin(), span.end()); }

std::string committedPath(const std::string& fileName) {
  return std::string(TARVOS_ASSETS_DIR) + "/" + fileName;
}

struct Committed {
  const char* fileName;
  std::span<const std::uint8_t> (*builtIn)();
};

// Pairs each file under assets/ with the accessor of the copy in the program. The names must equal
// the generator's, since committed() looks entries up by them.
const Committed kCommitted[] = {
    {"tarvos.bin", builtin::engineImage},
    {"background.bin", builtin::backgroundPicture},
    {"background.pal", builtin::backgroundPalette},
    {"font.bin", builtin::fontGraphics},
    {"font.pal", builtin::fontPalette},
};

const Committed& committed(const std::string& fileName) {
  for (const Committed& entry : kCommitted) {
    if (fileName == entry.fileName) return entry;
  }
  // A generated name without an entry ends the test with this exception instead of passing
  // unchecked.
  throw std::logic_error("no committed asset " + fileName);
}

// The fresh build of the menu when the ARM toolchain made one, else the committed copy (whose
// comparison then shows only that the generator takes it as it is).
std::string menuBinary() {
#ifdef TARVOS_MENU_BINARY
  return TARVOS_MENU_BINARY;
#else
  return committedPath("tarvos.bin");
#endif
}

bool fontInstalled() { return std::filesystem::exists(kDefaultFontPath); }

// Compares one generated asset with both copies, first the file on disk and then the bytes in the
// program. If only the second check fails, the files are current but the program was built from
// other bytes.
void expectCommitted(const GeneratedAsset& asset) {
  SCOPED_TRACE(asset.fileName);
  EXPECT_TRUE(asset.bytes == test::readFile(committedPath(asset.fileName)))
      << "assets/ is stale: run tools/regenerate-assets.sh";
  EXPECT_TRUE(asset.bytes == toBytes(committed(asset.fileName).builtIn()))
      << "the program carries other bytes than assets/";
}

TEST(AssetGenerator, CommittedAssetsWithoutFontMatchTheGeneratorsOutput) {
  std::vector<GeneratedAsset> assets;
  const Status status = generateAssetsWithoutFont(menuBinary(), assets);
  ASSERT_TRUE(status.ok()) << status.message();
  ASSERT_EQ(assets.size(), 4u);
  for (const GeneratedAsset& asset : assets) expectCommitted(asset);
}

TEST(AssetGenerator, CommittedFontGraphicsMatchTheGeneratorsOutput) {
  if (!fontInstalled()) {
    // tools/regenerate-assets.sh installs it; the next test still checks the stream itself.
    GTEST_SKIP() << kDefaultFontPath << " is not installed";
  }
  GeneratedAsset asset;
  const Status status = generateFontGraphics(kDefaultFontPath, asset);
  ASSERT_TRUE(status.ok()) << status.message();
  expectCommitted(asset);
}

// Decodes the committed stream and compresses the result again, so it needs no installed font. It
// shows that the compressor still makes the same stream, not that the glyphs are the right ones.
TEST(AssetGenerator, CommittedFontGraphicsAreThisCompressorsStreamOfTheirGlyphs) {
  const Bytes stream = test::readFile(committedPath("font.bin"));
  const Lz77Decoded decoded = decompressLz77(stream);
  ASSERT_EQ(decoded.error, "");
  GeneratedAsset again;
  // Asking for the stream's own size makes the zero padding come out alike as well.
  ASSERT_TRUE(compressToSize("font.bin", decoded.bytes, stream.size(), again).ok());
  EXPECT_TRUE(again.bytes == stream);
}

// Character c occupies 64 bytes from 64c: both tiles, upper half first.
bool characterDrawn(const Bytes& graphics, std::size_t code) {
  // The caller must check the size of the graphics first: for code 0xFF the last byte read is 255
  // * 64 + 63 = 16383.
  for (std::size_t i = 0; i < 2 * kFontTileBytes; ++i) {
    if (graphics[code * 2 * kFontTileBytes + i] != 0) return true;
  }
  return false;
}

TEST(AssetGenerator, CommittedFontDrawsPrintableCharactersOnlyInInkColour) {
  const Bytes graphics = decompressLz77(builtin::fontGraphics()).bytes;
  ASSERT_EQ(graphics.size(), kFontGraphicsSize);
  for (std::size_t code : {std::size_t{'A'}, std::size_t{'z'}, std::size_t{'0'}, std::size_t{'~'},
                           std::size_t{0xE9}, std::size_t{0xFF}}) {
    EXPECT_TRUE(characterDrawn(graphics, code)) << "character " << code;
  }
  // The blank set takes the ends of both control ranges, 0x00 to 0x1F and 0x7F to 0x9F, plus the
  // space and the no-break space 0xA0.
  for (std::size_t code : {std::size_t{0x00}, std::size_t{0x1F}, std::size_t{' '}, std::size_t{0x7F},
                           std::size_t{0x9F}, std::size_t{0xA0}}) {
    EXPECT_FALSE(characterDrawn(graphics, code)) << "character " << code;
  }
  for (std::uint8_t byte : graphics) {
    // Two 4-bit pixels share a byte, and 0xEE covers all but the lowest bit of each: 0x11 passes,
    // while 0x21 leaves 0x20 and fails.
    ASSERT_EQ(byte & 0xEE, 0) << "a pixel of a colour other than 0 and the ink";
  }
}

// A file that is not the built menu is refused, naming it: the wrong size, or a header other
// than the menu's.
TEST(AssetGenerator, RefusesAnEngineImageThatIsNotTheBuiltMenu) {
  const Bytes menu = test::readFile(menuBinary());
  // This copy loses its last word but keeps its header. The other keeps its length and changes the
  // first title letter, so a check of the size alone cannot catch it.
  Bytes shorter(menu.begin(), menu.end() - 4);
  Bytes otherTitle = menu;
  otherTitle[0xA0] = 'X';
  test::TempDir dir;
  for (const auto& [name, bytes] : {std::pair{"short.bin", shorter}, std::pair{"title.bin", otherTitle}}) {
    test::writeFile(dir.file(name), bytes);
    std::vector<GeneratedAsset> assets;
    const Status status = generateAssetsWithoutFont(dir.file(name), assets);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_NE(status.message().find(dir.file(name)), std::string::npos) << status.message();
  }
}

TEST(AssetGenerator, WritesEveryAssetIntoTheDirectory) {
  // one.bin states a stream of 3 bytes but holds 4, so the test also shows that the padding is
  // written.
  const std::vector<GeneratedAsset> assets = {
      {"one.bin", 3, {1, 2, 3, 0}},
      {"two.pal", 2, {4, 5}},
  };
  test::TempDir dir;
  const Status status = writeAssets(dir.path().string(), assets);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(test::readFile(dir.file("one.bin")), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(test::readFile(dir.file("two.pal")), (Bytes{4, 5}));
}

TEST(AssetGenerator, FailsNamingTheDirectoryItCannotWriteTo) {
  const std::vector<GeneratedAsset> assets = {{"one.bin", 1, {1}}};
  const Status status = writeAssets("/nonexistent/directory", assets);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("/nonexistent/directory/one.bin"), std::string::npos) << status.message();
}

TEST(AssetGenerator, FailsNamingAMissingFontAndGivesNoAssets) {
  // Starting with one element proves that the failing call empties the list; a list that began
  // empty would pass even if it were left untouched.
  std::vector<GeneratedAsset> assets(1);
  const Status status = generateAssets(menuBinary(), "/nonexistent/font.psf", assets);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("/nonexistent/font.psf"), std::string::npos) << status.message();
  EXPECT_TRUE(assets.empty());
}

TEST(AssetGenerator, RefusesDataThatDoesNotFitItsSize) {
  GeneratedAsset asset;
  // A linear congruential generator with a fixed start makes the same 600 bytes on each run. Its
  // low bits repeat with short periods, so the byte is taken from bits 16 to 23.
  const Bytes incompressible = [] {
    Bytes bytes(600);
    std::uint32_t state = 1;
    for (auto& byte : bytes) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
  }();
  const Status status = compressToSize("background.pal", incompressible, 440, asset);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("background.pal"), std::string::npos) << status.message();
  EXPECT_NE(status.message().find("440"), std::string::npos) << status.message();
}

TEST(AssetGenerator, PadsAStreamWithZerosToItsSize) {
  GeneratedAsset asset;
  // Two literals and six back references, five of 18 bytes and one of 8, would take 4 + 1 + 2 + 12
  // = 19 bytes, so a size of 64 leaves plenty of padding to check.
  const Bytes data(100, 7);
  ASSERT_TRUE(compressToSize("x.bin", data, 64, asset).ok());
  EXPECT_EQ(asset.bytes.size(), 64u);
  EXPECT_EQ(asset.streamSize, compressLz77(data).size());
  const Lz77Decoded decoded = decompressLz77(asset.bytes);
  EXPECT_EQ(decoded.bytes, data);
  // streamSize counts the stream without its padding, so the decoder must stop exactly there.
  EXPECT_EQ(decoded.streamEnd, asset.streamSize);
  for (std::size_t i = asset.streamSize; i < asset.bytes.size(); ++i) EXPECT_EQ(asset.bytes[i], 0);
}

}  // namespace
}  // namespace tarvos::assetgen
