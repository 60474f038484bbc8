// The lock of a working directory, and the removal of temporary files that killed writers left.
#include "files/directory_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_file.h"
#include "files/output_set.h"
#include "files/native_path.h"
#include "files/path.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::namesIn;

using namespace std::chrono_literals;

// Two locks of one directory exclude each other even within one process, as two programs'
// would: the lock belongs to the open file.
TEST(DirectoryLock, ASecondHolderWaitsThenNamesTheLockedFile) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no locks: every lock is granted at once";
#endif
  test::TempDir dir;
  DirectoryLock first(dir.file(""));
  ASSERT_TRUE(first.acquire().ok());

  DirectoryLock second(dir.file(""));
  const auto started = std::chrono::steady_clock::now();
  const Status refused = second.acquireFor(dir.file("tarvos.dat"), 150ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms) << "it waited before it gave up";
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Can't write to " + dir.file("tarvos.dat") + ": " +
                                   first.path() + " is locked: another Tarvos program is saving "
                                   "in that folder; try again once it has finished.");
  EXPECT_FALSE(second.held());
}

TEST(DirectoryLock, TheLockEndsWithItsHolderAndTheFileStays) {
  test::TempDir dir;
  {
    DirectoryLock first(dir.file(""));
    ASSERT_TRUE(first.acquire().ok());
  }
  DirectoryLock second(dir.file(""));
  EXPECT_TRUE(second.acquire(0ms).ok());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{DirectoryLock::kFileName})
      << "the lock file is never deleted, so that every waiter locks the same file";
}

TEST(DirectoryLock, AFolderThatCannotHoldTheLockFileIsNamed) {
  test::TempDir dir;
  test::writeTextFile(dir.file("plain"), "a file, not a folder");
  DirectoryLock lock(dir.file("plain"));
  const Status status = lock.acquireFor(joinPath(dir.file("plain"), "tarvos.dat"));
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(joinPath(dir.file("plain"), "tarvos.dat")), std::string::npos)
      << status.message();
}

// Only names of the writer's own pattern, "<target>.<16 lower-case hex digits>.tmp", of files
// no living writer holds, are removed.
TEST(LeftoverTemporaryFiles, OnlyOurOwnDeadTemporaryFilesGo) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no locks, which mark a living writer's temporary file; the page runs one writer at a time";
#endif
  test::TempDir dir;
  const std::string target = dir.file("Tarvos.GBA");
  test::writeTextFile(target, "the image");
  const char* leftovers[] = {"Tarvos.GBA.0123456789abcdef.tmp", "Tarvos.GBA.ffffffffffffffff.tmp"};
  const char* others[] = {
      "Tarvos.GBA.0123456789ABCDEF.tmp",   // upper case: not a name we make
      "Tarvos.GBA.0123456789abcde.tmp",    // fifteen digits
      "Tarvos.GBA.0123456789abcdefa.tmp",  // seventeen
      "Tarvos.GBA.0123456789abcdeg.tmp",   // not hexadecimal
      "Tarvos.GBA.0123456789abcdef.tmp.1", "Tarvos.GBA.tmp", "tarvos.dat.0123456789abcdef.tmp",
      "xTarvos.GBA.0123456789abcdef.tmp",  "notes.txt",
  };
  for (const char* name : leftovers) test::writeTextFile(dir.file(name), "half an image");
  for (const char* name : others) test::writeTextFile(dir.file(name), "someone's file");
  std::filesystem::create_directory(dir.path() / "Tarvos.GBA.aaaaaaaaaaaaaaaa.tmp");
  std::set<std::string> kept = namesIn(dir.path());
  for (const char* name : leftovers) kept.erase(name);

  // A writer at work right now keeps its temporary file.
  AtomicFileWriter living(target);
  ASSERT_TRUE(living.open().ok());
  ASSERT_TRUE(living.write("new image"));
  const std::set<std::string> withLiving = namesIn(dir.path());
  ASSERT_EQ(withLiving.size(), kept.size() + 2 + 1);

  EXPECT_EQ(removeLeftoverTemporaryFiles(target), 2u);
  std::set<std::string> expected = kept;
  for (const std::string& name : withLiving) {
    if (!kept.contains(name) && name.rfind("Tarvos.GBA.", 0) == 0 &&
        name != "Tarvos.GBA.0123456789abcdef.tmp" && name != "Tarvos.GBA.ffffffffffffffff.tmp") {
      expected.insert(name);  // the living writer's
    }
  }
  EXPECT_EQ(namesIn(dir.path()), expected);
  ASSERT_TRUE(living.commit().ok()) << "the living writer finishes as if nothing had happened";
  EXPECT_EQ(test::readTextFile(target), "new image");
  EXPECT_EQ(namesIn(dir.path()), kept);
}

