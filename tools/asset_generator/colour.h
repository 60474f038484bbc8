#pragma once
// Handheld colours: 15 bits, 5 each of red (low bits), green and blue, top bit clear, stored as
// two bytes little-endian.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvos::assetgen {

struct Colour {
  int red;    // 0 to 31
  int green;  // 0 to 31
  int blue;   // 0 to 31
};

// Stores the colour as entry `index` of a palette already sized for it.
inline void setColour(std::vector<std::uint8_t>& palette, std::size_t index, Colour colour) {
  const unsigned value = static_cast<unsigned>(colour.red & 31) |
                         static_cast<unsigned>(colour.green & 31) << 5 |
                         static_cast<unsigned>(colour.blue & 31) << 10;
  palette.at(2 * index) = static_cast<std::uint8_t>(value);
  palette.at(2 * index + 1) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace tarvos::assetgen
