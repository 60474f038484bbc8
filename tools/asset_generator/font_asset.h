#pragma once
// The font graphics and their palette. Character code c (ISO 8859-1) is drawn 8 x 16 pixels in
// two 8 x 8 tiles of four bits a pixel: tile 2c holds its upper half, tile 2c + 1 its lower
// half. A tile is 8 rows of 4 bytes, the left pixel of each pair in the low four bits. Set
// pixels have colour 1, the others colour 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asset_generator/psf_font.h"
#include "files/status.h"

namespace tarvos::assetgen {

inline constexpr std::size_t kFontTileBytes = 32;
inline constexpr std::size_t kFontGlyphRows = 16;
inline constexpr std::size_t kFontGraphicsSize = 256 * 2 * kFontTileBytes;  // 16384
inline constexpr std::uint8_t kFontInk = 1;

// Whether character code c gets its glyph: the printable characters; the control codes (0x00 to
// 0x1F and 0x7F to 0x9F) stay empty.
bool fontDrawsCharacter(std::size_t code);

// kFontGraphicsSize bytes from the font, whose glyphs must be 16 rows high. `name` is used in
// messages.
Status makeFontGraphics(const PsfFont& font, const std::string& name, std::vector<std::uint8_t>& graphics);

// 16 colours: 0 black, 1 (the ink) white, the rest black.
std::vector<std::uint8_t> makeFontPalette();

}  // namespace tarvos::assetgen
