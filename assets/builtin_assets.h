#pragma once
// The five built-in payloads, compiled in from the files of this folder at build time.
#include <cstdint>
#include <span>

namespace tarvos::builtin {

std::span<const std::uint8_t> engineImage();        // tarvos.bin, 332888 bytes
std::span<const std::uint8_t> backgroundPicture();  // background.bin, 23204 bytes
std::span<const std::uint8_t> backgroundPalette();  // background.pal, 440 bytes
std::span<const std::uint8_t> fontGraphics();       // font.bin, 2632 bytes
std::span<const std::uint8_t> fontPalette();        // font.pal, 32 bytes

}  // namespace tarvos::builtin
