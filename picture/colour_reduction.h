#pragma once
// Gives the pixels of a picture in 15-bit colours palette indices. A picture of more colours
// than the palette holds is reduced by median cut: the colours, weighted by how many pixels use
// them, are split into boxes at the median of the channel with the widest range, until there
// are as many boxes as palette entries; each box becomes its pixels' mean colour, and each
// pixel takes the nearest palette colour.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvos {

struct IndexedPicture {
  std::vector<std::uint8_t> indices;   // one per pixel
  std::vector<std::uint16_t> palette;  // the colours used, at most the maximum asked for
  std::size_t sourceColours = 0;       // distinct colours of the picture before any reduction
};

// The palette order: index 0 is the colour used most in the left column, the ground a picture
// is most likely drawn on (of colours used equally often, the one that reaches that count first
// from the top); the others follow in the order in which they first appear, reading rows from
// the top. A picture of at most maxColours (1 to 256) colours keeps them exactly. width is the
// length of a row.
IndexedPicture indexColours(std::span<const std::uint16_t> pixels, std::size_t width, std::size_t maxColours);

}  // namespace tarvos
