// The output set against what happens beside it: a target or its folder swapped for a link
// while sets are written, a writer killed at any moment where hard links fail, a file another
// program holds, and sets of more files than a process may hold open.
#include "files/output_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/backup_name.h"
#include "files/file_layer_timing.h"
#include "support/name_swapping.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#define TARVOS_POSIX_TESTS 1
#endif

namespace tarvos {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::TimingGuard;
#ifdef TARVOS_RENAME_EXCHANGE
using test::Swapper;
#endif
using namespace std::chrono_literals;

[[maybe_unused]] ProtectedFiles keptFilesOf(const fs::path& folder) {
  ProtectedFiles kept;
  kept.directory = folder.string();
  kept.files = {{"tarvos.dat", "the settings database "},
                {"tarvos.ini", "the settings file "},
                {"tarvos.bin", "the asset file "}};
  kept.families.push_back({[](std::string_view name) { return isBackupName(name, "tarvos.dat"); },
                           "the copy of the settings database ", nullptr});
  return kept;
}

[[maybe_unused]] Status writeOne(const ProtectedFiles& kept, const std::string& target,
                                 std::string_view contents) {
  OutputSet set(kept);
  set.addTarget(target);
  if (Status opened = set.open(); !opened) return opened;
  set.write(0, contents);
  return set.commit();
}

// A target, or the folder it lies in, swapped for a link to a protected file (or its folder)
// between the check and the write never sends the write there: the check and the write go
// through the same folder handle, and a rename replaces a name without following it.
TEST(OutputSetRaces, ATargetOrItsFolderSwappedForALinkNeverRedirectsTheWrite) {
#ifndef TARVOS_POSIX_TESTS
  GTEST_SKIP() << "renameat2's exchange is Linux's";
#else
  TimingGuard timing;
  fileLayerTiming().syncs = false;
  struct Case {
    const char* what;
    bool swapFolder;
  };
  for (const Case c : {Case{"the target swapped with a link to the copy of the database", false},
                       Case{"the target's folder swapped with a link to the working folder", true}}) {
    SCOPED_TRACE(c.what);
    test::TempDir work;
    test::TempDir outside;
    test::writeTextFile(work.file("tarvos.dat.bak"), "the only copy");
    test::writeTextFile(work.file("tarvos.bin"), "the user's engine");
    fs::create_directory(outside.path() / "out");
    fs::path target;
    std::unique_ptr<Swapper> swapper;
    if (c.swapFolder) {
      target = outside.path() / "out" / "tarvos.bin";
      fs::create_directory_symlink(work.path(), outside.path() / "decoy");
      swapper = std::make_unique<Swapper>(outside.path() / "out", outside.path() / "decoy");
    } else {
      target = outside.path() / "out" / "cart.gba";
      fs::create_symlink(work.path() / "tarvos.dat.bak", outside.path() / "out" / "decoy");
      swapper = std::make_unique<Swapper>(target, outside.path() / "out" / "decoy");
    }
    int written = 0;
    int refused = 0;
    for (int run = 0; run < 1000; ++run) {
      const Status status =
          writeOne(keptFilesOf(work.path()), target.string(), "image " + std::to_string(run));
      status ? ++written : ++refused;
    }
    swapper.reset();
    EXPECT_EQ(test::readTextFile(work.file("tarvos.dat.bak")), "the only copy");
    EXPECT_EQ(test::readTextFile(work.file("tarvos.bin")), "the user's engine");
    EXPECT_FALSE(fs::is_symlink(work.path() / "tarvos.dat.bak"));
    EXPECT_EQ(namesIn(work.path()), (std::set<std::string>{"tarvos.bin", "tarvos.dat.bak"}));
    EXPECT_GT(written, 0) << "the sets were written while the swapping went on (" << refused << " refused)";
  }
#endif
}

// Where the replaced file cannot get a second name (FAT; here hard links are turned off), it is
// renamed away before the new one takes its name. A writer killed at any moment leaves each
// file whole under its name, old or new, or a kept old file that the next set puts back.
TEST(OutputSetKills, AKillAtAnyMomentLosesNothingWhereHardLinksFail) {
#ifndef TARVOS_POSIX_TESTS
  GTEST_SKIP() << "fork and kill are POSIX's";
#else
  TimingGuard timing;
  fileLayerTiming().hardLinks = false;
  fileLayerTiming().syncs = false;  // a kill loses nothing a sync would have kept
  std::mt19937 random(20261217);
  test::TempDir work;
  test::writeTextFile(work.file("tarvos.dat"), "database 0");
  test::writeTextFile(work.file("tarvos.ini"), "settings 0");
  fs::permissions(work.path() / "tarvos.dat", fs::perms::owner_read | fs::perms::group_read);
  const auto setOf = [&](int generation) {
    auto set = std::make_unique<OutputSet>(keptFilesOf(work.path()));
    set->addTarget(work.file("tarvos.dat"), OutputSet::Rules{}.keptFile("tarvos.dat"));
    set->addTarget(work.file("tarvos.ini"), OutputSet::Rules{}.keptFile("tarvos.ini"));
    set->addTarget(work.file("cart.gba"));
    const std::vector<std::string> contents = {"database " + std::to_string(generation),
                                               "settings " + std::to_string(generation),
                                               "image " + std::to_string(generation)};
    Status status = set->open();
    for (std::size_t i = 0; status && i < contents.size(); ++i) set->write(i, contents[i]);
    if (status) status = set->commit();
    return status;
  };
  const auto whole = [](const std::string& text, const char* kind) {
    return text.rfind(std::string(kind) + " ", 0) == 0 && text.size() > std::string(kind).size() + 1;
  };
  int killedMidway = 0;
  for (int run = 1; run <= 150; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int generation = run * 1000;; ++generation) (void)setOf(generation);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::set<std::string> left = namesIn(work.path());
    if (!left.contains("tarvos.dat") || !left.contains("tarvos.ini")) ++killedMidway;

    // The next set puts back what the kill left and writes in turn.
    const Status next = setOf(run);
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(test::readTextFile(work.file("tarvos.dat")), "database " + std::to_string(run));
    EXPECT_TRUE(whole(test::readTextFile(work.file("tarvos.ini")), "settings"));
    EXPECT_EQ(namesIn(work.path()), (std::set<std::string>{"cart.gba", "tarvos.dat", "tarvos.ini"}));
  }
  // A kill between the two renames of a file left it missing in some runs; the next set put
  // it back each time (or the run would have failed above).
  RecordProperty("killed between renames", killedMidway);
#endif
}

