// The commands against a name swapped under them, killed in the middle, or run twice at once: while build,
// preview and extract run, a thread swaps their target (or extract's folder) with a link to a file they must
// never write (a kept file of the working folder, or the command's own input) by renameat2's exchange. No
// write may reach that file: its bytes stay the same through every run. The commands run
// in-process, with the file layer's syncs off, so that a thousand runs take seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "files/file_layer_timing.h"
#include "support/name_swapping.h"
#include "support/test_support.h"

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvos::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRunsPerCommand = 1000;
// Many swaps in each run, without taking a whole core from the command.
constexpr std::chrono::microseconds kSwapPause{200};

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

CommandRun runCommand(const fs::path& working, const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const cli::CommandContext context{out, err, working.string(), false};
  CommandRun run;
  run.status = cli::runCli(args, context);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A LoROM game of 32 KiB: the smallest ROM a build takes.
Bytes tinyRom(std::uint32_t seed) {
  Bytes data(32768);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  data.at(0x7FD5) = 0x20;  // map mode: LoROM
  data.at(0x7FD8) = 0;     // no SRAM
  data.at(0x7FFD) = 0x80;  // reset vector in ROM
  return data;
}

// A working folder with a small engine of the user's, a database copy that is the only one,
// and a game; the built-in graphics assets. Beside it, outside, an image built from that game.
class CommandRaces : public ::testing::Test {
protected:
  void SetUp() override {
    fileLayerTiming().syncs = false;
    writeTextFile(work_.file("tarvos.bin"), "the user's own engine, 32 bytes");
    writeTextFile(work_.file("tarvos.dat.bak"), "the only copy of an old database\n");
    writeFile(outside_.file("game.sfc"), tinyRom(7));
    // The image the reading commands take: built once, in a folder of its own.
    TempDir maker;
    writeTextFile(maker.file("tarvos.bin"), "the user's own engine, 32 bytes");
    const CommandRun built = runCommand(
        maker.path(), {"build", "--no-remember", "-o", outside_.file("cart.gba"), outside_.file("game.sfc")});
    ASSERT_EQ(built.status, 0) << built.err;
    // A first build makes the working folder's database; the races then change nothing else there.
    const CommandRun first = runCommand(
        work_.path(), {"build", "--no-remember", "-o", work_.file("first.gba"), outside_.file("game.sfc")});
    ASSERT_EQ(first.status, 0) << first.err;
    fs::remove(work_.path() / "first.gba");
  }

  // Every file of the working folder with its bytes, but the output a command writes there
  // (and the link swapped with it).
  std::vector<std::pair<std::string, Bytes>> keptFiles(const std::set<std::string>& outputs) const {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : namesIn(work_.path())) {
      if (outputs.count(name)) continue;
      const fs::path path = work_.path() / name;
      files.emplace_back(
          name, fs::is_symlink(path) || !fs::is_regular_file(path) ? Bytes{} : readFile(path.string()));
    }
    return files;
  }

  TimingGuard timing_;
  TempDir work_;
  TempDir outside_;
};

#ifdef TARVOS_RENAME_EXCHANGE
// A file's bytes in one read: the check after every run must cost little beside the run.
std::string contentsOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

struct SwappedTarget {
  const char* what;
  std::vector<std::string> args;  // the command; {out} is the target, {in} the image, {rom} the game
  const char* target;             // the output's name in the working folder
  const char* linkTo;             // what the link swapped with it names: a file of the working
                                  // folder or, starting with '/', one outside
  int runs;
};

std::vector<std::string> argumentsOf(const SwappedTarget& c, const std::string& out, const std::string& image,
                                     const std::string& rom) {
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg == "{out}" ? out : arg == "{in}" ? image : arg == "{rom}" ? rom : arg);
  }
  return args;
}

