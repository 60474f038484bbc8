// The built-in assets the program carries: their sizes, streams and the engine image's header.
#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "assets/builtin_assets.h"
#include "cartridge/lz77.h"

namespace tarvos {
namespace {

using Payload = std::span<const std::uint8_t> (*)();

struct BuiltIn {
  const char* name;
  Payload payload;
  std::size_t size;
};

const BuiltIn kBuiltIns[] = {
    {"engine image", builtin::engineImage, 332888},
    {"background picture", builtin::backgroundPicture, 23204},
    {"background palette", builtin::backgroundPalette, 440},
    {"font graphics", builtin::fontGraphics, 2632},
    {"font palette", builtin::fontPalette, 32},
};

TEST(BuiltInAssets, EachHasItsSizeAndTheyAddUpToTheStartingTotal) {
  std::size_t total = 0;
  for (const BuiltIn& asset : kBuiltIns) {
    SCOPED_TRACE(asset.name);
    EXPECT_EQ(asset.payload().size(), asset.size);
    // Sizes that are multiples of four let the assets follow one another in the cartridge image
    // without pad bytes.
    EXPECT_EQ(asset.payload().size() % 4, 0u);
    total += asset.payload().size();
  }
  // 332888 + 23204 + 440 + 2632 + 32 = 359196. The literal stands apart from the table, so a size
  // changed there must be changed here too.
  EXPECT_EQ(total, 359196u);
}

struct Compressed {
  const char* name;
  Payload payload;
  std::size_t decompressedSize;
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const Compressed& value, std::ostream* out) { *out << value.name; }

class CompressedBuiltIn : public testing::TestWithParam<Compressed> {};

TEST_P(CompressedBuiltIn, DecodesToItsLengthAndEndsInsideItsSizeWithZeroPadding) {
  const auto stream = GetParam().payload();
  const Lz77Decoded decoded = decompressLz77(stream);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.bytes.size(), GetParam().decompressedSize);
  EXPECT_LE(decoded.streamEnd, stream.size());
  // 0 stands for a stream without back references, which has no distance to check.
  if (decoded.smallestDistance != 0) {
    EXPECT_GE(decoded.smallestDistance, 2u) << "distance 1 breaks the BIOS's VRAM decoder";
  }
  for (std::size_t i = decoded.streamEnd; i < stream.size(); ++i) {
    ASSERT_EQ(stream[i], 0) << "padding byte " << i;
  }
}

// Only the three compressed assets are listed; the engine image and the font palette are stored
// plain. 240 * 160 is one palette index per pixel, 512 is 256 colours of two bytes, and 16384 is
// 256 characters of 64 bytes.
INSTANTIATE_TEST_SUITE_P(Streams, CompressedBuiltIn,
                         testing::Values(Compressed{"BackgroundPicture", builtin::backgroundPicture,
                                                    240 * 160},
                                         Compressed{"BackgroundPalette", builtin::backgroundPalette, 512},
                                         Compressed{"FontGraphics", builtin::fontGraphics, 16384}),
                         [](const testing::TestParamInfo<Compressed>& param) { return param.param.name; });

// 15-bit colours: the top bit of every little-endian pair is clear.
void expectFifteenBitColours(std::span<const std::uint8_t> palette) {
  ASSERT_EQ(palette.size() % 2, 0u);
  // Starting at 1 and stepping by 2 visits the high bytes: i = 5 is the high byte of colour 2.
  for (std::size_t i = 1; i < palette.size(); i += 2) {
    EXPECT_EQ(palette[i] & 0x80, 0) << "colour " << i / 2;
  }
}

TEST(BuiltInAssets, PalettesHoldFifteenBitColours) {
  expectFifteenBitColours(decompressLz77(builtin::backgroundPalette()).bytes);
  expectFifteenBitColours(builtin::fontPalette());
}

TEST(BuiltInAssets, PictureUsesOnlyColoursThePaletteDefines) {
  const auto picture = decompressLz77(builtin::backgroundPicture()).bytes;
  const auto palette = decompressLz77(builtin::backgroundPalette()).bytes;
  // 256 entries of two bytes keep the reads below, up to 2 * 255 + 1 = 511, inside the palette.
  ASSERT_EQ(palette.size(), 512u);
  std::vector<bool> used(256, false);
  for (std::uint8_t index : picture) used[index] = true;
  // A used index beyond the drawn colours would show black; index 0 is black on purpose.
  for (std::size_t index = 1; index < 256; ++index) {
    if (!used[index]) continue;
    // The two bytes are ORed, so a colour counts as missing only when both are 0; 0x1F00 passes
    // though its low byte is 0.
    EXPECT_NE(palette[2 * index] | palette[2 * index + 1], 0) << "index " << index;
  }
}

// Reads a little-endian word: 2E 00 00 EA gives 0xEA00002E. The caller must make sure that offset
// + 3 lies inside the span.
std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                    bytes[offset + 3] << 24);
}

TEST(EngineImage, StartsWithABranchToAnEntryPointInsideTheImage) {
  const auto image = builtin::engineImage();
  const std::uint32_t branch = wordAt(image, 0);
  ASSERT_EQ(branch & 0xFF000000u, 0xEA000000u) << "not an unconditional ARM branch";
  // Signed 24-bit word offset from the branch's address plus 8.
  std::int64_t offset = branch & 0x00FFFFFFu;
  // Bit 23 is the sign, so subtracting 2^24 extends it: 0xFFFFFE becomes -2 and gives target 0. A
  // field of 0x2E gives 8 + 4 * 46 = 192, or 0xC0, the first address past the header.
  if (offset & 0x00800000) offset -= 0x01000000;
  const std::int64_t target = 8 + 4 * offset;
  EXPECT_GE(target, 0xC0) << "the entry point lies inside the header";
  ASSERT_LT(target + 4, static_cast<std::int64_t>(image.size()));
  // The entry point holds ARM code, not padding.
  EXPECT_EQ(wordAt(image, static_cast<std::size_t>(target)) >> 28, 0xEu);
}

TEST(EngineImage, HeaderHasTitleFixedValueAndComplementCheck) {
  const auto image = builtin::engineImage();
  // Both strings get an explicit length of 12, because one made from a bare pointer would end at
  // the first zero byte and leave the rest of the title field unchecked.
  const std::string title(reinterpret_cast<const char*>(image.data()) + 0xA0, 12);
  EXPECT_EQ(title, std::string("TARVOS\0\0\0\0\0\0", 12));
  EXPECT_EQ(image[0xB2], 0x96);
  // The BIOS accepts the header when bytes 0xA0 to 0xBD plus 0x19 add up to 0 modulo 256.
  unsigned sum = 0x19;
  // The last byte added, 0xBD, is the complement itself, so a change to another byte in this
  // range, such as a title letter, needs a new value there.
  for (std::size_t i = 0xA0; i <= 0xBD; ++i) sum += image[i];
  EXPECT_EQ(sum & 0xFF, 0u);
}

TEST(EngineImage, LogoAreaIsLeftZero) {
  const auto image = builtin::engineImage();
  for (std::size_t i = 0x04; i <= 0x9F; ++i) ASSERT_EQ(image[i], 0) << "offset " << i;
}

}  // namespace
}  // namespace tarvos
