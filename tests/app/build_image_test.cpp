#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "config/settings_file.h"
#include "files/directory_lock.h"
#include "app/kept_files.h"
#include "app/image_build.h"
#include "cartridge/assets.h"
#include "cartridge/image_writer.h"
#include "cartridge/image_test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::entryFor;
using test::MemorySink;
using test::TempDir;

constexpr const char* kIniText = "[config]\r\nsavelist=1\r\n[romlist]\r\ncount=1\r\n0=/old/game.smc\r\n";
constexpr const char* kDatText = "12345678|Old Game|0|0|0|0|0|0\r\n";

// A working directory with two ROM files, an earlier image and the two text files.
class BuildTest : public ::testing::Test {
protected:
  void SetUp() override { prepare(); }

  // Lays the directory out anew (files a case removed or changed come back).
  void prepare() {
    test::writeFile(dir.file("one.smc"), test::patternBytes(65536, 1));
    test::writeFile(dir.file("two.smc"), test::patternBytes(512 + 32768, 2));
    one = entryFor(dir.path().string(), "one.smc", "One");
    two = entryFor(dir.path().string(), "two.smc", "Two");
    // An earlier image of no games: the built-in engine's size of bytes, four empty asset
    // blocks and a count of 0.
    test::writeFile(dir.file("Tarvos.GBA"), Bytes(assetTable()[0].builtIn.size() + 5 * 4, 0));
    test::writeTextFile(dir.file("tarvos.ini"), kIniText);
    test::writeTextFile(dir.file("tarvos.dat"), kDatText);
    options.workingDirectory = dir.path().string();
    options.kept = workingFolderFiles(dir.path().string());
  }

  // Every file of the directory with its contents.
  std::map<std::string, Bytes> snapshot() const {
    std::map<std::string, Bytes> files;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
      if (item.is_regular_file())
        files[item.path().filename().string()] = test::readFile(item.path().string());
      else
        files[item.path().filename().string() + "/"] = {};
    }
    return files;
  }

  std::vector<GameEntry*> rows() { return {one.get(), two.get()}; }

  TempDir dir;
  std::unique_ptr<GameEntry> one;
  std::unique_ptr<GameEntry> two;
  SettingsFile settings{dir.file("tarvos.ini")};
  BuildOptions options;
};

TEST_F(BuildTest, WritesTheImageAndThenRemembersTheListInItsOrder) {
  options.rememberIn = &settings;
  const std::vector<GameEntry*> list = {two.get(), one.get(), two.get()};
  const BuildResult result = buildCartridgeImage(dir.file("Tarvos.GBA"), list, options);
  ASSERT_TRUE(result.ok()) << result.message;

  MemorySink expected;
  ASSERT_TRUE(writeCartridgeImage(expected, list, dir.path().string(), {}).ok());
  const Bytes image = test::readFile(dir.file("Tarvos.GBA"));
  EXPECT_EQ(image, expected.bytes);
  EXPECT_EQ(result.imageSize, image.size());
  EXPECT_EQ(image.size(), 359216u + 3 * 64 + 2 * 32768 + 65536);

  const std::vector<RememberedGame> remembered = settings.readRomList();
  ASSERT_EQ(remembered.size(), 3u);
  const char* names[] = {"two.smc", "one.smc", "two.smc"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(remembered[i].directory, dir.path().string());
    EXPECT_EQ(remembered[i].fileName, names[i]);
  }
  // Nothing but the image and the list changed; no temporary file is left. Remembering the list
  // made the lock file every writer of tarvos.ini shares, and leaves it for the next.
  auto after = snapshot();
  EXPECT_EQ(after.count(DirectoryLock::kFileName), 1u);
  after.erase(DirectoryLock::kFileName);
  EXPECT_EQ(after.size(), 5u);
  EXPECT_EQ(after["tarvos.dat"], Bytes(kDatText, kDatText + std::strlen(kDatText)));
}

