// Palette indices for pictures: few colours kept exactly in a documented order, many colours
// reduced by median cut to a palette close to every pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "picture/colour_reduction.h"

namespace tarvos {
namespace {

std::uint16_t colour(int red, int green, int blue) {
  return static_cast<std::uint16_t>(red | green << 5 | blue << 10);
}

TEST(IndexColours, KeepsFewColoursExactlyWithTheLeftGroundFirst) {
  // 4 x 3 pixels. The left column is mostly B, although A comes first and C is most common.
  const std::uint16_t A = colour(1, 0, 0), B = colour(0, 2, 0), C = colour(0, 0, 3), D = colour(9, 9, 9);
  const std::vector<std::uint16_t> pixels = {
      A, C, C, C,  //
      B, C, D, C,  //
      B, A, C, C,
  };
  const IndexedPicture indexed = indexColours(pixels, 4, 256);
  EXPECT_EQ(indexed.sourceColours, 4u);
  EXPECT_EQ(indexed.palette, (std::vector<std::uint16_t>{B, A, C, D}));
  EXPECT_EQ(indexed.indices, (std::vector<std::uint8_t>{1, 2, 2, 2, 0, 2, 3, 2, 0, 1, 2, 2}));
}

TEST(IndexColours, TheTopBitOfAColourIsNotAColourOfItsOwn) {
  const std::vector<std::uint16_t> pixels = {0x8001, 0x0001};
  const IndexedPicture indexed = indexColours(pixels, 2, 256);
  EXPECT_EQ(indexed.palette, (std::vector<std::uint16_t>{1}));
}

int distance(std::uint16_t a, std::uint16_t b) {
  int sum = 0;
  for (int shift : {0, 5, 10}) sum += std::abs((a >> shift & 31) - (b >> shift & 31));
  return sum;
}

TEST(IndexColours, ReducesAPictureOfThousandsOfColoursToClosePaletteColours) {
  // A smooth 240 x 160 picture: red across, green down, blue in blocks; 32 x 32 x 4 colours.
  std::vector<std::uint16_t> pixels;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 240; ++x) pixels.push_back(colour(x * 31 / 239, y * 31 / 159, (x / 60) * 8));
  }
  const IndexedPicture indexed = indexColours(pixels, 240, 256);
  EXPECT_GT(indexed.sourceColours, 256u);
  ASSERT_LE(indexed.palette.size(), 256u);
  EXPECT_GT(indexed.palette.size(), 200u) << "the palette should use most of its room";
  EXPECT_EQ(std::set<std::uint16_t>(indexed.palette.begin(), indexed.palette.end()).size(),
            indexed.palette.size());
  ASSERT_EQ(indexed.indices.size(), pixels.size());
  int worst = 0;
  long total = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_LT(indexed.indices[i], indexed.palette.size());
    const int d = distance(pixels[i], indexed.palette[indexed.indices[i]]);
    worst = std::max(worst, d);
    total += d;
  }
  // 4096 colours in 256 boxes: each box spans about 4 steps in two channels.
  EXPECT_LE(worst, 6);
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(pixels.size()), 2.5);
}

TEST(IndexColours, SeparatesClustersWhenOnlyAFewEntriesAreAllowed) {
  // Two clusters of shades, dark blue and light red, in 16 entries or fewer: no entry mixes them.
  std::vector<std::uint16_t> pixels;
  for (int i = 0; i < 40; ++i) {
    pixels.push_back(colour(0, 0, 20 + i % 8));
    pixels.push_back(colour(24 + i % 6, 8 + i % 5, 0));
  }
  const IndexedPicture indexed = indexColours(pixels, 8, 16);
  ASSERT_LE(indexed.palette.size(), 16u);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint16_t chosen = indexed.palette[indexed.indices[i]];
    EXPECT_EQ((chosen >> 10 & 31) > 0, (pixels[i] >> 10 & 31) > 0) << "pixel " << i;
    EXPECT_LE(distance(pixels[i], chosen), 4) << "pixel " << i;
  }
}

}  // namespace
}  // namespace tarvos