// The target swapped for a link to a file that must stay: the command writes its own file or
// refuses, and the file behind the link keeps its bytes.
TEST_F(CommandRaces, ATargetSwappedWithALinkNeverSendsAWriteThroughIt) {
  const SwappedTarget cases[] = {
      {"build onto the database copy",
       {"build", "--no-remember", "-o", "{out}", "{rom}"},
       "out.gba",
       "tarvos.dat.bak",
       kRunsPerCommand / 2},
      {"build onto the engine",
       {"build", "--no-remember", "-o", "{out}", "{rom}"},
       "out.gba",
       "tarvos.bin",
       kRunsPerCommand / 4},
      {"build onto its ROM",
       {"build", "--no-remember", "-o", "{out}", "{rom}"},
       "out.gba",
       "/game.sfc",
       kRunsPerCommand / 4},
      {"preview onto the database copy",
       {"preview", "{in}", "-o", "{out}"},
       "out.png",
       "tarvos.dat.bak",
       kRunsPerCommand / 2},
      {"preview onto the image it draws",
       {"preview", "{in}", "-o", "{out}"},
       "out.png",
       "/cart.gba",
       kRunsPerCommand / 2},
  };
  for (const SwappedTarget& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = work_.path() / c.target;
    const fs::path link = work_.path() / "decoy";
    const std::string linkTo = c.linkTo;
    const fs::path linked = linkTo[0] == '/' ? outside_.path() / linkTo.substr(1) : work_.path() / linkTo;
    fs::create_symlink(linked, link);
    const auto before = keptFiles({c.target, "decoy"});
    const std::string linkedBefore = contentsOf(linked);
    const std::vector<std::string> args =
        argumentsOf(c, target.string(), outside_.file("cart.gba"), outside_.file("game.sfc"));
    int written = 0;
    {
      const Swapper swapper(target, link, kSwapPause);
      for (int run = 0; run < c.runs; ++run) {
        const CommandRun result = runCommand(work_.path(), args);
        if (result.status == 0) ++written;
        ASSERT_EQ(contentsOf(linked), linkedBefore) << "run " << run << ": " << result.err;
      }
    }
    EXPECT_EQ(keptFiles({c.target, "decoy"}), before);
    EXPECT_GT(written, 0) << "the command wrote its file while the swapping went on";
    fs::remove(target);
    fs::remove(link);
  }
}

// extract's folder swapped with a link to the working folder: the files go into the folder
// that was checked or the command refuses; the working folder's files keep their bytes.
TEST_F(CommandRaces, AnExtractFolderSwappedWithALinkToTheWorkingFolderNeverWritesThere) {
  const fs::path folder = outside_.path() / "out";
  const fs::path link = outside_.path() / "decoy";
  fs::create_directory(folder);
  fs::create_directory_symlink(work_.path(), link);
  // The real folder, whatever its name is at the moment: emptied through it after each run.
  const int real = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(real, 0);
  const auto before = keptFiles({});
  int written = 0;
  {
    const Swapper swapper(folder, link, kSwapPause);
    for (int run = 0; run < kRunsPerCommand; ++run) {
      const CommandRun result = runCommand(
          work_.path(), {"extract", "--engine-size", "32", outside_.file("cart.gba"), folder.string()});
      if (result.status == 0) ++written;
      ASSERT_EQ(keptFiles({}), before) << "run " << run << ": " << result.out << result.err;
      for (const std::string& name : namesIn(fs::path("/proc/self/fd") / std::to_string(real))) {
        ::unlinkat(real, name.c_str(), 0);
      }
    }
  }
  ::close(real);
  EXPECT_GT(written, 0) << "extract wrote its files while the swapping went on";
}

