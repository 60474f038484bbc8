// "tarvos-cli extract" on a crafted image (see craftedImage). What is taken apart (in memory, on
// every input) has file names that are safe and unique without regard to case and ROM files
// that hold the data the image carries; on a sample of inputs the command itself runs on real
// files and writes every file or, refusing the image, none.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "core/rom_file.h"
#include "crafted_image.h"
#include "fuzz_support.h"
#include "cartridge/image_extraction.h"

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static tarvos::fuzz::MemoryFile memory;
  const std::vector<std::uint8_t> image = tarvos::fuzz::craftedImage(data, size);

  tarvos::ExtractedImage extracted;
  const bool accepted =
      tarvos::extractCartridgeImage(memory.hold(image.data(), image.size()), 0, extracted).ok();
  if (accepted) {
    std::set<std::string> names;
    for (const tarvos::ExtractedGame& game : extracted.games) {
      const std::string& name = game.fileName;
      FUZZ_CHECK(name.size() > 4 && name.compare(name.size() - 4, 4, ".sfc") == 0);
      FUZZ_CHECK(std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr;
      }));
      FUZZ_CHECK(names.insert(lowerAscii(name)).second);
      // The file holds the data block, less zero padding, behind a blank copier header or none.
      const std::uint32_t romSize = game.game.header.romSize;
      std::vector<std::uint8_t> fileBytes;
      FUZZ_CHECK(tarvos::copyGameFile(extracted, game, [&](const std::uint8_t* bytes, std::size_t count) {
                   fileBytes.insert(fileBytes.end(), bytes, bytes + count);
                   return true;
                 }).ok());
      FUZZ_CHECK(fileBytes.size() == game.fileSize());
      const std::size_t skip = fileBytes.size() > romSize ? tarvos::kCopierHeaderSize : 0;
      FUZZ_CHECK(fileBytes.size() >= skip && fileBytes.size() - skip <= romSize);
      FUZZ_CHECK(romSize - (fileBytes.size() - skip) < 4);
      const std::size_t start = game.game.offset + 64;
      FUZZ_CHECK(std::equal(fileBytes.begin() + static_cast<std::ptrdiff_t>(skip), fileBytes.end(),
                            image.begin() + static_cast<std::ptrdiff_t>(start)));
      FUZZ_CHECK(game.fileCrc == tarvos::crc32(fileBytes.data() + skip, fileBytes.size() - skip));
      FUZZ_CHECK(game.patched == (game.fileCrc != game.game.header.crc));
    }
  }

  if (!tarvos::fuzz::sampledForFiles(data, size)) return 0;
  static const std::string directory = tarvos::fuzz::scratchDirectory();
  const std::filesystem::path imagePath = std::filesystem::path(directory) / "cart.GBA";
  const std::filesystem::path folder = std::filesystem::path(directory) / "out";
  tarvos::fuzz::writeScratchFile(imagePath.string(), image);
  std::filesystem::remove_all(folder);
  std::ostringstream out, err;
  const tarvos::cli::CommandContext context{out, err, directory, false};
  const std::vector<std::string> args = {"--engine-size", "0", "cart.GBA", "out"};
  const int status = tarvos::cli::runExtractCommand(args, context);
  FUZZ_CHECK(status == (accepted ? tarvos::cli::kExitSuccess : tarvos::cli::kExitFailure));
  if (accepted) {
    FUZZ_CHECK(std::filesystem::is_regular_file(folder / "tarvos.dat"));
    FUZZ_CHECK(std::filesystem::is_regular_file(folder / "tarvos.ini"));
  } else {
    FUZZ_CHECK(!std::filesystem::exists(folder));
  }
  return 0;
}
