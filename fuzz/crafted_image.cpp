/*
 * Builds image bytes from a fuzz input and writes bytes to a file. An even first byte puts four
 * built-in blocks before the remaining input, so that it follows well-formed data; an odd one
 * leaves that input alone.
 */
#include "crafted_image.h"

#include <fstream>
#include <span>

#include "assets/builtin_assets.h"

namespace tarvos::fuzz {
namespace {

void appendBlock(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> block) {
  const auto size = static_cast<std::uint32_t>(block.size());
  // The length goes first, low byte first: 0x1234 becomes 34 12 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

std::vector<std::uint8_t> craftedImage(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image;
  if (size < 1) return image;
  if (data[0] % 2 == 0) {
    for (const auto& block : {builtin::backgroundPicture(), builtin::backgroundPalette(),
                              builtin::fontGraphics(), builtin::fontPalette()}) {
      appendBlock(image, block);
    }
  }
  image.insert(image.end(), data + 1, data + size);
  return image;
}

void writeScratchFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes when this statement ends, before the caller can open the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarvos::fuzz
