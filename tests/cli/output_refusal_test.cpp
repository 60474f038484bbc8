// Every command that writes refuses an output that is a file it reads or a file the working
// directory keeps, whether that file exists yet or not and however the output reaches it, and
// then leaves every file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <future>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// What every run needs from outside the working directory: a ROM, an image and the two pictures
// the assets commands read, made once.
class Inputs {
public:
  Inputs() {
    rom = folder.file("game.smc");
    writeFile(rom, makeLoRomFile(65536, 0, 1, 3, false));
    TempDir scratch;
    EXPECT_EQ(runTool(scratch.path(), {"build", "-o", folder.file("image.gba"), rom}).exitStatus, 0);
    EXPECT_EQ(runTool(scratch.path(), {"assets", "export", folder.file("pictures")}).exitStatus, 0);
  }
  TempDir folder;
  std::string rom;
};

const Inputs& inputs() {
  static const Inputs made;
  return made;
}

// A command, and where the output it is pointed at lies: an -o argument, or one of its own
// output names made a link to the file under test.
struct Command {
  const char* name;
  // The file the command reads, copied into the case's input folder under this name ("" none).
  std::string inputName;
  std::string inputSource;
  // Gives the arguments; output is the -o argument, or empty when the output is linkName.
  std::function<std::vector<std::string>(const std::string& input, const std::string& output)> args;
  // The output name that is made a link, for commands without -o ("" when it takes -o).
  std::string linkName;
  // The asset files the command exists to write: a link between two of them is one file
  // written twice, refused as such rather than as a kept file.
  std::vector<std::string> ownFiles = {};
};

std::vector<Command> commands() {
  const Inputs& in = inputs();
  return {
      {"build", "game.smc", in.rom,
       [](const std::string& input, const std::string& output) {
         return std::vector<std::string>{"build", "-o", output, input};
       },
       ""},
      {"preview", "image.gba", in.folder.file("image.gba"),
       [](const std::string& input, const std::string& output) {
         return std::vector<std::string>{"preview", input, "-o", output};
       },
       ""},
      {"assets export", "", "",
       [](const std::string&, const std::string&) {
         return std::vector<std::string>{"assets", "export", "--force", "out"};
       },
       "out/font.png"},
      {"assets background",
       "picture.png",
       in.folder.file("pictures/background.png"),
       [](const std::string& input, const std::string&) {
         return std::vector<std::string>{"assets", "background", "--force", input};
       },
       "background.preview.png",
       {"background.bin", "background.pal"}},
      {"assets font",
       "sheet.png",
       in.folder.file("pictures/font.png"),
       [](const std::string& input, const std::string&) {
         return std::vector<std::string>{"assets", "font", "--force", input};
       },
       "font.pal",
       {"font.bin", "font.pal"}},
  };
}

enum class Way { Name, Spelling, LetterCase, HardLink, SymbolicLink };

const char* wayName(Way way) {
  switch (way) {
    case Way::Name:
      return "by its name";
    case Way::Spelling:
      return "by another spelling";
    case Way::LetterCase:
      return "in other letter case";
    case Way::HardLink:
      return "through a hard link";
    case Way::SymbolicLink:
      return "through a symbolic link";
  }
  return "";
}

// One run of the table: its folders, what it runs and what they held before.
struct Prepared {
  std::string trace;
  std::string hitPath;  // empty for the command's input
  bool usage = false;   // a preview output whose name does not end in .png: refused as a usage error
  std::unique_ptr<TempDir> work = std::make_unique<TempDir>();
  std::unique_ptr<TempDir> in = std::make_unique<TempDir>();
  std::vector<std::string> args;
  std::vector<std::pair<std::string, Bytes>> workBefore;
  std::vector<std::pair<std::string, Bytes>> inBefore;
  ToolRun run;
};