// A command clears the leftovers of every writer of its working directory, whichever file they
// were for, and still only names of the writers' pattern of files no living writer holds.
TEST(LeftoverTemporaryFiles, AreClearedForEveryFileOfAFolder) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser has no file locks to tell a living writer by";
#endif
  test::TempDir dir;
  const char* leftovers[] = {"Tarvos.GBA.0123456789abcdef.tmp", "tarvos.dat.ffffffffffffffff.tmp",
                             "background.bin.00000000000000aa.old"};
  const char* others[] = {"notes.txt", ".0123456789abcdef.tmp", "x.0123456789ABCDEF.tmp",
                          "x.0123456789abcdef.bak", "tarvos.dat.bak"};
  for (const char* name : leftovers) test::writeTextFile(dir.file(name), "half");
  for (const char* name : others) test::writeTextFile(dir.file(name), "someone's file");
  AtomicFileWriter living(dir.file("font.bin"));
  ASSERT_TRUE(living.open().ok());
  const std::set<std::string> withLiving = namesIn(dir.path());

  EXPECT_EQ(removeLeftoverTemporaryFilesIn(dir.file("")), 3u);
  std::set<std::string> expected = withLiving;
  for (const char* name : leftovers) expected.erase(name);
  EXPECT_EQ(namesIn(dir.path()), expected) << "the living writer's file and the others stay";
}

// A writer's file stays its own through the whole commit, the rename included: a cleaner that
// runs at any moment in between (another build of the same output) never takes it away.
TEST(LeftoverTemporaryFiles, ACleanerRunningAlongsideNeverTakesAWritersFile) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the page runs on one thread, with no locks to mark a writer's file";
#endif
  test::TempDir dir;
  const std::string target = dir.file("Tarvos.GBA");
  std::atomic<bool> writing{true};
  std::thread cleaner([&] {
    while (writing) removeLeftoverTemporaryFiles(target);
  });
  std::vector<std::string> failures;
  for (int round = 0; round < 400 && failures.size() < 3; ++round) {
    const std::string contents = "image " + std::to_string(round);
    const Status written = writeFileAtomically(target, contents);
    if (!written.ok()) failures.push_back(written.message());
  }
  writing = false;
  cleaner.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Tarvos.GBA"});
}

TEST(LeftoverTemporaryFiles, AreLookedForBesideTheFileALinkNames) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  test::writeTextFile(dir.file("real/cart.gba"), "image");
  std::filesystem::create_symlink(dir.path() / "real/cart.gba", dir.path() / "cart.gba");
  test::writeTextFile(dir.file("real/cart.gba.00000000000000aa.tmp"), "half");
  test::writeTextFile(dir.file("cart.gba.00000000000000bb.tmp"), "not beside the real file");
  EXPECT_EQ(removeLeftoverTemporaryFiles(dir.file("cart.gba")), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "real/cart.gba.00000000000000aa.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "cart.gba.00000000000000bb.tmp"));
#endif
}

}  // namespace
}  // namespace tarvos
