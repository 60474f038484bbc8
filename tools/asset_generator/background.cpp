/*
 * Draws the background as one palette index per pixel, and separately makes the palette that gives
 * those indexes their colours. The picture is a vertical gradient with the name centred over it on
 * a drop shadow. The two results meet only through the shared index constants, so a change to the
 * gradient range or to the text and shadow indexes must hold for both.
 */
#include "asset_generator/background.h"

#include <array>
#include <string_view>

#include "asset_generator/colour.h"

namespace tarvos::assetgen {
namespace {

constexpr std::size_t kLetterWidth = 5;
constexpr std::size_t kLetterHeight = 7;
using Letter = std::array<std::string_view, kLetterHeight>;

// The letters of the name, one string per row, '#' for a set pixel.
constexpr std::array<Letter, 6> kName = {{
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
}};

constexpr std::size_t kScale = 6;
constexpr std::size_t kLetterGap = 6;
constexpr std::size_t kShadowOffset = 3;

constexpr Colour kGradientTop{1, 3, 10};
constexpr Colour kGradientBottom{14, 4, 22};
constexpr Colour kText{31, 31, 31};
constexpr Colour kShadow{0, 0, 4};

// Step 0 gives from and the last step gives exactly to. Division comes last and truncates, so
// green, going from 3 to 4, stays 3 until the final step. The casts keep the arithmetic signed,
// which a channel that falls from top to bottom would need.
int blend(int from, int to, std::size_t step) {
  return from + (to - from) * static_cast<int>(step) / static_cast<int>(kGradientSteps - 1);
}

// Paints the name with its top left corner at (left, top).
void paintName(std::vector<std::uint8_t>& picture, std::size_t left, std::size_t top, std::uint8_t index) {
  for (std::size_t n = 0; n < kName.size(); ++n) {
    // Each letter starts 5 * 6 + 6 = 36 pixels after the one before, so the sixth starts at left +
    // 180.
    const std::size_t letterLeft = left + n * (kLetterWidth * kScale + kLetterGap);
    for (std::size_t row = 0; row < kLetterHeight; ++row) {
      for (std::size_t column = 0; column < kLetterWidth; ++column) {
        if (kName[n][row][column] != '#') continue;
        for (std::size_t dy = 0; dy < kScale; ++dy) {
          for (std::size_t dx = 0; dx < kScale; ++dx) {
            const std::size_t x = letterLeft + column * kScale + dx;
            const std::size_t y = top + row * kScale + dy;
            // Nothing is clipped here: the caller must pass a position where the whole name fits
            // in the picture.
            picture[y * kScreenWidth + x] = index;
          }
        }
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> makeBackgroundPicture() {
  std::vector<std::uint8_t> picture(kScreenWidth * kScreenHeight);
  for (std::size_t y = 0; y < kScreenHeight; ++y) {
    // Multiplying before dividing spreads the steps over the full height. As y stays below
    // kScreenHeight, the offset stays below kGradientSteps, within the entries
    // makeBackgroundPalette fills.
    const auto index = static_cast<std::uint8_t>(kGradientFirstIndex + y * kGradientSteps / kScreenHeight);
    for (std::size_t x = 0; x < kScreenWidth; ++x) picture[y * kScreenWidth + x] = index;
  }

  // The last letter has no gap after it: 6 * 36 - 6 = 210 pixels wide, and 7 * 6 = 42 high.
  constexpr std::size_t width = kName.size() * (kLetterWidth * kScale + kLetterGap) - kLetterGap;
  constexpr std::size_t height = kLetterHeight * kScale;
  static_assert(width + kShadowOffset <= kScreenWidth && height + kShadowOffset <= kScreenHeight);
  constexpr std::size_t left = (kScreenWidth - width) / 2;
  constexpr std::size_t top = (kScreenHeight - height) / 2;
  // The shadow goes first so that the text covers it where they overlap. Centring ignores the
  // shadow, which reaches 3 pixels further right and down.
  paintName(picture, left + kShadowOffset, top + kShadowOffset, kShadowIndex);
  paintName(picture, left, top, kTextIndex);
  return picture;
}

std::vector<std::uint8_t> makeBackgroundPalette() {
  std::vector<std::uint8_t> palette(512, 0);
  for (std::size_t step = 0; step < kGradientSteps; ++step) {
    setColour(palette, kGradientFirstIndex + step,
              Colour{blend(kGradientTop.red, kGradientBottom.red, step),
                     blend(kGradientTop.green, kGradientBottom.green, step),
                     blend(kGradientTop.blue, kGradientBottom.blue, step)});
  }
  setColour(palette, kTextIndex, kText);
  setColour(palette, kShadowIndex, kShadow);
  return palette;
}

}  // namespace tarvos::assetgen
