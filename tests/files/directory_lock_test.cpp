// The lock of a working directory, and the removal of temporary files that killed writers left.
#include "files/directory_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "files/atomic_file.h"
#include "files/file_layer_timing.h"
#include "files/output_set.h"
#include "files/native_path.h"
#include "files/path.h"
#include "support/test_support.h"
#include "support/timing_guard.h"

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
  EXPECT_EQ(refused.message(), "Can't write to " + dir.file("tarvos.dat") + ": " + first.path() +
                                   " is locked: another Tarvos program is saving "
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

// The lock file is opened without following a link: a link or anything but a regular file of
// that name is refused, naming it, and nothing is made where a link points.
TEST(DirectoryLock, ALockFileThatIsNotARegularFileIsRefusedByName) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no links or pipes, and no locks to refuse";
#else
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path& lock, const std::filesystem::path& outside);
    const char* reason;
  };
  const Case cases[] = {
#ifndef _WIN32
      // Making a symbolic link needs a privilege on Windows, and Windows has no named pipes in
      // a folder: these two are POSIX's.
      {"a link to a file that does not exist yet",
       [](const auto& lock, const auto& outside) { std::filesystem::create_symlink(outside / "x", lock); },
       "it is a symbolic link"},
      {"a link to an existing file",
       [](const auto& lock, const auto& outside) {
         test::writeTextFile((outside / "x").string(), "someone's file");
         std::filesystem::create_symlink(outside / "x", lock);
       },
       "it is a symbolic link"},
      {"a pipe", [](const auto& lock, const auto&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "it is not a regular file"},
#endif
      {"a folder", [](const auto& lock, const auto&) { std::filesystem::create_directory(lock); },
       "it is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::TempDir outside;
    const std::filesystem::path lockPath = dir.path() / DirectoryLock::kFileName;
    c.make(lockPath, outside.path());
    const std::set<std::string> before = namesIn(outside.path());
    DirectoryLock lock(dir.file(""));
    const Status status = lock.acquireFor(dir.file("tarvos.dat"), 0ms);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(lock.path() + ": " + c.reason), std::string::npos) << status.message();
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(namesIn(outside.path()), before) << "nothing was made or changed where the link points";
  }
#endif
}

// The wait without an explicit limit is the file layer's, which tests shorten.
TEST(DirectoryLock, TheDefaultWaitIsTheFileLayersTiming) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no locks: every lock is granted at once";
#endif
  test::TempDir dir;
  DirectoryLock first(dir.file(""));
  ASSERT_TRUE(first.acquire().ok());
  std::chrono::steady_clock::duration waited{};
  {
    const test::TimingGuard timing;
    fileLayerTiming().lockWait = 100ms;
    DirectoryLock second(dir.file(""));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.acquire().ok());
    waited = std::chrono::steady_clock::now() - started;
  }
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 5s) << "not the 10 s a user waits";
}

// Only names with the writers' mark (".<target>.tarvos-<16 lower-case hex digits>.tmp" or
// ".old") of a claim file no living writer holds are removed; a user's look-alike stays, even
// one of exactly a writer's form.
TEST(LeftoverTemporaryFiles, OnlyOurOwnDeadTemporaryFilesGo) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no locks, which mark a living writer's temporary file; the "
                  "page runs one writer at a time";
