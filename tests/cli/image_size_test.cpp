// Every command that reads a cartridge image refuses a file larger than a cartridge holds by its
// size, before walking its records, and takes one of exactly that size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "core/cartridge_size.h"

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;

// A 16-byte engine image, four empty asset blocks and one game whose data fills the file to
// `length` bytes: a valid image but for its size. The data is a hole of the file (sparse).
constexpr std::uint64_t kHeadSize = 16 + 4 * 4 + 4 + 64;

void makeImageOfLength(const std::filesystem::path& path, std::uint64_t length) {
  Bytes head(kHeadSize, 0);
  head[32] = 1;  // the game count
  const std::uint64_t romSize = length - kHeadSize;
  for (int k = 0; k < 4; ++k) head[36 + 32 + k] = static_cast<std::uint8_t>(romSize >> (8 * k));
  writeFile(path.string(), head);
  std::filesystem::resize_file(path, length);
}

class ImageSize : public CliTest {
protected:
  // The command lines that read the image at path, each of them.
  static std::vector<std::vector<std::string>> readers(const std::string& path) {
    return {{"list", "--engine-size", "16", path},
            {"list", "--json", "--engine-size", "16", path},
            {"import", "--engine-size", "16", path},
            {"preview", "--engine-size", "16", path, "-o", "preview.png"},
            {"extract", "--engine-size", "16", path, "out"},
            {"extract", "--json", "--engine-size", "16", path, "out"}};
  }
};

TEST_F(ImageSize, EveryReaderRefusesAnImageLargerThanACartridge) {
  // Just over, and past what 32 bits count (a walk of its records would take minutes).
  for (const std::uint64_t length : {kCartridgeCapacity + 4, (std::uint64_t{1} << 32) + 64}) {
    const std::string image = roms.file("huge.GBA");
    makeImageOfLength(image, length);
    writeTextFile(work.file("tarvos.dat"), "0000ABCD|KEEP|0|0|0|0|64|0\r\n");
    const auto before = snapshotDirectory(work.path());
    for (const auto& args : readers(image)) {
      SCOPED_TRACE(args.front() + " " + args[1] + ", " + std::to_string(length) + " bytes");
      const ToolRun result = run(args);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_THAT(result.err, HasSubstr(image + " is not a cartridge image Tarvos builds: it takes " +
                                        std::to_string(length) + " bytes, more than a cartridge holds (" +
                                        std::to_string(kCartridgeCapacity) + ")."));
      EXPECT_EQ(snapshotDirectory(work.path()), before);
    }
    std::filesystem::remove(image);
  }
}

TEST_F(ImageSize, AnImageOfExactlyACartridgeIsRead) {
  const std::string image = roms.file("full.GBA");
  makeImageOfLength(image, kCartridgeCapacity);
  const ToolRun listed = run({"list", "--json", "--engine-size", "16", image});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  const nlohmann::json json = nlohmann::json::parse(listed.out);
  ASSERT_EQ(json["games"].size(), 1u);
  EXPECT_EQ(json["games"][0]["romSize"], kCartridgeCapacity - kHeadSize);
}

// A file given as a ROM is looked at for an image's layout, so that an image is not added as one
// large game; one larger than a cartridge is no image, and is refused by its size unwalked.
TEST_F(ImageSize, ABuildRefusesAFileLargerThanACartridgeByItsSize) {
  writeFile(work.file("tarvos.bin"), Bytes(16, 0xEE));
  const std::string rom = roms.file("huge.sfc");
  makeImageOfLength(rom, kCartridgeCapacity + 4);
  const ToolRun result = run({"build", "--no-remember", rom});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr("32MB size limit exceeded."));
  EXPECT_FALSE(std::filesystem::exists(work.path() / "Tarvos.GBA"));
}

}  // namespace
}  // namespace tarvos::test