// extract into a folder that is not there yet, while that new folder is swapped for a link to
// the working folder: the folder made is the one written in (or the command refuses); the
// working folder's files keep their bytes.
TEST_F(CommandRaces, ANewExtractFolderSwappedWithALinkToTheWorkingFolderNeverWritesThere) {
  const auto before = keptFiles({});
  int written = 0;
  for (int run = 0; run < kRunsPerCommand / 5; ++run) {
    const fs::path folder = outside_.path() / ("new" + std::to_string(run));
    const fs::path link = outside_.path() / "decoy";
    fs::create_directory_symlink(work_.path(), link);
    CommandRun result;
    {
      // Swaps as soon as the command has made the folder.
      const Swapper swapper(folder, link);
      result = runCommand(work_.path(),
                          {"extract", "--engine-size", "32", outside_.file("cart.gba"), folder.string()});
    }
    if (result.status == 0) ++written;
    ASSERT_EQ(keptFiles({}), before) << "run " << run << ": " << result.out << result.err;
    for (const fs::path& name : {folder, link}) {
      if (fs::is_symlink(name)) {
        fs::remove(name);
      } else {
        fs::remove_all(name);
      }
    }
  }
  EXPECT_GT(written, 0) << "extract wrote its files while the swapping went on";
}

// A line of tarvos.dat for a game of the given crc.
std::string databaseLine(std::uint32_t crc) {
  char line[64];
  std::snprintf(line, sizeof line, "%08X|Game %u|0|0|0|0|0|0\r\n", crc, crc);
  return line;
}

