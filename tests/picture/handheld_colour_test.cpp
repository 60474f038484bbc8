// Colours between pictures and the handheld's 15 bits.
#include <gtest/gtest.h>

#include "picture/handheld_colour.h"

namespace tarvos {
namespace {

TEST(HandheldColour, EveryFifteenBitColourSurvivesAPictureAndBack) {
  for (unsigned colour = 0; colour < 0x8000; ++colour) {
    ASSERT_EQ(handheldColour(pictureColour(static_cast<std::uint16_t>(colour))), colour);
  }
  // Full channels stay full, and the top bit of a stored colour is ignored.
  EXPECT_EQ(pictureColour(0x7FFF), (Rgb{255, 255, 255}));
  EXPECT_EQ(pictureColour(0x8000 | 31), (Rgb{255, 0, 0}));
}

TEST(HandheldColour, RoundsEachChannelToTheNearestStep) {
  // Steps of 255 / 31, about 8.2: 4 rounds down to 0, 5 up to 1, 251 up to 31.
  EXPECT_EQ(handheldColour(Rgb{4, 5, 251}), 0 | 1 << 5 | 31 << 10);
  EXPECT_EQ(handheldColour(Rgb{132, 0, 0}), 16);
}

}  // namespace
}  // namespace tarvos
