// "tarvos-cli preview" on a crafted image (see craftedImage), so that titles of any bytes get
// drawn. The command draws a picture or refuses the image with a message; it never reports a
// usage error, and a refusal writes nothing.
#include <filesystem>
#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "crafted_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string directory = tarvos::fuzz::scratchDirectory();
  const std::vector<std::uint8_t> image = tarvos::fuzz::craftedImage(data, size);
  const std::filesystem::path imagePath = std::filesystem::path(directory) / "cart.GBA";
  const std::filesystem::path picturePath = std::filesystem::path(directory) / "cart.png";
  tarvos::fuzz::writeScratchFile(imagePath.string(), image);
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
