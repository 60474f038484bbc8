// The commands against a name swapped under them: while build, preview and extract run, a
// thread swaps their target (or extract's folder) with a link to a file they must never write
// (a kept file of the working folder, or the command's own input) by renameat2's exchange. No
// write may reach that file: its bytes stay the same through every run. The commands run
// in-process, with the file layer's syncs off, so that a thousand runs take seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
#else
TEST(CommandRaces, ATargetSwappedWithALinkNeverSendsAWriteThroughIt) {
  GTEST_SKIP() << "the swap (renameat2's exchange) is Linux's";
}
#endif

}  // namespace
}  // namespace tarvos::test
