/*
 * Builds test cartridges byte by byte and draws, without the emulator, the screens expected from
 * them. An image is the menu program, then the asset blocks each behind its size, then the game
 * count and the records. The expected screens decode the same asset blocks the image carries, so a
 * test passes one set of blocks to both `composeImage` and `menuScreen`.
 */
#include "menu_images.h"

#include <stdexcept>

#include "assets/builtin_assets.h"
#include "cartridge/image_writer.h"

namespace tarvos::test {
namespace {

Bytes toBytes(std::span<const std::uint8_t> span) { return Bytes(span.begin(), span.end()); }

// Writes the lowest byte first, so 0x00004000 becomes 00 40 00 00, as the ARM processor reads its
// words.
void putWord(Bytes& bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// Throws when a block does not decode, so deliberately damaged blocks can go into `composeImage`
// but not into `menuScreen`.
GraphicsAssets decoded(const AssetBlocks& blocks) {
  GraphicsAssets graphics;
  const Status status = decodeGraphicsAssets({blocks[0], blocks[1], blocks[2], blocks[3]}, graphics);
  if (!status) throw std::runtime_error(status.message());
  return graphics;
}

// Draws the lines over `ground` in the font: colour 0 leaves the ground; on the cursor's line
// the bar is font colour 1 and the characters show the ground.
std::vector<Rgb> drawLines(const std::vector<Rgb>& ground, const std::vector<std::uint8_t>& sheet,
                           const std::vector<std::uint16_t>& fontPalette,
                           const std::vector<std::string>& lines, int cursor) {
  std::vector<Rgb> screen = ground;
  // The screen holds ten lines of 16 rows, 160 in all; further lines are dropped.
  for (std::size_t line = 0; line < lines.size() && line < 10; ++line) {
    const bool bar = static_cast<int>(line) == cursor;
    for (std::size_t y = 0; y < 16; ++y) {
      for (std::size_t x = 0; x < 240; ++x) {
        const std::size_t at = (line * 16 + y) * 240 + x;
        const std::size_t column = x / 8;
        std::uint8_t index = 0;
        if (column < lines[line].size()) {
          // Made unsigned first, as a plain char may be negative for codes above 127 and would
          // index before the sheet.
          const auto code = static_cast<std::uint8_t>(lines[line][column]);
          // The sheet is 128 pixels wide: 16 characters in a row, each 8 x 16. 'A' is 65, so it
          // lies in character row 4, column 1, and its first pixel is at row 64, column 8.
          index = sheet[(code / 16 * 16 + y) * 128 + code % 16 * 8 + x % 8];
        }
        if (bar) {
          // Restores from `ground`, so on the bar the letters are cut out and the background shows
          // through them.
          screen[at] = index == 0 ? pictureColour(fontPalette[1]) : ground[at];
        } else if (index != 0) {
          screen[at] = pictureColour(fontPalette[index]);
        }
      }
    }
  }
  return screen;
}

}  // namespace

Bytes menuEngine() { return readFile(TARVOS_MENU_ENGINE); }

AssetBlocks builtInBlocks() {
  return {toBytes(builtin::backgroundPicture()), toBytes(builtin::backgroundPalette()),
          toBytes(builtin::fontGraphics()), toBytes(builtin::fontPalette())};
}

GameSettings menuGame(const std::string& title, std::uint32_t romSize) {
  GameSettings game;
  setTitle(game, title);
  game.romSize = romSize;
  return game;
}

std::vector<GameSettings> numberedGames(std::size_t count) {
  std::vector<GameSettings> games;
  // Sizes cycle through 32, 36, 40, 44 and 48 bytes, so neighbouring records differ in length.
  for (std::size_t i = 0; i < count; ++i)
    games.push_back(menuGame("GAME " + std::to_string(i), static_cast<std::uint32_t>(32 + 4 * (i % 5))));
  return games;
}

Bytes composeImage(const AssetBlocks& blocks, const std::vector<GameSettings>& games) {
  Bytes image = menuEngine();
  for (const Bytes& block : blocks) {
    putWord(image, static_cast<std::uint32_t>(block.size()));
    image.insert(image.end(), block.begin(), block.end());
  }
  putWord(image, static_cast<std::uint32_t>(games.size()));
  for (std::size_t i = 0; i < games.size(); ++i) {
    const auto header = makeRomHeader(games[i]);
    image.insert(image.end(), header.begin(), header.end());
    // The starting value moves on by 31 with each game, so the data of neighbouring games differs.
    for (std::uint32_t k = 0; k < games[i].romSize; ++k)
      image.push_back(static_cast<std::uint8_t>(i * 31 + k));
  }
  return image;
}

std::vector<Rgb> menuScreen(const AssetBlocks& blocks, const std::vector<std::string>& lines, int cursor) {
  const GraphicsAssets graphics = decoded(blocks);
  std::vector<Rgb> ground;
  for (std::uint8_t index : graphics.picture)
    ground.push_back(pictureColour(graphics.backgroundPalette[index]));
  return drawLines(ground, fontSheetFromGraphics(graphics.fontGraphics), graphics.fontPalette, lines, cursor);
}

std::vector<Rgb> errorScreen(const std::vector<std::string>& lines) {
  const GraphicsAssets graphics = decoded(builtInBlocks());
  // All 16 entries are white, so whichever non-zero font colour a glyph uses, it shows white.
  // Cursor -1 below matches no line and draws no bar.
  std::vector<std::uint16_t> white(16, 0x7FFF);
  const std::vector<Rgb> ground(240 * 160, pictureColour(0x5000));
  return drawLines(ground, fontSheetFromGraphics(graphics.fontGraphics), white, lines, -1);
}

}  // namespace tarvos::test
