// An open folder renames the names in it through its own handle: a link at either name is
// moved or replaced as the link, never followed, and the folder's path swapped meanwhile
// never sends a rename elsewhere.
#include "files/folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "support/test_support.h"

namespace tarvos {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Folder> openFolder(const fs::path& path) {
  std::error_code error;
  std::unique_ptr<Folder> folder = Folder::open(path.string(), error);
  EXPECT_TRUE(folder) << path << ": " << error.message();
  return folder;
}

// What a name is: its text, "<link to NAME>" or "<missing>".
std::string whatIs(const fs::path& path) {
  if (fs::is_symlink(path)) return "<link to " + fs::read_symlink(path).filename().string() + ">";
  if (!fs::exists(path)) return "<missing>";
  return test::readTextFile(path.string());
}

struct RenameCase {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& outside)> make;
  bool replace;
  std::errc error;   // std::errc{} for success
  const char* from;  // what "a" is afterwards
  const char* to;    // what "b" is afterwards
};

void writeText(const fs::path& path, const char* text) { test::writeTextFile(path.string(), text); }

// Renames "a" to "b" in a folder the case fills; a file "x" outside is what links name.
void expectRename(const RenameCase& c) {
  SCOPED_TRACE(c.what);
  test::TempDir dir;
  test::TempDir outside;
  writeText(outside.path() / "x", "kept outside");
  c.make(dir.path(), outside.path());
  const auto folder = openFolder(dir.path());
  ASSERT_TRUE(folder);
  const std::error_code error = folder->rename("a", "b", c.replace);
  if (c.error == std::errc{}) {
    EXPECT_FALSE(error) << error.message();
  } else {
    EXPECT_EQ(error, c.error) << error.message();
  }
  EXPECT_EQ(whatIs(dir.path() / "a"), c.from);
  EXPECT_EQ(whatIs(dir.path() / "b"), c.to);
  EXPECT_EQ(test::readTextFile(outside.file("x")), "kept outside");
}

TEST(FolderRename, MovesAndReplacesFilesOnlyWithLeave) {
  const RenameCase cases[] = {
      {"a file over a file",
       [](const fs::path& f, const fs::path&) {
         writeText(f / "a", "new");
         writeText(f / "b", "old");
       },
       true, std::errc{}, "<missing>", "new"},
      {"a file onto a free name", [](const fs::path& f, const fs::path&) { writeText(f / "a", "new"); },
       false, std::errc{}, "<missing>", "new"},
      {"no replacing without leave",
       [](const fs::path& f, const fs::path&) {
         writeText(f / "a", "new");
         writeText(f / "b", "old");
       },
       false, std::errc::file_exists, "new", "old"},
      {"a missing name", [](const fs::path& f, const fs::path&) { writeText(f / "b", "old"); }, true,
       std::errc::no_such_file_or_directory, "<missing>", "old"},
  };
  for (const RenameCase& c : cases) expectRename(c);
}

TEST(FolderRename, MovesOrReplacesALinkAsTheLinkNeverWhatItNames) {
  test::TempDir probe;
  std::error_code cannot;
  fs::create_symlink(probe.path() / "x", probe.path() / "link", cannot);
  // Windows makes symbolic links only with a privilege or in developer mode; Wine not at all.
  if (cannot) GTEST_SKIP() << "no symbolic links here: " << cannot.message();
  const RenameCase cases[] = {
      {"a link moved as the link",
       [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "x", f / "a"); }, true, std::errc{},
       "<missing>", "<link to x>"},
      {"a link at the new name replaced, not followed",
       [](const fs::path& f, const fs::path& o) {
         writeText(f / "a", "new");
         fs::create_symlink(o / "x", f / "b");
       },
       true, std::errc{}, "<missing>", "new"},
  };
  for (const RenameCase& c : cases) expectRename(c);
}

// The folder's path given to another folder after it was opened: a rename happens in the folder
// opened or fails, never in the folder that has its path now. (Windows refuses to move a folder
// while it is held; Wine and POSIX systems move it.)
TEST(FolderRename, AFolderSwappedAfterItWasOpenedIsStillTheOneRenamedIn) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "out");
  test::writeTextFile((dir.path() / "out" / "a").string(), "new");
  const auto folder = openFolder(dir.path() / "out");
  ASSERT_TRUE(folder);

  std::error_code notMoved;
  fs::rename(dir.path() / "out", dir.path() / "moved", notMoved);
  if (notMoved) {
    EXPECT_FALSE(folder->rename("a", "b", true));
    EXPECT_EQ(test::readTextFile((dir.path() / "out" / "b").string()), "new");
    return;
  }
  fs::create_directory(dir.path() / "out");
  test::writeTextFile((dir.path() / "out" / "b").string(), "someone else's");
  const std::error_code error = folder->rename("a", "b", true);
  if (!error) {
    EXPECT_EQ(test::readTextFile((dir.path() / "moved" / "b").string()), "new");
  }
  EXPECT_EQ(test::namesIn(dir.path() / "out"), std::set<std::string>{"b"});
  EXPECT_EQ(test::readTextFile((dir.path() / "out" / "b").string()), "someone else's");
}

}  // namespace
}  // namespace tarvos
