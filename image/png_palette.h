#pragma once
// PNG pictures drawn in a palette, which keep their colour order: the palette entries and each
// pixel's index read from such a file, and such a file written. A general reader (stb_image)
// turns every picture into colours; these two keep the indices a picture of the handheld needs,
// so that a picture exported and read back gets the same palette order, even where two entries
// hold the same colour.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/handheld_graphics.h"

namespace tarvos {

struct PaletteIndices {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<Rgb> palette;           // the file's palette entries, in order
  std::vector<std::uint8_t> indices;  // one per pixel, rows from the top
};

// The indices and palette of a PNG file of colour type 3 (palette) and 1, 2, 4 or 8 bits a
// pixel, not interlaced. False for any other file, and for one whose data does not decode or
// uses an index beyond its palette.
bool readPngPaletteIndices(std::span<const std::uint8_t> file, PaletteIndices& picture);

// A PNG file of 8-bit palette indices with the given palette (1 to 256 entries).
std::vector<std::uint8_t> encodePalettePng(std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const Rgb> palette);

}  // namespace tarvos