// A file another program holds locked does not hold the writer up (Linux's locks are
// advisory); on Windows a file held open without sharing is waited for, for the file layer's
// limit, then nothing is written and the message names the file.
TEST(OutputSetHeldFiles, AFileAnotherProgramHoldsIsWaitedForAtMostTheLimit) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no other programs";
#else
  TimingGuard timing;
  fileLayerTiming().heldFileWait = 300ms;
  test::TempDir dir;
  const std::string target = dir.file("cart.gba");
  test::writeTextFile(target, "the old image");
#ifdef _WIN32
  const HANDLE held =
      CreateFileW(fs::path(target).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
#endif
  const auto started = std::chrono::steady_clock::now();
  const Status status = writeOne({}, target, "the new image");
  const auto waited = std::chrono::steady_clock::now() - started;
#ifdef _WIN32
  CloseHandle(held);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(target), std::string::npos) << status.message();
  EXPECT_GE(waited, 300ms);
  EXPECT_EQ(test::readTextFile(target), "the old image");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"cart.gba"});
#else
  ::close(held);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(test::readTextFile(target), "the new image");
#endif
#endif
}

// A set holds a handle per folder, not per file: 20,000 targets are written under a limit of
// 1024 open files.
TEST(OutputSetBounds, ASetOfTwentyThousandFilesWorksUnderALimitOf1024OpenFiles) {
#ifndef TARVOS_POSIX_TESTS
  GTEST_SKIP() << "the limit of open files is set with setrlimit, which is POSIX's";
#else
  TimingGuard timing;
  fileLayerTiming().syncs = false;
  test::TempDir dir;
  constexpr int kTargets = 20000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    OutputSet set;
    for (int i = 0; i < kTargets; ++i) set.addTarget(dir.file("game " + std::to_string(i) + ".sfc"));
    Status status = set.open();
    for (int i = 0; status && i < kTargets; ++i)
      set.write(static_cast<std::size_t>(i), "game " + std::to_string(i));
    if (status) status = set.commit();
    if (!status) std::fprintf(stderr, "%s\n", status.message().c_str());
    ::_exit(status ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(namesIn(dir.path()).size(), static_cast<std::size_t>(kTargets));
  EXPECT_EQ(test::readTextFile(dir.file("game 19999.sfc")), "game 19999");
#endif
}

}  // namespace
}  // namespace tarvos
