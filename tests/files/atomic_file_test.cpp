// Replacing a file only once its new contents are complete.
#include "files/atomic_file.h"
#include "files/output_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "files/file.h"
#include "files/native_path.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvos {
namespace {

using test::namesIn;

TEST(AtomicFileWriter, CommitReplacesTheFileAndLeavesNothingElse) {
  test::TempDir dir;
  const std::string path = dir.file("out.dat");
  // The old text is longer on purpose. Writing "new" over its start without cutting the rest would
  // read back as "new contents that are longer than the new ones", which the comparison below
  // catches.
  test::writeTextFile(path, "old contents that are longer than the new ones");
  ASSERT_TRUE(writeFileAtomically(path, "new").ok());
  EXPECT_EQ(test::readTextFile(path), "new");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.dat"});

  // Here there is no old file to replace and not one byte to write, and the commit still has to
  // succeed.
  ASSERT_TRUE(writeFileAtomically(dir.file("fresh.dat"), "").ok());
  EXPECT_EQ(test::readTextFile(dir.file("fresh.dat")), "");
}

TEST(AtomicFileWriter, WritesThroughALinkToTheFileItNames) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links on Windows needs a privilege ordinary users lack";
#endif
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "kept");
  // The real file sits in a folder of its own, so a temporary file left beside the link and one
  // left beside the real file show up in different listings below.
  const std::string real = dir.file("kept") + "/real.dat";
  test::writeTextFile(real, "old");
  const std::string link = dir.file("link.dat");
  std::filesystem::create_symlink(real, link);

  ASSERT_TRUE(writeFileAtomically(link, "new").ok());
  // is_symlink looks at the link itself without following it. A rename onto the link's own path
  // would leave a regular file here and the old text in the real one.
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced by a file";
  EXPECT_EQ(test::readTextFile(real), "new");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"kept", "link.dat"}));
  EXPECT_EQ(namesIn(dir.path() / "kept"), std::set<std::string>{"real.dat"});
}

TEST(AtomicFileWriter, ReplacementKeepsThePermissionsOfTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps no mode bits; ReadOnlyTargetIsKeptAndNamed covers its attribute";
#endif
  test::TempDir dir;
  const std::string path = dir.file("out.dat");
  test::writeTextFile(path, "old");
  // This is mode 0640. A file newly made under the common umask 022 would have 0644, and a private
  // temporary file 0600, so neither passes for the old file's mode by accident.
  const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read;
  std::filesystem::permissions(path, mode);
  ASSERT_TRUE(writeFileAtomically(path, "new").ok());
  EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
}

TEST(AtomicFileWriter, WriterDroppedBeforeCommitLeavesTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.file("out.dat");
  test::writeTextFile(path, "old");
  {
    // The inner scope destroys the writer before the checks. An accepted write alone must not
    // reach the target; only a commit does that.
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open().ok());
    EXPECT_TRUE(writer.write("half of the new"));
  }
  EXPECT_EQ(test::readTextFile(path), "old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.dat"});
}

TEST(AtomicFileWriter, FailureNamesTheFileAndKeepsFailing) {
  test::TempDir dir;
  test::writeTextFile(dir.file("plain"), "a file, not a folder");
  // The parent of this path is a regular file, so no file can be made there and open has to fail.
  const std::string path = dir.file("plain") + "/out.dat";
  AtomicFileWriter writer(path);
  const Status opened = writer.open();
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find(path), std::string::npos) << opened.message();
  // The failure sticks: after a failed open, write returns false and commit returns an error, so a
  // caller that checks only the commit still learns of it.
  EXPECT_FALSE(writer.write("more"));
  EXPECT_FALSE(writer.commit().ok());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"plain"});
}

// Names in any script, and paths deeper than the classic Windows limit of 260 characters.
TEST(AtomicFileWriter, ReplacesFilesWithAnyNameAtAnyDepth) {
  test::TempDir dir;
  const std::string unicode = dir.file(
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac "
      "\u65e5\u672c\u8a9e.dat");
  // The folders alone add 120 + 1 + 120 + 1 + 60 = 302 characters to the temporary folder's path,
  // while each single name stays below the usual limit of 255.
  std::string deep = dir.file(std::string(120, 'd'));
  deep += "/" + std::string(120, 'e') + "/" + std::string(60, 'f');
  ASSERT_TRUE(std::filesystem::create_directories(fileSystemPath(deep)));
  deep += "/\u65e5\u672c.dat";
  ASSERT_GT(deep.size(), 300u);

  for (const std::string& path : {unicode, deep}) {
    test::writeTextFile(path, "old");
    ASSERT_TRUE(writeFileAtomically(path, "new").ok()) << path;
    const FileText read = readFileIfPresent(path);
    ASSERT_TRUE(read.status.ok()) << read.status.message();
    EXPECT_EQ(read.text, "new") << path;
  }
  EXPECT_EQ(
      namesIn(dir.path()),
      (std::set<std::string>{std::string(120, 'd'),
                             "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c\u8a9e.dat"}));
}

