#pragma once
// Reading of PC Screen Font version 1 files (the Linux console fonts, plain or gzip-compressed):
// glyphs eight pixels wide, one byte per row with the leftmost pixel in the top bit, and the
// Unicode table that says which characters each glyph draws.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "files/status.h"

namespace tarvos::assetgen {

struct PsfFont {
  std::size_t height = 0;                         // rows per glyph
  std::vector<std::vector<std::uint8_t>> glyphs;  // `height` bytes each
  std::map<char32_t, std::size_t> glyphOf;        // character -> index into glyphs

  // The glyph rows for a character, or empty when the font has none.
  std::span<const std::uint8_t> glyph(char32_t character) const;
};

// Parses the bytes of a font file; `name` is used in messages.
Status parsePsfFont(std::span<const std::uint8_t> bytes, const std::string& name, PsfFont& font);

// Reads and parses a font file, decompressing it on the way when it is gzip-compressed.
Status readPsfFont(const std::string& path, PsfFont& font);

}  // namespace tarvos::assetgen