// Two working folders swapped by name while builds run in one of them: each save reads and
// writes one folder's tarvos.dat through one handle, so neither loses a game it had.
TEST_F(CommandRaces, WorkingFoldersSwappedWhileBuildsRunKeepEveryGame) {
  TempDir parent;
  const fs::path first = parent.path() / "first";
  const fs::path second = parent.path() / "second";
  fs::create_directory(first);
  fs::create_directory(second);
  std::string firstLines, secondLines;
  for (std::uint32_t game = 1; game <= 20; ++game) {
    firstLines += databaseLine(0x10000 + game);
    secondLines += databaseLine(0x20000 + game);
  }
  writeTextFile((first / "tarvos.dat").string(), firstLines);
  writeTextFile((second / "tarvos.dat").string(), secondLines);
  // Handles of both, whatever their names are at the moment.
  const int firstHandle = ::open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int secondHandle = ::open(second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(firstHandle, 0);
  ASSERT_GE(secondHandle, 0);
  const auto linesOf = [](int handle) {
    return readTextFile((fs::path("/proc/self/fd") / std::to_string(handle) / "tarvos.dat").string());
  };
  int saved = 0;
  {
    const Swapper swapper(first, second, kSwapPause);
    for (int run = 0; run < kRunsPerCommand / 4; ++run) {
      writeFile(outside_.file("game.sfc"), tinyRom(100 + static_cast<std::uint32_t>(run)));
      const CommandRun result = runCommand(
          first, {"build", "--no-remember", "-o", outside_.file("out.gba"), outside_.file("game.sfc")});
      if (result.status == 0) ++saved;
      const std::string nowFirst = linesOf(firstHandle);
      const std::string nowSecond = linesOf(secondHandle);
      for (std::uint32_t game = 1; game <= 20; ++game) {
        ASSERT_NE(nowFirst.find(databaseLine(0x10000 + game)), std::string::npos)
            << "run " << run << result.err;
        ASSERT_NE(nowSecond.find(databaseLine(0x20000 + game)), std::string::npos)
            << "run " << run << result.err;
      }
    }
  }
  ::close(firstHandle);
  ::close(secondHandle);
  EXPECT_GT(saved, 0);
}

// A folder where an earlier version was killed while it kept tarvos.dat's backup: the backup
// name is a second name of tarvos.dat itself. Commands there work, and the second name goes.
TEST_F(CommandRaces, ADatabaseBackupThatIsTheDatabaseItselfLocksNoCommandOut) {
  TempDir folder;
  writeTextFile(folder.file("tarvos.dat"), databaseLine(0x1234));
  fs::create_hard_link(folder.path() / "tarvos.dat", folder.path() / "tarvos.dat.bak");
  const CommandRun built = runCommand(
      folder.path(), {"build", "--no-remember", "-o", outside_.file("out.gba"), outside_.file("game.sfc")});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_FALSE(fs::exists(folder.path() / "tarvos.dat.bak"));
  EXPECT_NE(readTextFile(folder.file("tarvos.dat")).find(databaseLine(0x1234)), std::string::npos);
}

// A pipe swapped in for a file a build reads (its ROM, tarvos.dat, tarvos.ini): the build refuses
// it or reads the file, and never waits on the pipe (a wait would hang this test).
TEST_F(CommandRaces, APipeSwappedInForAnInputIsRefusedNeverWaitedOn) {
  struct Swapped {
    const char* what;
    const char* name;  // in the folder of the build
  };
  const Swapped cases[] = {
      {"the ROM", "game.sfc"}, {"tarvos.dat", "tarvos.dat"}, {"tarvos.ini", "tarvos.ini"}};
  for (const Swapped& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    writeFile(folder.file("game.sfc"), tinyRom(11));
    writeTextFile(folder.file("tarvos.dat"), databaseLine(0x1234));
    writeTextFile(folder.file("tarvos.ini"), "[config]\r\nsavelist=0\r\n");
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    int refused = 0;
    {
      const Swapper swapper(folder.path() / c.name, folder.path() / "pipe", kSwapPause);
      for (int run = 0; run < kRunsPerCommand / 10; ++run) {
        const CommandRun result =
            runCommand(folder.path(),
                       {"build", "--no-remember", "-o", outside_.file("out.gba"), folder.file("game.sfc")});
        if (result.status != 0) ++refused;
      }
    }
    // Nothing is written in place of a ROM: the pipe is still a pipe, whichever name it has now.
    if (std::string(c.name) == "game.sfc") {
      int pipes = 0;
      for (const std::string& name : namesIn(folder.path()))
        pipes += fs::is_fifo(folder.path() / name) ? 1 : 0;
      EXPECT_EQ(pipes, 1);
    }
    std::cout << "[          ] " << c.what << ": " << refused << " builds refused\n";
  }
}

// A process of its own running the command, ended (as by a kill) without any cleanup when
// stopAt is reached; gives its exit status (137 when it was ended).
int stepsRun = 0;
int stopAtStep = -1;
void stopAtAStep() {
  if (stepsRun++ == stopAtStep) ::_exit(137);
}

int runInChild(const fs::path& working, const std::vector<std::string>& args, int stopAt) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    stepsRun = 0;
    stopAtStep = stopAt;
    fileLayerTiming().publicationStep = stopAt >= 0 ? &stopAtAStep : nullptr;
    std::ostringstream out, err;
    const cli::CommandContext context{out, err, working.string(), false};
    ::_exit(cli::runCli(args, context));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names of a writer's files, and backup names that are a second name of their own file.
std::vector<std::string> leftoversIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : namesIn(folder)) {
    if (name.find(".tarvos-") != std::string::npos) found.push_back(name);
    if (name.ends_with(".bak")) {
      const fs::path original = folder / name.substr(0, name.size() - 4);
      if (fs::exists(original) && fs::equivalent(original, folder / name)) found.push_back(name);
    }
  }
  return found;
}

