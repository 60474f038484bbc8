/*
 * Converts between 8 and 5 bits a channel with integer arithmetic alone.
 */
#include "picture/handheld_colour.h"

namespace tarvos {
namespace {

// Adding 127 rounds to nearest: 103 gives (3193 + 127) / 255 = 13, where plain division gives 12.
unsigned toFiveBits(std::uint8_t channel) { return (channel * 31u + 127u) / 255u; }

// 16 becomes 128 + 4 = 132.
std::uint8_t toEightBits(unsigned channel) { return static_cast<std::uint8_t>(channel << 3 | channel >> 2); }

}  // namespace

std::uint16_t handheldColour(Rgb colour) {
  return static_cast<std::uint16_t>(toFiveBits(colour.red) | toFiveBits(colour.green) << 5 |
                                    toFiveBits(colour.blue) << 10);
}

Rgb pictureColour(std::uint16_t colour) {
  return Rgb{toEightBits(colour & 31u), toEightBits(colour >> 5 & 31u), toEightBits(colour >> 10 & 31u)};
}

}  // namespace tarvos
