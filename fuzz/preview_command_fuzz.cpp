// "tarvos-cli preview" on a crafted image. When the first byte is even, the image is the
// built-in engine-less start (the four built-in graphics blocks, engine size 0) followed by the
// rest of the input as the game count and records, so titles of any bytes get drawn; when it is
// odd, the rest of the input is the whole image. The command draws a picture or refuses the
// image with a message; it never reports a usage error, and a refusal writes nothing.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "assets/builtin_assets.h"
#include "cli/commands.h"
#include "fuzz_support.h"

namespace {

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> block) {
  const auto size = static_cast<std::uint32_t>(block.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), block.begin(), block.end());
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
  const std::filesystem::path picturePath = std::filesystem::path(directory) / "cart.png";
  std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                   static_cast<std::streamsize>(image.size()));
  std::filesystem::remove(picturePath);

  std::ostringstream out, err;
  const tarvos::cli::CommandContext context{out, err, directory, false};
  const std::vector<std::string> args = {"--engine-size", "0", "cart.GBA", "-o", "cart.png"};
  const int status = tarvos::cli::runPreviewCommand(args, context);
  FUZZ_CHECK(status == tarvos::cli::kExitSuccess || status == tarvos::cli::kExitFailure);
  if (status == tarvos::cli::kExitSuccess) {
    FUZZ_CHECK(err.str().empty());
    FUZZ_CHECK(out.str().rfind("Wrote ", 0) == 0);
    FUZZ_CHECK(std::filesystem::file_size(picturePath) > 8);
  } else {
    FUZZ_CHECK(!err.str().empty());
    FUZZ_CHECK(out.str().empty());
    FUZZ_CHECK(!std::filesystem::exists(picturePath));
  }
  return 0;
}