// extract --force over an earlier extract, ended at each step of putting its files in place in
// turn: the next command in the folder works (it is never refused for what the kill left) and
// clears what the kill left.
TEST_F(CommandRaces, AKillAtEachStepOfAPublicationLeavesAFolderTheNextCommandRepairs) {
  // A second image, of another engine and game: every kept file of the folder changes.
  TempDir maker;
  writeTextFile(maker.file("tarvos.bin"), "another engine of the user's, 32");
  writeFile(outside_.file("other.sfc"), tinyRom(8));
  ASSERT_EQ(runCommand(maker.path(), {"build", "--no-remember", "-o", outside_.file("other.gba"),
                                      outside_.file("other.sfc")})
                .status,
            0);
  const fs::path folder = outside_.path() / "x";
  int steps = 0;
  for (int stop = 0;; ++stop) {
    SCOPED_TRACE("ended at step " + std::to_string(stop));
    fs::remove_all(folder);
    ASSERT_EQ(runInChild(work_.path(),
                         {"extract", "--engine-size", "32", outside_.file("cart.gba"), folder.string()}, -1),
              0);
    const int ended = runInChild(
        work_.path(),
        {"extract", "--force", "--engine-size", "32", outside_.file("other.gba"), folder.string()}, stop);
    if (ended == 0) break;  // every step passed
    ASSERT_EQ(ended, 137);
    ++steps;
    // Commands in the folder as a working folder: a build and an import work.
    const CommandRun built = runCommand(
        folder, {"build", "--no-remember", "-o", outside_.file("again.gba"), outside_.file("game.sfc")});
    EXPECT_EQ(built.status, 0) << built.err;
    const CommandRun imported =
        runCommand(folder, {"import", "--engine-size", "32", outside_.file("other.gba")});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_THAT(leftoversIn(folder), ::testing::IsEmpty());
    ASSERT_LT(stop, 1000);
  }
  EXPECT_GT(steps, 4) << "the publication was ended at each of its steps";
}

// Two extracts of different images into one folder that is not there yet, at once: one is
// refused as if the folder had been there, the other writes its whole set.
TEST_F(CommandRaces, TwoExtractsIntoOneNewFolderAtOnceOneRefusedTheOtherWhole) {
  TempDir maker;
  writeTextFile(maker.file("tarvos.bin"), "another engine of the user's, 32");
  writeFile(outside_.file("other.sfc"), tinyRom(9));
  ASSERT_EQ(runCommand(maker.path(), {"build", "--no-remember", "-o", outside_.file("other.gba"),
                                      outside_.file("other.sfc")})
                .status,
            0);
  const auto filesOf = [](const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : namesIn(folder)) {
      if (name != "tarvos.lock") files[name] = readFile((folder / name).string());
    }
    return files;
  };
  const std::string images[] = {outside_.file("cart.gba"), outside_.file("other.gba")};
  // Each image's set, as one extract alone writes it into that folder.
  const fs::path folder = outside_.path() / "both";
  std::map<std::string, Bytes> whole[2];
  for (int i = 0; i < 2; ++i) {
    fs::remove_all(folder);
    ASSERT_EQ(runCommand(work_.path(), {"extract", "--engine-size", "32", images[i], folder.string()}).status,
              0);
    whole[i] = filesOf(folder);
  }
  ASSERT_NE(whole[0], whole[1]);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::remove_all(folder);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      pids[i] = ::fork();
      if (pids[i] == 0) {
        std::ostringstream out, err;
        const cli::CommandContext context{out, err, work_.path().string(), false};
        const std::vector<std::string> args{"extract", "--engine-size", "32", images[i], folder.string()};
        const int status = cli::runCli(args, context);
        // Refused for the files the other wrote, and for nothing else.
        ::_exit(status == 0 ? 0 : err.str().find(" already") != std::string::npos ? 3 : 4);
      }
    }
    int statuses[2];
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      while (::waitpid(pids[i], &status, 0) < 0) {
      }
      statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ASSERT_TRUE((statuses[0] == 0 && statuses[1] == 3) || (statuses[0] == 3 && statuses[1] == 0))
        << statuses[0] << " " << statuses[1];
    EXPECT_TRUE(filesOf(folder) == whole[statuses[0] == 0 ? 0 : 1]) << "the whole set of the one written";
  }
}
#else
TEST(CommandRaces, ATargetSwappedWithALinkNeverSendsAWriteThroughIt) {
  GTEST_SKIP() << "the swap (renameat2's exchange) is Linux's";
}
#endif

}  // namespace
}  // namespace tarvos::test
