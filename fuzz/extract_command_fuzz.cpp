// "tarvos-cli extract" on a crafted image. When the first byte is even, the image is the four
// built-in graphics blocks (engine size 0) followed by the rest of the input as the game count
// and records; when it is odd, the rest of the input is the whole image. What is taken apart
// has file names that are safe and unique without regard to case, ROM files that hold the data
// the image carries, and the command writes every file or, refusing the image, none.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "assets/builtin_assets.h"
#include "cli/commands.h"
#include "core/rom_file.h"
#include "fuzz_support.h"
#include "image/image_extraction.h"

namespace {

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> block) {
  const auto size = static_cast<std::uint32_t>(block.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), block.begin(), block.end());
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string directory = tarvos::fuzz::scratchDirectory();
  std::vector<std::uint8_t> image;
  if (data[0] % 2 == 0) {
    for (const auto& block : {tarvos::builtin::backgroundPicture(), tarvos::builtin::backgroundPalette(),
                              tarvos::builtin::fontGraphics(), tarvos::builtin::fontPalette()}) {
      append(image, block);
    }
  }
  image.insert(image.end(), data + 1, data + size);
  const std::filesystem::path imagePath = std::filesystem::path(directory) / "cart.GBA";
  const std::filesystem::path folder = std::filesystem::path(directory) / "out";
  std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                   static_cast<std::streamsize>(image.size()));
  std::filesystem::remove_all(folder);

  tarvos::ExtractedImage extracted;
  const bool accepted = tarvos::extractCartridgeImage(imagePath.string(), 0, extracted).ok();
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
      const std::size_t skip = game.fileBytes.size() > romSize ? tarvos::kCopierHeaderSize : 0;
      FUZZ_CHECK(game.fileBytes.size() >= skip && game.fileBytes.size() - skip <= romSize);
      FUZZ_CHECK(romSize - (game.fileBytes.size() - skip) < 4);
      const std::size_t start = game.game.offset + 64;
      FUZZ_CHECK(std::equal(game.fileBytes.begin() + static_cast<std::ptrdiff_t>(skip), game.fileBytes.end(),
                            image.begin() + static_cast<std::ptrdiff_t>(start)));
      FUZZ_CHECK(game.fileCrc == tarvos::crc32(game.fileBytes.data() + skip, game.fileBytes.size() - skip));
      FUZZ_CHECK(game.patched == (game.fileCrc != game.game.header.crc));
    }
  }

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
