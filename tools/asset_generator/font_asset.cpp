#include "asset_generator/font_asset.h"

#include "asset_generator/colour.h"

namespace tarvos::assetgen {

bool fontDrawsCharacter(std::size_t code) {
  // The printable characters of ASCII and of the Latin-1 half; the control codes stay empty.
  return (code >= 0x20 && code <= 0x7E) || code >= 0xA0;
}

Status makeFontGraphics(const PsfFont& font, const std::string& name, std::vector<std::uint8_t>& graphics) {
  if (font.height != kFontGlyphRows) {
    return Status::failure(name + ": the font's glyphs are " + std::to_string(font.height) +
                           " rows high; the font graphics need 16.");
  }
  graphics.assign(kFontGraphicsSize, 0);
  for (std::size_t code = 0; code < 256; ++code) {
    if (!fontDrawsCharacter(code)) continue;
    const auto rows = font.glyph(static_cast<char32_t>(code));
    // Both tiles of a character lie one after the other, so its rows are consecutive.
    std::uint8_t* out = graphics.data() + code * 2 * kFontTileBytes;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (std::size_t pair = 0; pair < 4; ++pair) {
        const unsigned left = (rows[row] >> (7 - 2 * pair)) & 1u;
        const unsigned right = (rows[row] >> (6 - 2 * pair)) & 1u;
        out[row * 4 + pair] = static_cast<std::uint8_t>(left * kFontInk | (right * kFontInk) << 4);
      }
    }
  }
  return Status::success();
}

std::vector<std::uint8_t> makeFontPalette() {
  std::vector<std::uint8_t> palette(32, 0);
  setColour(palette, kFontInk, Colour{31, 31, 31});
  return palette;
}

}  // namespace tarvos::assetgen
