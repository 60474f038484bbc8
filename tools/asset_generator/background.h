#pragma once
// The stand-in background: a vertical gradient with the tool's name across the middle.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvos::assetgen {

inline constexpr std::size_t kScreenWidth = 240;
inline constexpr std::size_t kScreenHeight = 160;

// Palette indices used by the picture; every other entry of the palette is black.
inline constexpr std::uint8_t kGradientFirstIndex = 1;
inline constexpr std::size_t kGradientSteps = 32;
inline constexpr std::uint8_t kTextIndex = kGradientFirstIndex + kGradientSteps;
inline constexpr std::uint8_t kShadowIndex = kTextIndex + 1;

// 240 x 160 bytes, one palette index per pixel, rows from the top.
std::vector<std::uint8_t> makeBackgroundPicture();

// 256 colours of two bytes each.
std::vector<std::uint8_t> makeBackgroundPalette();

}  // namespace tarvos::assetgen
