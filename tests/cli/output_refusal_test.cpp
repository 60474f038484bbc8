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

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
                             ": it is not a PNG picture; use --force to replace it.\n"
                             "Nothing was written.\n");
  EXPECT_EQ(readFile(work.file("game.png")), rom);

  ASSERT_EQ(runTool(work.path(), {"preview", image, "-o", "shot.png"}).exitStatus, 0);
  const ToolRun again = runTool(work.path(), {"preview", image, "-o", "shot.png"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
}

// What is at the output before a build or a preview writes there, and whether each replaces it
// without --force (its own kind: an earlier image, an earlier picture; or an empty file).
struct ExistingOutput {
  const char* what;
  std::function<void(const std::string& path)> make;
  bool buildReplaces;
  bool previewReplaces;
};

std::vector<ExistingOutput> existingOutputs() {
  const Inputs& in = inputs();
  const auto copyOf = [](std::string source) {
    return [source](const std::string& path) { fs::copy_file(source, path); };
  };
  return {
      {"a ROM not in the list", copyOf(in.rom), false, false},
      {"a text",
       [](const std::string& path) {
         writeFile(path, Bytes{'n', 'o', 't', 'e', 's', '\n'});
       },
       false, false},
      {"a picture", copyOf(in.folder.file("pictures/font.png")), false, true},
      {"an earlier image", copyOf(in.folder.file("image.gba")), true, false},
      {"an empty file", [](const std::string& path) { writeFile(path, Bytes{}); }, true, true},
  };
}

// build -o and preview -o replace a file of their own kind, and any other only with --force:
// a ROM, a text or a picture named by mistake stays, and the refusal names it and says how.
TEST(OutputRefusal, AnOutputOfAnotherKindIsReplacedOnlyWithForce) {
  const std::string image = inputs().folder.file("image.gba");
  for (const bool force : {false, true}) {
    for (const char* command : {"build", "preview"}) {
      for (const ExistingOutput& existing : existingOutputs()) {
        SCOPED_TRACE(std::string(command) + " over " + existing.what + (force ? " with --force" : ""));
        TempDir work;
        const std::string target = work.file("target.png");
        existing.make(target);
        const Bytes before = readFile(target);
        // A second name for the file there: a file replaced is another file (of the same bytes,
        // for an image built again of the same ROM).
        fs::create_hard_link(target, work.file("witness"));
        std::vector<std::string> args =
            command == std::string("build")
                ? std::vector<std::string>{"build", "-o", "target.png", inputs().rom}
                : std::vector<std::string>{"preview", image, "-o", "target.png"};
        if (force) args.insert(args.begin() + 1, "--force");
        const ToolRun run = runTool(work.path(), args);
        const bool replaces =
            force || (command == std::string("build") ? existing.buildReplaces : existing.previewReplaces);
        if (replaces) {
          EXPECT_EQ(run.exitStatus, 0) << run.err;
          EXPECT_FALSE(fs::equivalent(target, work.file("witness")));
        } else {
          EXPECT_EQ(run.exitStatus, 1);
          EXPECT_EQ(run.err, "tarvos-cli: Can't write to " + target + ": it is not " +
                                 (command == std::string("build") ? "a cartridge image" : "a PNG picture") +
                                 "; use --force to replace it.\nNothing was written.\n");
          EXPECT_EQ(readFile(target), before);
          EXPECT_TRUE(fs::equivalent(target, work.file("witness")));
        }
      }
    }
  }
}

// A folder, a named pipe, a socket or a device at the output is never replaced, --force or not,
// and a named pipe is never waited on.
TEST(OutputRefusal, AFolderOrAPipeAtTheOutputIsNeverReplaced) {
  const std::string image = inputs().folder.file("image.gba");
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, "it is a directory"}};
#ifndef _WIN32
  cases.push_back({"a named pipe",
                   [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                   "it is a named pipe, a socket or a device, which is never replaced"});
#endif
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      for (const char* command : {"build", "preview", "extract", "assets export"}) {
        SCOPED_TRACE(std::string(command) + " over " + c.what + (force ? " with --force" : ""));
        TempDir work;
        std::vector<std::string> args;
        std::string target = work.file("target.png");
        if (command == std::string("build")) args = {"build", "-o", "target.png", inputs().rom};
        if (command == std::string("preview")) args = {"preview", image, "-o", "target.png"};
        if (command == std::string("extract")) {
          fs::create_directory(work.file("out"));
          target = work.file("out/tarvos.ini");
          args = {"extract", image, "out"};
        }
        if (command == std::string("assets export")) {
          fs::create_directory(work.file("out"));
          target = work.file("out/font.png");
          args = {"assets", "export", "out"};
        }
        if (force) args.insert(args.begin() + (command == std::string("assets export") ? 2 : 1), "--force");
        c.make(target);
        const auto before = snapshotDirectory(work.path());
        const ToolRun run = runTool(work.path(), args);
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        // build words a reason of its own on a line apart.
        EXPECT_THAT(run.err, HasSubstr("Can't write to " + fs::path(target).make_preferred().string()));
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        EXPECT_EQ(snapshotDirectory(work.path()), before);
        EXPECT_EQ(fs::symlink_status(target).type(),
                  c.what == std::string("a folder") ? fs::file_type::directory : fs::file_type::fifo);
      }
    }
  }
}

// No command makes a folder under a name the working folder keeps for a file of its own: every
// later build and import there would fail. The folder may be the one a command names or one above it.
TEST(OutputRefusal, NoFolderIsMadeAtAKeptName) {
  const Inputs& in = inputs();
  struct Case {
    std::string imageName;  // the image copied into the working folder ("" none)
    std::vector<std::string> args;
    std::string folder;  // the folder refused, in the working folder
  };
  const std::vector<Case> cases = {
      {"tarvos.lock.gba", {"extract", "tarvos.lock.gba"}, "tarvos.lock"},
      {"x.gba", {"extract", "x.gba", "tarvos.dat"}, "tarvos.dat"},
      {"x.gba", {"extract", "x.gba", "tarvos.ini/games"}, "tarvos.ini"},
      {"", {"assets", "export", "background.bin"}, "background.bin"},
      {"", {"assets", "export", "--force", "tarvos.dat.bak"}, "tarvos.dat.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir work;
    if (!c.imageName.empty()) fs::copy_file(in.folder.file("image.gba"), work.file(c.imageName));
    const auto before = snapshotDirectory(work.path());
    const ToolRun run = runTool(work.path(), c.args);
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    EXPECT_THAT(run.err, HasSubstr("Can't make the folder " + work.file(c.folder) + ": " +
                                   std::string(fs::path(c.folder).filename().string()) +
                                   " is a file the working folder keeps; name another folder."));
    EXPECT_FALSE(fs::exists(work.file(c.folder)));
    EXPECT_EQ(snapshotDirectory(work.path()), before);
  }
  // Elsewhere than the working folder those names are ordinary folder names.
  TempDir work;
  EXPECT_EQ(runTool(work.path(), {"assets", "export", "sub/tarvos.dat"}).exitStatus, 0);
  EXPECT_TRUE(fs::is_directory(work.file("sub/tarvos.dat")));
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