#ifdef _WIN32
// Holds a file open the way an emulator running it does: others may read and write, but not
// delete or rename it.
class HeldOpen {
public:
  // Leaving out FILE_SHARE_DELETE is what blocks deleting and renaming. OPEN_EXISTING makes a
  // missing file fail the open, which held() then reports.
  explicit HeldOpen(const std::string& path)
      : handle_(CreateFileW(windowsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() { release(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (held()) CloseHandle(handle_);
    // Resetting the handle lets the destructor run after an explicit release without closing it a
    // second time.
    handle_ = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle_;
};

TEST(AtomicFileWriter, TargetHeldOpenIsReportedAsInUseAndKept) {
  test::TempDir dir;
  const std::string path = dir.file("Tarvos.GBA");
  test::writeTextFile(path, "old image");
  HeldOpen emulator(path);
  // Without a real hold the write would simply succeed, so the test stops here if the open failed.
  ASSERT_TRUE(emulator.held());

  const Status status = writeFileAtomically(path, "new image");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  EXPECT_NE(status.message().find("in use"), std::string::npos) << status.message();
  emulator.release();
  EXPECT_EQ(test::readTextFile(path), "old image");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Tarvos.GBA"}) << "no temporary file left";
}

TEST(AtomicFileWriter, TargetLetGoOfWithinMomentsIsReplaced) {
  test::TempDir dir;
  const std::string path = dir.file("tarvos.dat");
  test::writeTextFile(path, "old");
  HeldOpen scanner(path);
  ASSERT_TRUE(scanner.held());
  // The hold ends about 60 ms after the thread starts, so a writer that meets it has to try again
  // instead of failing at the first refusal.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    scanner.release();
  });
  const Status status = writeFileAtomically(path, "new");
  // The join comes before the assertion because a failed ASSERT returns at once, and destroying a
  // thread that is still joinable ends the program.
  letGo.join();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(test::readTextFile(path), "new");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"tarvos.dat"});
}

#endif

// Names up to the file system's longest (255 bytes) are written and replaced, alone and in a set
// that keeps the old files while it renames: the writer's own names of a long target are short.
TEST(AtomicFileWriter, NamesUpToTheLongestAFileSystemTakesAreWritten) {
  test::TempDir dir;
  // A temporary name of the form ".<target>.tarvos-<16 digits>.tmp" adds 1 + 8 + 16 + 4 = 29
  // bytes. A 226-byte target gives exactly 255, and 227 gives 256, one too many.
  for (const std::size_t length :
       {std::size_t{200}, std::size_t{226}, std::size_t{227}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    // The final digit counts towards the length, and the two names differ only in that last byte,
    // so names shortened by cutting the end would be the same for both.
    const std::string first = dir.file(std::string(length - 1, 'a') + "1");
    const std::string second = dir.file(std::string(length - 1, 'a') + "2");
    // In the first round the set replaces one file, just written by the single writer, and creates
    // the other; in the second round both already exist.
    for (const char* contents : {"first", "second"}) {
      ASSERT_TRUE(writeFileAtomically(first, contents).ok());
      OutputSet set;
      const std::size_t one = set.addTarget(first);
      const std::size_t two = set.addTarget(second);
      ASSERT_TRUE(set.open().ok());
      set.write(one, std::string_view(contents));
      set.write(two, std::string_view(contents));
      const Status committed = set.commit();
      ASSERT_TRUE(committed.ok()) << committed.message();
      EXPECT_EQ(test::readTextFile(first), contents);
      EXPECT_EQ(test::readTextFile(second), contents);
    }
    EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "nothing beside the files";
    // Both files go so that the next length starts from an empty folder and the count of two holds
    // again.
    std::filesystem::remove(first);
    std::filesystem::remove(second);
  }
}

}  // namespace
}  // namespace tarvos
