#pragma once
// PNG files written through libpng: pictures of colours, and pictures drawn in a palette, which
// keep their palette order, so that a picture exported and read back gets the same palette
// order, even where two entries hold the same colour.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/handheld_colour.h"

namespace tarvos {

// A PNG file of the colours, rows from the top. Empty when the colours are not width x height
// pixels (neither 0), hold 2 GiB or more, or the file cannot be made.
std::vector<std::uint8_t> encodeRgbPng(std::size_t width, std::size_t height, std::span<const Rgb> pixels);

// A PNG file of 8-bit palette indices with the given palette (1 to 256 entries). Empty when the
// indices are not width x height pixels, the palette does not hold 1 to 256 entries, or the
// file cannot be made. Indices beyond the palette are the caller's fault and are not checked.
std::vector<std::uint8_t> encodePalettePng(std::size_t width, std::size_t height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const Rgb> palette);

}  // namespace tarvos
