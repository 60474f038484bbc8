// The real SNES ROMs: all of them built into one image, read back and compared with inspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

// Builds a folder of ROMs into one image, then checks that inspect, list and the files' own bytes
// agree about each game. One index into the sorted file list picks the file, the inspect item and
// the listed game. The build comes first, since it makes the image that list reads and the record
// that inspect finds.
class RealRoms : public CliTest {};

TEST_F(RealRoms, BuildListAndInspectAgree) {
  const std::filesystem::path directory = realRomsDirectory();
  if (directory.empty()) GTEST_SKIP() << "no real ROMs here";
  std::vector<std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    if (item.path().extension() == ".sfc") files.push_back(item.path().string());
  }
  // Directory iteration has no set order; sorting gives the image the same one on each run.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 12u);

  std::vector<std::string> args = {"build"};
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun built = run(args);
  ASSERT_EQ(built.exitStatus, 0) << built.err;

  std::vector<std::string> inspectArgs = {"inspect", "--json"};
  inspectArgs.insert(inspectArgs.end(), files.begin(), files.end());
  const nlohmann::json inspected = runJson(inspectArgs);
  const nlohmann::json listed = runJson({"list", "--json", "Tarvos.GBA"});
  // The sizes are asserted, not just expected, because the loop below indexes both arrays by file.
  ASSERT_EQ(inspected.size(), 12u);
  ASSERT_EQ(listed["count"], 12);
  ASSERT_EQ(listed["games"].size(), 12u);

  std::uint64_t offset = kFirstRecordOffset;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const nlohmann::json& game = listed["games"][i];
    const nlohmann::json& rom = inspected[i];
    const Bytes file = readFile(files[i]);
    const std::size_t skip = rom["headerSkip"].get<std::size_t>();
    EXPECT_EQ(rom["crc"], hex8(crcOf(file, skip)));
    EXPECT_EQ(game["crc"], rom["crc"]);
    EXPECT_EQ(game["dataCrc"], game["crc"]);
    EXPECT_EQ(game["romSize"], rom["romSize"]);
    EXPECT_EQ(game["flags"], rom["detectedFlags"]);
    // The game was stored by the build, so inspect now knows it.
    EXPECT_EQ(rom["known"], true);
    std::string upper = rom["title"].get<std::string>();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    EXPECT_EQ(game["title"], upper);
    EXPECT_EQ(game["offset"], offset);
    // A record is a 64-byte header and then the data, so a romSize of 32768 puts the next record
    // 32832 bytes further on.
    offset += 64 + game["romSize"].get<std::uint64_t>();
  }
  // Now offset is the end of the last record, so nothing may follow it in the image.
  EXPECT_EQ(std::filesystem::file_size(work.path() / "Tarvos.GBA"), offset);
}

}  // namespace
}  // namespace tarvos::test
