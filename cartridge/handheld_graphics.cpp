/*
 * Converts the graphics assets between the handheld's byte formats and plain arrays of colours and
 * palette indices. The palette and font functions come in pairs that undo each other, and both
 * font directions find their pixels through one shared address calculation. Decoding takes the
 * four blocks in order, expands the three compressed ones, checks each size and stops at the first
 * failure.
 */
#include "cartridge/handheld_graphics.h"

#include <string>

#include "cartridge/image_reader.h"
#include "cartridge/lz77.h"

namespace tarvos {
namespace {

constexpr std::size_t kTileBytes = 32;

// Where pixel (x, y) of a glyph lies in the font graphics: the byte and whether it is the high
// nibble.
std::size_t glyphByte(std::size_t code, std::size_t x, std::size_t y) {
  return code * 2 * kTileBytes + y * (kGlyphWidth / 2) + x / 2;
}

}  // namespace

std::vector<std::uint16_t> paletteFromBytes(std::span<const std::uint8_t> bytes) {
  // An odd last byte is dropped. The bytes 1F 7C give the colour 0x7C1F.
  std::vector<std::uint16_t> colours(bytes.size() / 2);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return colours;
}

std::vector<std::uint8_t> paletteBytes(std::span<const std::uint16_t> colours) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * colours.size());
  for (std::uint16_t colour : colours) {
    bytes.push_back(static_cast<std::uint8_t>(colour));
    bytes.push_back(static_cast<std::uint8_t>(colour >> 8));
  }
  return bytes;
}

// Both tiles of a character lie one after the other, so its 16 rows are consecutive.
std::vector<std::uint8_t> fontSheetFromGraphics(std::span<const std::uint8_t> graphics) {
  std::vector<std::uint8_t> sheet(kFontSheetWidth * kFontSheetHeight);
  for (std::size_t code = 0; code < 256; ++code) {
    // Code 65 is in column 1 of row 4, so its cell starts at x 8, y 64.
    const std::size_t left = code % 16 * kGlyphWidth;
    const std::size_t top = code / 16 * kGlyphHeight;
    for (std::size_t y = 0; y < kGlyphHeight; ++y) {
      for (std::size_t x = 0; x < kGlyphWidth; ++x) {
        const std::uint8_t byte = graphics[glyphByte(code, x, y)];
        sheet[(top + y) * kFontSheetWidth + left + x] =
            static_cast<std::uint8_t>(x % 2 == 0 ? byte & 0x0F : byte >> 4);
      }
    }
  }
  return sheet;
}

std::vector<std::uint8_t> fontGraphicsFromSheet(std::span<const std::uint8_t> sheet) {
  // Must start as zeros, because each byte is built by OR-ing in two pixels.
  std::vector<std::uint8_t> graphics(kFontGraphicsSize, 0);
  for (std::size_t code = 0; code < 256; ++code) {
    const std::size_t left = code % 16 * kGlyphWidth;
    const std::size_t top = code / 16 * kGlyphHeight;
    for (std::size_t y = 0; y < kGlyphHeight; ++y) {
      for (std::size_t x = 0; x < kGlyphWidth; ++x) {
        // The mask keeps an index of 16 or more from spilling into the neighbouring pixel's
        // nibble.
        const unsigned index = sheet[(top + y) * kFontSheetWidth + left + x] & 0x0Fu;
        std::uint8_t& byte = graphics[glyphByte(code, x, y)];
        byte = static_cast<std::uint8_t>(byte | (x % 2 == 0 ? index : index << 4));
      }
    }
  }
  return graphics;
}

std::vector<std::uint8_t> padToWord(std::vector<std::uint8_t> stream) {
  // Rounds the size up: 5 becomes 8, while 8 stays 8.
  stream.resize((stream.size() + 3) & ~std::size_t{3}, 0);
  return stream;
}

Status decodeGraphicsAssets(const std::array<std::span<const std::uint8_t>, 4>& blocks,
                            GraphicsAssets& assets) {
  // Clears old results first. After a failure, assets keeps the parts decoded before it and the
  // rest stay empty.
  assets = GraphicsAssets{};
  const auto decode = [&](std::size_t block, std::size_t size, std::vector<std::uint8_t>& bytes) {
    const std::string name = kAssetNames[block];
    const Lz77Decoded decoded = decompressLz77(blocks[block]);
    if (!decoded.ok()) return Status::failure("The " + name + " cannot be decoded: " + decoded.error + ".");
    if (decoded.bytes.size() != size) {
      return Status::failure("The " + name + " cannot be decoded: it holds " +
                             std::to_string(decoded.bytes.size()) + " bytes, not " + std::to_string(size) +
                             ".");
    }
    bytes = decoded.bytes;
    return Status::success();
  };
  Status status = decode(0, kScreenWidth * kScreenHeight, assets.picture);
  if (!status) return status;
  // Decoded into a temporary, since the 512 bytes still have to be joined into 256 colours.
  std::vector<std::uint8_t> palette;
  status = decode(1, 2 * kBackgroundColours, palette);
  if (!status) return status;
  assets.backgroundPalette = paletteFromBytes(palette);
  status = decode(2, kFontGraphicsSize, assets.fontGraphics);
  if (!status) return status;
  // This block is stored uncompressed, so its own length is checked in place of a decoded one.
  if (blocks[3].size() != 2 * kFontColours) {
    return Status::failure(std::string("The ") + kAssetNames[3] + " cannot be decoded: it holds " +
                           std::to_string(blocks[3].size()) + " bytes, not " +
                           std::to_string(2 * kFontColours) + ".");
  }
  assets.fontPalette = paletteFromBytes(blocks[3]);
  return Status::success();
}

}  // namespace tarvos