#endif
  test::TempDir dir;
  const std::string target = dir.file("Tarvos.GBA");
  test::writeTextFile(target, "the image");
  const char* leftovers[] = {".Tarvos.GBA.tarvos-0123456789abcdef.tmp",
                             ".Tarvos.GBA.tarvos-ffffffffffffffff.tmp",
                             ".Tarvos.GBA.tarvos-00000000000000aa.old"};
  const char* others[] = {
      ".Tarvos.GBA.tarvos-0123456789ABCDEF.tmp",   // upper case: not a name we make
      ".Tarvos.GBA.tarvos-0123456789abcde.tmp",    // fifteen digits
      ".Tarvos.GBA.tarvos-0123456789abcdefa.tmp",  // seventeen
      ".Tarvos.GBA.tarvos-0123456789abcdeg.tmp",   // not hexadecimal
      "Tarvos.GBA.tarvos-0123456789abcdef.tmp",    // no leading dot
      ".Tarvos.GBA.0123456789abcdef.tmp",          // no mark
      ".Tarvos.GBA.tarvos-0123456789abcdef.tmp.1",
      // The names writers used to make, which users' files may have too.
      "Tarvos.GBA.0123456789abcdef.tmp",
      "notes.txt.0123456789abcdef.old",
      "letter.doc.fedcba9876543210.tmp",
      "cart.gba.00000000deadbeef.tmp",
      "notes.txt",
  };
  // The claim files their writers left when killed: without one, a name is no writer's.
  const char* claims[] = {".tarvos-0123456789abcdef.claim", ".tarvos-ffffffffffffffff.claim",
                          ".tarvos-00000000000000aa.claim"};
  for (const char* name : leftovers) test::writeTextFile(dir.file(name), "half an image");
  for (const char* name : claims) test::writeTextFile(dir.file(name), "");
  for (const char* name : others) test::writeTextFile(dir.file(name), "someone's file");
  // A user's file named exactly as a writer's, of digits no claim file has.
  test::writeTextFile(dir.file(".photo.png.tarvos-1111111111111111.tmp"), "someone's file");
  std::filesystem::create_directory(dir.path() / ".Tarvos.GBA.tarvos-aaaaaaaaaaaaaaaa.tmp");
  std::set<std::string> kept = namesIn(dir.path());
  for (const char* name : leftovers) kept.erase(name);
  for (const char* name : claims) kept.erase(name);

  // A writer at work right now keeps its temporary file (and its claim).
  AtomicFileWriter living(target);
  ASSERT_TRUE(living.open().ok());
  ASSERT_TRUE(living.write("new image"));
  const std::set<std::string> withLiving = namesIn(dir.path());
  // Beside the others: the living writer's temporary file (and on POSIX its claim); the dead
  // writers' files went when it opened.
  for (const std::string& name : withLiving) {
    if (kept.contains(name)) continue;
    EXPECT_TRUE(name.rfind(".Tarvos.GBA.tarvos-", 0) == 0 || name.rfind(".tarvos-", 0) == 0) << name;
    EXPECT_EQ(name.find("0123456789abcdef"), std::string::npos) << name;
  }
  test::writeTextFile(dir.file(leftovers[0]), "half an image");
  test::writeTextFile(dir.file(claims[0]), "");
  EXPECT_EQ(removeLeftoverTemporaryFiles(target), 1u);
  EXPECT_EQ(namesIn(dir.path()), withLiving);
  ASSERT_TRUE(living.commit().ok()) << "the living writer finishes as if nothing had happened";
  EXPECT_EQ(test::readTextFile(target), "new image");
}

