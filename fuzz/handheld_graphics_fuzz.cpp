// The decoding of an image's four graphics blocks, as the preview does it. The first byte picks
// which blocks are the built-in ones (bit i for block i), so that decodable blocks stand beside
// crafted ones; the rest of the input is cut into the other blocks, each but the last preceded by
// its length in two bytes. What decodes has the sizes the handheld expects, and its colours and
// font come back unchanged through the conversions the asset commands use.
#include <array>
#include <span>

#include "assets/builtin_assets.h"
#include "fuzz_support.h"
#include "cartridge/handheld_graphics.h"
#include "picture/handheld_colour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t builtIn = data[0];
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::array<std::span<const std::uint8_t>, 4> builtins = {
      tarvos::builtin::backgroundPicture(), tarvos::builtin::backgroundPalette(),
      tarvos::builtin::fontGraphics(), tarvos::builtin::fontPalette()};
  std::array<std::span<const std::uint8_t>, 4> blocks;
  int lastCrafted = -1;
  for (int i = 0; i < 4; ++i) {
    if (!(builtIn >> i & 1)) lastCrafted = i;
  }
  for (int i = 0; i < 4; ++i) {
    if (builtIn >> i & 1) {
      blocks[i] = builtins[i];
    } else if (i == lastCrafted) {
      blocks[i] = rest;
    } else {
      if (rest.size() < 2) return 0;
      const std::size_t length = std::min<std::size_t>(rest[0] | std::size_t{rest[1]} << 8, rest.size() - 2);
      blocks[i] = rest.subspan(2, length);
      rest = rest.subspan(2 + length);
    }
  }

  tarvos::GraphicsAssets assets;
  if (!tarvos::decodeGraphicsAssets(blocks, assets).ok()) return 0;
  FUZZ_CHECK(assets.picture.size() == tarvos::kScreenWidth * tarvos::kScreenHeight);
  FUZZ_CHECK(assets.backgroundPalette.size() == tarvos::kBackgroundColours);
  FUZZ_CHECK(assets.fontGraphics.size() == tarvos::kFontGraphicsSize);
  FUZZ_CHECK(assets.fontPalette.size() == tarvos::kFontColours);
  for (const auto* palette : {&assets.backgroundPalette, &assets.fontPalette}) {
    for (const std::uint16_t colour : *palette) {
      FUZZ_CHECK(tarvos::handheldColour(tarvos::pictureColour(colour)) == (colour & 0x7FFF));
    }
    FUZZ_CHECK(tarvos::paletteFromBytes(tarvos::paletteBytes(*palette)) == *palette);
  }
  const std::vector<std::uint8_t> sheet = tarvos::fontSheetFromGraphics(assets.fontGraphics);
  FUZZ_CHECK(sheet.size() == tarvos::kFontSheetWidth * tarvos::kFontSheetHeight);
  FUZZ_CHECK(tarvos::fontGraphicsFromSheet(sheet) == assets.fontGraphics);
  return 0;
}
