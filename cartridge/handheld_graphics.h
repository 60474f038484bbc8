#pragma once
// The four graphics assets in the handheld's own formats. Colours are 15 bits (5 each of red in
// the low bits, green and blue; the top bit clear), stored two bytes little-endian. The background is a 240 x
// 160 picture of one palette index per pixel with a palette of 256 colours, both LZ77-compressed. The font
// draws character code c (ISO 8859-1) 8 x 16 pixels in two 8 x 8 tiles of four bits a pixel: tile 2c holds
// its upper half, tile 2c + 1 its lower half; a tile is 8 rows of 4 bytes, the left pixel of each pair in the
// low four bits. Its graphics are LZ77-compressed, its 16-colour palette is not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/status.h"

namespace tarvos {

inline constexpr std::size_t kScreenWidth = 240;
inline constexpr std::size_t kScreenHeight = 160;
inline constexpr std::size_t kBackgroundColours = 256;
inline constexpr std::size_t kFontColours = 16;
inline constexpr std::size_t kGlyphWidth = 8;
inline constexpr std::size_t kGlyphHeight = 16;
inline constexpr std::size_t kFontGraphicsSize = 256 * kGlyphWidth * kGlyphHeight / 2;  // 16384
// The font sheet: 16 x 16 characters, code 0 at the top left, codes increasing along a row.
inline constexpr std::size_t kFontSheetWidth = 16 * kGlyphWidth;    // 128
inline constexpr std::size_t kFontSheetHeight = 16 * kGlyphHeight;  // 256

// A palette's colours from its bytes (two a colour, little-endian) and back.
std::vector<std::uint16_t> paletteFromBytes(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> paletteBytes(std::span<const std::uint16_t> colours);

// The font graphics as a sheet of kFontSheetWidth x kFontSheetHeight palette indices, rows from
// the top, and back. graphics must hold kFontGraphicsSize bytes; sheet indices must be below 16.
std::vector<std::uint8_t> fontSheetFromGraphics(std::span<const std::uint8_t> graphics);
std::vector<std::uint8_t> fontGraphicsFromSheet(std::span<const std::uint8_t> sheet);

// A compressed stream padded with zero bytes to a multiple of 4, as asset files are.
std::vector<std::uint8_t> padToWord(std::vector<std::uint8_t> stream);

// The four graphics assets decoded.
struct GraphicsAssets {
  std::vector<std::uint8_t> picture;             // kScreenWidth x kScreenHeight indices
  std::vector<std::uint16_t> backgroundPalette;  // kBackgroundColours
  std::vector<std::uint8_t> fontGraphics;        // kFontGraphicsSize bytes
  std::vector<std::uint16_t> fontPalette;        // kFontColours
};

// Decodes the data of the four size-prefixed blocks (background picture and palette, font
// graphics and palette). Each compressed block must decode, as the handheld's routines do, to
// exactly its size; the font palette must be 32 bytes. A failure names the block and the reason.
Status decodeGraphicsAssets(const std::array<std::span<const std::uint8_t>, 4>& blocks,
                            GraphicsAssets& assets);

}  // namespace tarvos
