#pragma once
// Cartridge images that start with the built-in menu, and the screens the menu should show for
// them, drawn on the PC.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/handheld_graphics.h"
#include "core/game.h"
#include "picture/handheld_colour.h"
#include "support/test_support.h"

namespace tarvos::test {

// The menu program: the fresh build when the ARM toolchain made one, else the checked-in copy.
Bytes menuEngine();

// The four asset blocks as an image carries them (the built-in ones by default).
using AssetBlocks = std::array<Bytes, 4>;
AssetBlocks builtInBlocks();

// One game of a test image: its settings (title, flags, scale in percent, offset) and romSize
// bytes of data.
GameSettings menuGame(const std::string& title, std::uint32_t romSize = 64);
// `count` games with titles "GAME 0", "GAME 1", ...
std::vector<GameSettings> numberedGames(std::size_t count);

// The menu, the blocks each behind its size, the count and the records; then `tail` more bytes.
Bytes composeImage(const AssetBlocks& blocks, const std::vector<GameSettings>& games);

// A list or details screen: the background, the lines of text from the top in the image's
// font, and the cursor bar on line `cursor` (-1: none).
std::vector<Rgb> menuScreen(const AssetBlocks& blocks, const std::vector<std::string>& lines, int cursor);
// The screen for an image the menu cannot read: white text in the built-in font on dark blue.
std::vector<Rgb> errorScreen(const std::vector<std::string>& lines);

}  // namespace tarvos::test
