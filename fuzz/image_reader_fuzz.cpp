// The image reader behind "tarvos-cli list", on any file: whatever it accepts has sizes that
// add up to the file's length, and CRCs that match the bytes of each game.
#include <vector>

#include "core/rom_file.h"
#include "fuzz_support.h"
#include "cartridge/image_reader.h"
#include "cartridge/image_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static tarvos::fuzz::MemoryFile file;
  // The first byte picks the engine image's size, in steps of 4.
  const std::uint64_t engineSize = std::uint64_t{data[0]} * 4;
  const std::uint8_t* image = data + 1;
  const std::size_t imageSize = size - 1;
  tarvos::ImageContents contents;
  std::vector<tarvos::ImageGame> games;
  const auto keep = [&](std::uint32_t index, const tarvos::ImageGame& game) {
    FUZZ_CHECK(index == games.size());
    games.push_back(game);
    return tarvos::Status::success();
  };
  const std::string& path = file.hold(image, imageSize);
  const bool accepted = tarvos::readCartridgeImage(path, engineSize, contents, keep).ok();
  // The layout check alone agrees with the full read.
  tarvos::ImageContents checked;
  FUZZ_CHECK(tarvos::checkCartridgeImage(path, engineSize, checked).ok() == accepted);
  if (!accepted) return 0;

  FUZZ_CHECK(contents.fileSize == imageSize);
  FUZZ_CHECK(games.size() == contents.count);
  FUZZ_CHECK(std::uint64_t{contents.count} * 64 <= imageSize);
  std::uint64_t position = engineSize;
  for (std::size_t i = 0; i < contents.assetSizes.size(); ++i) {
    FUZZ_CHECK(contents.assetOffsets[i] == position + 4);
    position += 4 + std::uint64_t{contents.assetSizes[i]};
  }
  position += 4;  // the game count
  for (const tarvos::ImageGame& game : games) {
    FUZZ_CHECK(game.offset == position);
    const std::uint64_t dataStart = position + tarvos::kRomHeaderSize;
    const std::uint32_t length = game.header.romSize;
    FUZZ_CHECK(dataStart + length <= imageSize);
    FUZZ_CHECK(game.dataCrc == tarvos::crc32(image + dataStart, length));
    position = dataStart + length;
  }
  FUZZ_CHECK(position == imageSize);
  return 0;
}