TEST(OutputRefusal, EveryCommandRefusesKeptFilesAndItsOwnInputByAnyPath) {
  const std::vector<std::string> kept = {
      "tarvos.dat", "tarvos.dat.bak", "tarvos.dat.1.bak", "tarvos.ini", "tarvos.lock",
      "tarvos.bin", "background.bin", "background.pal",   "font.bin",   "font.pal"};
  std::vector<Prepared> runs;
  for (const Command& command : commands()) {
    std::vector<std::string> hits = kept;
    if (!command.inputName.empty()) hits.push_back("input");
    for (const std::string& hit : hits) {
      for (const bool exists : {true, false}) {
        for (const Way way : {Way::Name, Way::Spelling, Way::LetterCase, Way::HardLink, Way::SymbolicLink}) {
          const bool takesOutput = command.linkName.empty();
          // Without -o the output is reached through a link only; a hard link needs a file.
          if (!takesOutput && (way == Way::Name || way == Way::Spelling || way == Way::LetterCase)) continue;
          if (way == Way::HardLink && !exists) continue;
          // The input always exists; a command writing its own files is what it is for.
          if (hit == "input" && !exists) continue;
          if (std::find(command.ownFiles.begin(), command.ownFiles.end(), hit) != command.ownFiles.end())
            continue;
#ifdef _WIN32
          if (way == Way::SymbolicLink) continue;  // needs a privilege ordinary users lack
#else
          if (way == Way::LetterCase) continue;  // other letters name another file here
#endif
          Prepared& p = runs.emplace_back();
          p.trace = std::string(command.name) + ": " + hit + (exists ? "" : " (not there yet)") + " " +
                    wayName(way);
          const TempDir& work = *p.work;
          const TempDir& in = *p.in;
          writeTextFile(work.file("tarvos.dat"), "0BADF00D|Hand-made line|1|0|0|0|0|0\r\n");
          writeTextFile(work.file("tarvos.ini"), "[config]\r\nsavelist=1\r\n");
          const std::string input = command.inputName.empty() ? "" : in.file(command.inputName);
          if (!input.empty()) fs::copy_file(command.inputSource, input);
          const std::string hitPath = hit == "input" ? input : work.file(hit);
          if (hit != "input") p.hitPath = hitPath;
          if (exists && hit != "input") writeTextFile(hitPath, "kept " + hit);
          if (!exists) fs::remove(hitPath);

          std::string output;
          if (way == Way::Name) {
            output = hitPath;
          } else if (way == Way::LetterCase) {
            std::string name = fs::path(hitPath).filename().string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            output = (fs::path(hitPath).parent_path() / name).string();
          } else if (way == Way::Spelling) {
            fs::create_directory(in.path() / "sub");
            output = (in.path() / "sub" / ".." / ".." / fs::path(hitPath).parent_path().filename() /
                      fs::path(hitPath).filename())
                         .string();
          } else {
            const fs::path link = takesOutput ? in.path() / "link.png" : work.path() / command.linkName;
            fs::create_directories(link.parent_path());
            if (way == Way::HardLink) {
              fs::create_hard_link(hitPath, link);
            } else {
              fs::create_symlink(hitPath, link);
            }
            output = link.string();
          }
          p.args = command.args(input, output);
          p.usage = std::string_view(command.name) == "preview" && !output.ends_with(".png");
          p.workBefore = snapshotDirectory(work.path());
          p.inBefore = snapshotDirectory(in.path());
        }
      }
    }
  }
  // A few runs at a time, each in a thread of its own.
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t first = 0; first < runs.size(); first += kAtOnce) {
    std::vector<std::future<void>> running;
    for (std::size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i) {
      running.push_back(std::async(
          std::launch::async, [&runs, i] { runs[i].run = runTool(runs[i].work->path(), runs[i].args); }));
    }
    for (auto& one : running) one.get();
  }
  for (const Prepared& p : runs) {
    SCOPED_TRACE(p.trace);
    EXPECT_EQ(snapshotDirectory(p.work->path()), p.workBefore) << "every file byte for byte as it was";
    EXPECT_EQ(snapshotDirectory(p.in->path()), p.inBefore);
    if (p.usage) {
      EXPECT_EQ(p.run.exitStatus, 2) << p.run.err;
      EXPECT_THAT(p.run.err, HasSubstr("its name must end in .png"));
      continue;
    }
    EXPECT_EQ(p.run.exitStatus, 1) << p.run.err;
    EXPECT_THAT(p.run.err, HasSubstr("Can't write to "));
    EXPECT_THAT(p.run.err, HasSubstr(": it is the "));
    EXPECT_THAT(p.run.err, EndsWith("Nothing was written.\n"));
    if (!p.hitPath.empty()) {
      EXPECT_THAT(p.run.err, HasSubstr(p.hitPath + ".")) << "names the file hit";
    }
    EXPECT_EQ(p.run.out, "");
    EXPECT_EQ(snapshotDirectory(p.work->path()), p.workBefore) << "every file byte for byte as it was";
    EXPECT_EQ(snapshotDirectory(p.in->path()), p.inBefore);
  }
}

// A preview replaces an earlier picture, never another file of the user's named by mistake.
TEST(OutputRefusal, PreviewReplacesOnlyAnEarlierPicture) {
  TempDir work;
  const std::string image = inputs().folder.file("image.gba");
  const Bytes rom = readFile(inputs().rom);
  writeFile(work.file("game.png"), rom);
  const ToolRun refused = runTool(work.path(), {"preview", image, "-o", "game.png"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "tarvos-cli: Can't write to " + work.file("game.png") +
                             ": it is no PNG picture, and only an earlier picture is replaced.\n"
                             "Nothing was written.\n");
  EXPECT_EQ(readFile(work.file("game.png")), rom);

  ASSERT_EQ(runTool(work.path(), {"preview", image, "-o", "shot.png"}).exitStatus, 0);
  const ToolRun again = runTool(work.path(), {"preview", image, "-o", "shot.png"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
}

// The same commands write where nothing is at stake, so the refusals above are no accident.
TEST(OutputRefusal, TheSameCommandsWriteAnOrdinaryOutput) {
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    TempDir work;
    TempDir in;
    const std::string input = command.inputName.empty() ? "" : in.file(command.inputName);
    if (!input.empty()) fs::copy_file(command.inputSource, input);
    const ToolRun run = runTool(work.path(), command.args(input, work.file("picture-or-image.png")));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  }
}

}  // namespace
}  // namespace tarvos::test
