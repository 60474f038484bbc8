// Replacing a file only once its new contents are complete.
#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_support.h"

namespace tarvos {
namespace {

// Gives the bare names of the entries directly in dir, without descending into subfolders. A set
// makes the comparison independent of the order of iteration, and comparing it whole exposes a
// leftover temporary file whatever its name.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir)) names.insert(item.path().filename().string());
  return names;
}

TEST(AtomicFileWriter, CommitReplacesTheFileAndLeavesNothingElse) {
  test::TempDir dir;
  const std::string path = dir.file("out.dat");
  // Longer than "new", so that overwriting in place without truncating would leave a tail and fail
  // the comparison below.
  test::writeTextFile(path, "old contents that are longer than the new ones");
  ASSERT_TRUE(writeFileAtomically(path, "new").ok());
  EXPECT_EQ(test::readTextFile(path), "new");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.dat"});

  // Here the target does not exist yet and the contents are empty; neither may count as a failure.
  ASSERT_TRUE(writeFileAtomically(dir.file("fresh.dat"), "").ok());
  EXPECT_EQ(test::readTextFile(dir.file("fresh.dat")), "");
}

TEST(AtomicFileWriter, WritesThroughALinkToTheFileItNames) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "kept");
  // The real file lies in another folder than the link, so the two listings below catch leftovers
  // on either side.
  const std::string real = dir.file("kept") + "/real.dat";
  test::writeTextFile(real, "old");
  const std::string link = dir.file("link.dat");
  std::filesystem::create_symlink(real, link);

  ASSERT_TRUE(writeFileAtomically(link, "new").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced by a file";
  EXPECT_EQ(test::readTextFile(real), "new");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"kept", "link.dat"}));
  EXPECT_EQ(namesIn(dir.path() / "kept"), std::set<std::string>{"real.dat"});
}

TEST(AtomicFileWriter, ReplacementKeepsThePermissionsOfTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.file("out.dat");
  test::writeTextFile(path, "old");
  // 0640 differs from both the usual 0644 of a new file and the 0600 of a private temporary one,
  // so a mode that was not carried over shows up.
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
    // The inner block ends the writer's life without a commit, so its destructor has run before
    // the checks.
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
  // A path below a regular file cannot be opened by any user, whereas a test based on permissions
  // would pass for root.
  const std::string path = dir.file("plain") + "/out.dat";
  AtomicFileWriter writer(path);
  const Status opened = writer.open();
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find(path), std::string::npos) << opened.message();
  // After a failed open, the later calls must report failure too, so a caller checking only commit
  // still learns of it.
  EXPECT_FALSE(writer.write("more"));
  EXPECT_FALSE(writer.commit().ok());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"plain"});
}

}  // namespace
}  // namespace tarvos
