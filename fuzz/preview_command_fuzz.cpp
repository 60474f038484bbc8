// "tarvos-cli preview" on a crafted image (see craftedImage), so that titles of any bytes get
// drawn. In memory, on every input: the image is read, its asset blocks taken and its graphics
// decoded as the command does before it draws. On a sample of inputs the command itself runs
// on real files: it draws a picture exactly when that work succeeds, else refuses the image
// with a message; it never reports a usage error, and a refusal writes nothing.
#include <array>
#include <filesystem>
#include <sstream>
#include <vector>

#include "cartridge/handheld_graphics.h"
#include "cartridge/image_reader.h"
#include "cli/commands.h"
#include "crafted_image.h"
#include "fuzz_support.h"

namespace {

// The largest asset block the command decodes.
constexpr std::uint32_t kMaxAssetBlock = 1024 * 1024;

// Whether the command can draw the image at path: it reads, its blocks are of a size the
// command takes, and they decode.
bool drawable(const std::string& path) {
  tarvos::ImageContents image;
  if (!tarvos::readCartridgeImage(path, 0, image, {}, tarvos::DataCrcs::Skipped)) return false;
  for (std::uint32_t blockSize : image.assetSizes) {
    if (blockSize > kMaxAssetBlock) return false;
  }
  std::array<std::vector<std::uint8_t>, 4> blocks;
  if (!tarvos::readAssetBlocks(path, image, blocks)) return false;
  tarvos::GraphicsAssets graphics;
  return tarvos::decodeGraphicsAssets({blocks[0], blocks[1], blocks[2], blocks[3]}, graphics).ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static tarvos::fuzz::MemoryFile memory;
  const std::vector<std::uint8_t> image = tarvos::fuzz::craftedImage(data, size);
  const bool canDraw = drawable(memory.hold(image.data(), image.size()));
  if (!tarvos::fuzz::sampledForFiles(data, size)) return 0;

  static const std::string directory = tarvos::fuzz::scratchDirectory();
  const std::filesystem::path imagePath = std::filesystem::path(directory) / "cart.GBA";
  const std::filesystem::path picturePath = std::filesystem::path(directory) / "cart.png";
  tarvos::fuzz::writeScratchFile(imagePath.string(), image);
  std::filesystem::remove(picturePath);

  std::ostringstream out, err;
  const tarvos::cli::CommandContext context{out, err, directory, false};
  const std::vector<std::string> args = {"--engine-size", "0", "cart.GBA", "-o", "cart.png"};
  const int status = tarvos::cli::runPreviewCommand(args, context);
  FUZZ_CHECK(status == (canDraw ? tarvos::cli::kExitSuccess : tarvos::cli::kExitFailure));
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