// A command clears the leftovers of every writer of its working folder, whichever file they
// were for: a temporary file goes, a kept old file goes when its file is there and is put back
// under its name when it is not (the writer was killed between its two renames).
TEST(LeftoverTemporaryFiles, AreClearedForEveryFileOfAFolderAndAnOrphanOldFileIsPutBack) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser has no file locks to tell a living writer by";
#endif
  struct Case {
    const char* what;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    std::size_t cleaned;
  };
  const std::vector<Case> cases = {
      {"a temporary file",
       {{".Tarvos.GBA.tarvos-0123456789abcdef.tmp", "half"},
        {".tarvos-0123456789abcdef.claim", ""},
        {"Tarvos.GBA", "old"}},
       {{"Tarvos.GBA", "old"}},
       1},
      {"an old file whose file is there",
       {{".tarvos.dat.tarvos-ffffffffffffffff.old", "old"},
        {".tarvos-ffffffffffffffff.claim", ""},
        {"tarvos.dat", "new"}},
       {{"tarvos.dat", "new"}},
       1},
      {"an old file whose file is missing",
       {{".tarvos.dat.tarvos-ffffffffffffffff.old", "old"}, {".tarvos-ffffffffffffffff.claim", ""}},
       {{"tarvos.dat", "old"}},
       1},
      {"both of a writer killed between its renames",
       {{".tarvos.dat.tarvos-00000000000000aa.old", "old"},
        {".tarvos.dat.tarvos-00000000000000aa.tmp", "new"},
        {".tarvos-00000000000000aa.claim", ""}},
       {{"tarvos.dat", "old"}},
       2},
      {"a kept backup of a writer killed once its new file was in place",
       {{".tarvos.bin.tarvos-00000000000000ab.bak", "old"},
        {".tarvos-00000000000000ab.claim", ""},
        {"tarvos.bin", "new"},
        {"tarvos.bin.bak", "older"}},
       {{"tarvos.bin", "new"}, {"tarvos.bin.bak", "older"}, {"tarvos.bin.1.bak", "old"}},
       1},
      {"a writer's names of a long target",
       {{".tarvos-00000000000000ac-0000000000000000.tmp", "half"}, {".tarvos-00000000000000ac.claim", ""}},
       {},
       1},
      {"a user's file named as a writer's, with no claim file",
       {{".photo.png.tarvos-0123456789abcdef.tmp", "mine"},
        {".tarvos.bin.tarvos-0123456789abcdef.old", "mine"}},
       {{".photo.png.tarvos-0123456789abcdef.tmp", "mine"},
        {".tarvos.bin.tarvos-0123456789abcdef.old", "mine"}},
       0},
      {"look-alikes of users",
       {{"notes.txt.0123456789abcdef.old", "mine"},
        {"letter.doc.fedcba9876543210.tmp", "mine"},
        {"cart.gba.00000000deadbeef.tmp", "mine"},
        {".0123456789abcdef.tmp", "mine"},
        {"x.tarvos-0123456789abcdef.tmp", "mine"}},
       {{"notes.txt.0123456789abcdef.old", "mine"},
        {"letter.doc.fedcba9876543210.tmp", "mine"},
        {"cart.gba.00000000deadbeef.tmp", "mine"},
        {".0123456789abcdef.tmp", "mine"},
        {"x.tarvos-0123456789abcdef.tmp", "mine"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    for (const auto& [name, text] : c.before) test::writeTextFile(dir.file(name), text);
    EXPECT_EQ(removeLeftoverTemporaryFilesIn(dir.file("")), c.cleaned);
    std::map<std::string, std::string> after;
    for (const std::string& name : namesIn(dir.path())) after[name] = test::readTextFile(dir.file(name));
    EXPECT_EQ(after, c.after);
  }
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
  test::writeTextFile(dir.file("real/.cart.gba.tarvos-00000000000000aa.tmp"), "half");
  test::writeTextFile(dir.file("real/.tarvos-00000000000000aa.claim"), "");
  test::writeTextFile(dir.file(".cart.gba.tarvos-00000000000000bb.tmp"), "not beside the real file");
  EXPECT_EQ(removeLeftoverTemporaryFiles(dir.file("cart.gba")), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "real/.cart.gba.tarvos-00000000000000aa.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".cart.gba.tarvos-00000000000000bb.tmp"));
#endif
}

// A backup name that is a second name of its own file (a kill of an earlier version between
// making the backup name and replacing the file) goes; a backup that is a copy stays.
TEST(LeftoverTemporaryFiles, ABackupNameThatIsTheFileItselfGoes) {
  test::TempDir dir;
  test::writeTextFile(dir.file("tarvos.dat"), "the games");
  test::writeTextFile(dir.file("tarvos.dat.bak"), "an older copy");
  std::error_code error;
  std::filesystem::create_hard_link(dir.path() / "tarvos.dat", dir.path() / "tarvos.dat.1.bak", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  EXPECT_EQ(removeLeftoverTemporaryFilesIn(dir.file("")), 1u);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"tarvos.dat", "tarvos.dat.bak"}));
  EXPECT_EQ(test::readTextFile(dir.file("tarvos.dat")), "the games");
}

}  // namespace
}  // namespace tarvos
