#pragma once
// Colours as picture files hold them (8 bits a channel) and as the handheld shows them (15 bits:
// 5 each of red in the low bits, green and blue; the top bit clear).
#include <cstdint>

namespace tarvos {

// An 8-bit-per-channel colour, as picture files hold them.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The nearest 15-bit colour (each channel rounded to 5 bits).
std::uint16_t handheldColour(Rgb colour);
// The 15-bit colour as 8 bits a channel, the 5 bits repeated in the low 3 (31 becomes 255);
// handheldColour gives the same colour back. The top bit is ignored.
Rgb pictureColour(std::uint16_t colour);

}  // namespace tarvos