TEST_F(BuildTest, WithoutARememberFileTheSettingsFileIsLeftAlone) {
  const BuildResult result = buildCartridgeImage(dir.file("Tarvos.GBA"), rows(), options);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(test::readTextFile(dir.file("tarvos.ini")), kIniText);
  EXPECT_EQ(result.imageSize, std::filesystem::file_size(dir.file("Tarvos.GBA")));
}

TEST_F(BuildTest, RefusedBuildsChangeNothing) {
  options.rememberIn = &settings;
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> prepare;  // gives the output path
    BuildFailure failure;
    std::vector<std::string> messageHolds;
  };
  const Case cases[] = {
      {"missing ROM file",
       [](const TempDir& d) {
         std::filesystem::remove(d.file("two.smc"));
         return d.file("Tarvos.GBA");
       },
       BuildFailure::RomFile,
       {"two.smc", "cannot be opened", "No such file"}},
      {"ROM file that grew",
       [](const TempDir& d) {
         test::writeFile(d.file("one.smc"), Bytes(65540, 0));
         return d.file("Tarvos.GBA");
       },
       BuildFailure::RomFile,
       {"one.smc", "has changed", "now 65540", "was 65536"}},
      {"output directory missing",
       [](const TempDir& d) { return d.file("no such folder/Tarvos.GBA"); },
       BuildFailure::CannotOpenOutput,
       {"Can't write to", "no such folder"}},
      {"output is a file other than an image",
       [](const TempDir& d) {
         test::writeTextFile(d.file("notes.txt"), "notes");
         return d.file("notes.txt");
       },
       BuildFailure::NotReplaceable,
       {"Can't write to", "notes.txt", "it is not a cartridge image"}},
      {"output path is a directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.path() / "out.gba");
         return d.file("out.gba");
       },
       BuildFailure::CannotOpenOutput,
       {"Can't write to", "out.gba", "directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare();
    options.rememberIn = &settings;
    const std::string output = c.prepare(dir);
    const auto before = snapshot();
    const BuildResult result = buildCartridgeImage(output, rows(), options);
    EXPECT_EQ(result.failure, c.failure);
    for (const std::string& part : c.messageHolds) {
      EXPECT_NE(result.message.find(part), std::string::npos) << result.message;
    }
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(BuildTest, AListThatCannotBeRememberedComesAfterACompleteImage) {
  SettingsFile unreachable(dir.file("no such folder/tarvos.ini"));
  options.rememberIn = &unreachable;
  const BuildResult result = buildCartridgeImage(dir.file("Tarvos.GBA"), rows(), options);
  EXPECT_EQ(result.failure, BuildFailure::RememberList);
  EXPECT_NE(result.message.find("was written, but the list could not be remembered"), std::string::npos)
      << result.message;
  MemorySink expected;
  ASSERT_TRUE(writeCartridgeImage(expected, rows(), dir.path().string(), {}).ok());
  EXPECT_EQ(test::readFile(dir.file("Tarvos.GBA")), expected.bytes);
}

// Lowers the largest file this process may write, so that the file system refuses the image
// part-way as a full disk would; restored when the test ends.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// Windows and the browser have no limit of this kind for a process, so the tests that need one
// skip there.
class FileSizeLimit {
public:
  explicit FileSizeLimit(std::uint64_t) {}
  bool applied() const { return false; }
};
#else
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    applied_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool applied() const { return applied_; }

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool applied_ = false;
};
#endif

TEST_F(BuildTest, AWriteRefusedByTheFileSystemLeavesTheEarlierImage) {
  options.rememberIn = &settings;
  const auto before = snapshot();
  BuildResult result;
  {
    FileSizeLimit limit(400000);  // the assets fit, the games do not
    if (!limit.applied()) GTEST_SKIP() << "the file size limit cannot be lowered here";
    result = buildCartridgeImage(dir.file("Tarvos.GBA"), rows(), options);
  }
  EXPECT_EQ(result.failure, BuildFailure::Write);
  EXPECT_NE(result.message.find("Tarvos.GBA"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("File too large"), std::string::npos) << result.message;
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace tarvos
