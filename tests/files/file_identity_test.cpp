// Telling whether two paths name one file, however each is spelt.
#include "files/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/path.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

// Compares one file against a table of paths, some reaching it by another spelling or link, others
// naming a different or missing file. Equal bytes must not count as identity, nor must equal path
// text when no file is there.
TEST(FileIdentity, EverySpellingOfOneFileIsTheSameFile) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no hard links";
#endif
  test::TempDir dir;
  const std::string game = dir.file("game.smc");
  test::writeTextFile(game, "rom");
  test::writeTextFile(dir.file("other.smc"), "rom");  // same bytes, another file
  // POSIX systems look up each folder in a path, so "sub/.." resolves only if "sub" exists.
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_hard_link(game, dir.path() / "hard.smc");

  struct Case {
    const char* what;
    std::string path;
    bool same;
  };
  std::vector<Case> cases = {
      {"dot folder", joinPath(joinPath(dir.file(""), "."), "game.smc"), true},
      {"up and back", joinPath(joinPath(dir.file("sub"), ".."), "game.smc"), true},
      {"hard link", dir.file("hard.smc"), true},
      {"same contents", dir.file("other.smc"), false},
      {"missing file", dir.file("missing.smc"), false},
  };
#ifdef _WIN32
  // Windows ignores letter case in names by default; elsewhere this row could name a missing file.
  cases.push_back({"other case of letters", dir.file("GAME.SMC"), true});
#else
  std::filesystem::create_symlink(game, dir.path() / "link.smc");
  cases.push_back({"symbolic link", dir.file("link.smc"), true});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(isSameFile(game, c.path), c.same) << c.what << ": " << c.path;
  }
  // A missing file yields no identity, so even a path compared with itself is false.
  EXPECT_FALSE(fileIdentity(dir.file("missing.smc")));
  EXPECT_FALSE(isSameFile(dir.file("missing.smc"), dir.file("missing.smc")))
      << "a file that is not there is no file the output could replace";
}

}  // namespace
}  // namespace tarvos
