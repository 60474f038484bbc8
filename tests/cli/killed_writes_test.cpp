// Commands that write several files, or one picture, killed at random moments: each set of
// outputs stays whole (all old or all new), and the next command in the folder leaves no
// temporary file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "cli_fixture.h"
#include "cartridge/handheld_graphics.h"
#include "picture/png_writer.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

namespace tarvos::test {
namespace {

namespace fs = std::filesystem;

// Our temporary and kept files ("<name>.<16 hex digits>.tmp" or ".old") in a folder.
[[maybe_unused]] std::vector<std::string> writersFilesIn(const fs::path& directory) {
  std::vector<std::string> found;
  for (const auto& item : fs::directory_iterator(directory)) {
    const std::string name = item.path().filename().string();
    // A dot, sixteen digits and a four-character ending make 21 characters, so a longer name has
    // at least one character in front of them. A plain "x.tmp" is not counted. The digits
    // themselves are not checked.
    if (name.size() > 21 && (name.ends_with(".tmp") || name.ends_with(".old"))) found.push_back(name);
  }
  return found;
}

// A background picture of 240 x 160 pixels in colours that depend on seed.
[[maybe_unused]] void writePicture(const std::string& path, int seed) {
  // The modulo keeps each index below 200, the number of palette entries made below; pixel 1000
  // gets 142 + 40 = 182. The indices do not depend on seed, so two pictures differ in their
  // palettes alone.
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>((i / 7 + i % 240) % 200);
  std::vector<Rgb> palette;
  for (int i = 0; i < 200; ++i) {
    // The casts wrap at 256: with seed 1, entry 199 has red 1593, stored as 57. Seeds 1 and 2
    // already differ at entry 0, which is {1, 5, 255} against {2, 10, 255}.
    palette.push_back({static_cast<std::uint8_t>(i * 8 + seed), static_cast<std::uint8_t>(i * 3 + seed * 5),
                       static_cast<std::uint8_t>(255 - i)});
  }
  writeFile(path, encodePalettePng(kScreenWidth, kScreenHeight, indices, palette));
}

using Files = std::map<std::string, Bytes>;

// A missing file is entered with empty bytes, so each name has a key and two results compare file
// by file. An absent output therefore equals an empty one.
[[maybe_unused]] Files filesNamed(const fs::path& folder, const std::vector<std::string>& names) {
  Files files;
  for (const std::string& name : names) {
    files[name] = fs::exists(folder / name) ? readFile((folder / name).string()) : Bytes();
  }
  return files;
}

// The outputs are names relative to the folder the command runs in. The inputs go to another
// folder, so they never mix with the files being checked. The pair holds the old run first, then
// the new one.
struct KilledCommand {
  const char* name;
  std::vector<std::string> outputs;
  // Writes what the old run and the new run read into the folder; gives the two runs' arguments.
  std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(const TempDir& in)> prepare;
};

TEST(KilledWrites, EachSetStaysWholeAndTheNextCommandLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "kill -9 of a process is a POSIX test";
#else
  const std::vector<KilledCommand> cases = {
      {"assets background",
       {"background.bin", "background.pal", "background.preview.png"},
       [](const TempDir& in) {
         writePicture(in.file("old.png"), 1);
         writePicture(in.file("new.png"), 2);
         return std::pair{std::vector<std::string>{"assets", "background", "--force", in.file("old.png")},
                          std::vector<std::string>{"assets", "background", "--force", in.file("new.png")}};
       }},
      {"preview",
       {"picture.png"},
       [](const TempDir& in) {
         const std::string rom = in.file("game.smc");
         writeFile(rom, makeLoRomFile(65536, 0, 1, 3, false));
         // These are EXPECT checks because ASSERT macros return without a value, which a lambda
         // that returns a pair cannot do.
         EXPECT_EQ(runTool(in.path(), {"build", "-o", in.file("one.gba"), rom}).exitStatus, 0);
         EXPECT_EQ(runTool(in.path(), {"build", "-o", in.file("two.gba"), rom, rom}).exitStatus, 0);
         return std::pair{std::vector<std::string>{"preview", in.file("one.gba"), "-o", "picture.png"},
                          std::vector<std::string>{"preview", in.file("two.gba"), "-o", "picture.png"}};
       }},
  };
  std::mt19937 random(20261217);
  for (const KilledCommand& command : cases) {
    SCOPED_TRACE(command.name);
    TempDir in;
    TempDir work;
    const auto [oldRun, newRun] = command.prepare(in);
    // The new run goes first and the old one second, so that the folder holds the old outputs when
    // the timed run below starts, as it does before each killed run.
    ASSERT_EQ(runTool(work.path(), newRun).exitStatus, 0);
    const Files newFiles = filesNamed(work.path(), command.outputs);
    ASSERT_EQ(runTool(work.path(), oldRun).exitStatus, 0);
    const Files oldFiles = filesNamed(work.path(), command.outputs);
    // With equal sets, the check after each kill could not tell old from new or notice a mixture.
    ASSERT_NE(oldFiles, newFiles);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runTool(work.path(), newRun).exitStatus, 0);
    const auto runTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // Both ends are included: a delay of 0 kills the tool at its start, and the longest delay is
    // about when a whole run ends.
    std::uniform_int_distribution<long long> moment(0, runTime.count());

    int leftovers = 0;
    int finished = 0;
    for (int attempt = 0; attempt < 25; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      // The attempt before may have ended with the new files in place, so the old ones are put
      // back first.
      for (const auto& [name, bytes] : oldFiles) writeFile(work.file(name), bytes);
      const pid_t pid = startTool(work.path(), newRun, "/dev/null", "/dev/null");
      // The check must stop the test here, since kill with a pid of 0 or -1 would signal a whole
      // group of processes.
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      // If the tool has already ended, its pid stays reserved until waitpid collects it, so the
      // signal cannot reach another process.
      kill(pid, SIGKILL);
      int status = 0;
      // A signal can interrupt waitpid, which then returns -1, hence the loop. The outputs are
      // read only once the process is gone.
      while (waitpid(pid, &status, 0) < 0) {
      }
      if (WIFEXITED(status)) ++finished;
      const Files now = filesNamed(work.path(), command.outputs);
      EXPECT_TRUE(now == oldFiles || now == newFiles) << "all old or all new, never mixed";
      // Counted before the cleaning run and only reported, since a kill may come when no such file
      // exists.
      leftovers += static_cast<int>(writersFilesIn(work.path()).size());

      // Any later command that writes in the folder clears what the killed one left.
      const ToolRun cleaning = runTool(work.path(), {"assets", "export", "exported"});
      EXPECT_EQ(cleaning.exitStatus, 0) << cleaning.err;
      fs::remove_all(work.path() / "exported");
      EXPECT_THAT(writersFilesIn(work.path()), ::testing::IsEmpty());
    }
    // These counts show whether the kills landed during the work: 25 finished runs would mean that
    // none did.
    std::cout << "[          ] " << command.name << ": " << finished
              << " of 25 runs finished before the kill, " << leftovers
              << " temporary files left by the kills\n";
  }
#endif
}

}  // namespace
}  // namespace tarvos::test
