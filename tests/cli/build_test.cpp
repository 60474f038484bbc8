// tarvos-cli build: the image it writes, read back with list; what it refuses; the remembered
// list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli_fixture.h"
#include "files/native_path.h"
#include "support/engine_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvos::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

class BuildCommand : public CliTest {};

TEST_F(BuildCommand, ListReadsBackEveryGameInArgumentOrder) {
  // A game behind a copier header, one whose length is not a multiple of 4, and the first one
  // again: three records, in the order given.
  const Bytes lake = makeLoRomFile(65536, 3, 2, 1, true);
  const Bytes race = makeLoRomFile(32770, 0, 1, 2, false);
  const std::string lakePath = addRom("Blue_Lake.smc", lake);
  const std::string racePath = addRom("space.race.sfc", race);
  // Relative arguments are taken from the current directory.
  const std::string lakeArgument = std::filesystem::relative(lakePath, work.path()).string();
  ASSERT_THAT(lakeArgument, HasSubstr(".."));

  const ToolRun built = run({"build", lakeArgument, racePath, lakePath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  // Nothing on standard error but the note on the game given twice and the one on the stand-in
  // engine.
  EXPECT_THAT(lines(built.err),
              ::testing::ElementsAre(AllOf(HasSubstr("Blue_Lake.smc is the same game as "),
                                           HasSubstr("(CRC-32 " + hex8(crcOf(lake, 512)) + ")")),
                                     HasSubstr("stand-in engine")));

  struct Expected {
    std::string title;
    std::string imageTitle;
    std::uint32_t romSize;
    std::uint32_t crc;
    std::uint32_t flags;
    std::uint32_t dataCrc;
  };
  const Expected expected[] = {
      {"Blue Lake", "BLUE LAKE", 65536, crcOf(lake, 512), 6, crcOf(lake, 512)},
      // The two pad bytes are part of the data block but not of the game's crc.
      {"space.race", "SPACE.RACE", 32772, crcOf(race), 0, crcOf(romData(race, 0))},
      {"Blue Lake", "BLUE LAKE", 65536, crcOf(lake, 512), 6, crcOf(lake, 512)},
  };
  ASSERT_NE(expected[1].crc, expected[1].dataCrc);

  const std::string imagePath = work.file("Tarvos.GBA");
  std::uint64_t imageSize = kFirstRecordOffset;
  for (const Expected& game : expected) imageSize += 64 + game.romSize;
  const std::vector<std::string> printed = lines(built.out);
  ASSERT_EQ(printed.size(), 4u) << built.out;
  for (std::size_t i = 0; i < 3; ++i) {
    std::istringstream line(printed[i]);
    std::size_t position = 0;
    std::string crc;
    std::uint32_t romSize = 0;
    line >> position >> crc >> romSize >> std::ws;
    std::string title;
    std::getline(line, title);
    EXPECT_EQ(position, i);
    EXPECT_EQ(crc, hex8(expected[i].crc));
    EXPECT_EQ(romSize, expected[i].romSize);
    EXPECT_EQ(title, expected[i].title);
  }
  EXPECT_EQ(printed[3], "Wrote " + imagePath + " (" + std::to_string(imageSize) + " bytes)");
  EXPECT_EQ(std::filesystem::file_size(imagePath), imageSize);

  const nlohmann::json listed = runJson({"list", "--json", "Tarvos.GBA"});
  EXPECT_EQ(listed["engineSize"], 332888);
  EXPECT_EQ(listed["assets"], nlohmann::json({23204, 440, 2632, 32}));
  ASSERT_EQ(listed["count"], 3);
  ASSERT_EQ(listed["games"].size(), 3u);
  std::uint64_t offset = kFirstRecordOffset;
  for (std::size_t i = 0; i < 3; ++i) {
    const nlohmann::json& game = listed["games"][i];
    SCOPED_TRACE(i);
    EXPECT_EQ(game["offset"], offset);
    EXPECT_EQ(game["title"], expected[i].imageTitle);
    EXPECT_EQ(game["romSize"], expected[i].romSize);
    EXPECT_EQ(game["crc"], hex8(expected[i].crc));
    EXPECT_EQ(game["flags"], expected[i].flags);
    EXPECT_EQ(game["dataCrc"], hex8(expected[i].dataCrc));
    for (const char* zero :
         {"evenMoreSettings", "scrollAddress1", "scrollAddress2", "scrollScale", "scrollOffset"}) {
      EXPECT_EQ(game[zero], 0) << zero;
    }
    offset += 64 + expected[i].romSize;
  }

  // The database learnt both games; the list remembers the full paths in order.
  const std::string database = readTextFile(work.file("tarvos.dat"));
  EXPECT_THAT(database, HasSubstr(hex8(expected[0].crc) + "|Blue Lake|6|0|0|0|0|0\r\n"));
  EXPECT_THAT(database, HasSubstr(hex8(expected[1].crc) + "|space.race|0|0|0|0|0|0\r\n"));
  const std::vector<std::string> settings = lines(readTextFile(work.file("tarvos.ini")));
  EXPECT_THAT(settings, ::testing::IsSupersetOf(
                            {std::string("count=3"), "0=" + lakePath, "1=" + racePath, "2=" + lakePath}));
}

// File names in any script reach the tool as they are (on Windows through the wide command
// line) and name the same files for reading and writing.
TEST_F(BuildCommand, NamesInAnyScriptAreReadAndWritten) {
  const Bytes rom = makeLoRomFile(32768, 0, 1, 9, false);
  const std::string romPath = addRom(
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac "
      "\u30b2\u30fc\u30e0.smc",
      rom);
  const std::string output = "\u51fa\u529b \u03a9.GBA";

  const ToolRun built = run({"build", "--output", output, romPath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_THAT(built.err, Not(HasSubstr("Can't"))) << "only the note on the stand-in engine";
  EXPECT_FALSE(readFile(work.file(output)).empty());

  const nlohmann::json listed = runJson({"list", "--json", output});
  ASSERT_EQ(listed["count"], 1);
  EXPECT_EQ(listed["games"][0]["crc"], hex8(crcOf(rom)));
  const ToolRun missing = run({"list", "\u03b1\u03c0\u03bf\u03cd\u03c3\u03b1.GBA"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_THAT(missing.err, HasSubstr("\u03b1\u03c0\u03bf\u03cd\u03c3\u03b1.GBA"));

  // A working directory so named holds the default output and the remembered list.
  const std::filesystem::path home = work.path() / lexicalPath("\u0391\u03c1\u03c7\u03b9\u03ba\u03ae");
  ASSERT_TRUE(std::filesystem::create_directory(home));
  const ToolRun inHome = runTool(home, {"build", romPath});
  ASSERT_EQ(inHome.exitStatus, 0) << inHome.err;
  EXPECT_EQ(readFile(pathText(home / "Tarvos.GBA")), readFile(work.file(output)));
  EXPECT_THAT(readTextFile(pathText(home / "tarvos.ini")), HasSubstr("0=" + romPath + "\r\n"));
}

// Paths longer than the classic Windows limit of 260 characters, for the ROM and the output.
TEST_F(BuildCommand, DeepPathsAreReadAndWritten) {
  const std::string deep =
      roms.file(std::string(100, 'a')) + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  ASSERT_TRUE(std::filesystem::create_directories(fileSystemPath(deep)));
  const Bytes rom = makeLoRomFile(32768, 0, 1, 11, false);
  const std::string romPath = deep + "/game.smc";
  writeFile(romPath, rom);
  const std::string output = deep + "/Tarvos.GBA";
  ASSERT_GT(output.size(), 300u);

  const ToolRun built = run({"build", "--output", output, romPath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  const nlohmann::json listed = runJson({"list", "--json", output});
  ASSERT_EQ(listed["count"], 1);
  EXPECT_EQ(listed["games"][0]["crc"], hex8(crcOf(rom)));
}

#ifdef _WIN32
// An emulator running the image holds it open without letting others delete or rename it.
TEST_F(BuildCommand, OutputHeldOpenByAnotherProgramIsReportedAndKept) {
  const std::string romPath = addRom("game.smc", makeLoRomFile(32768, 0, 1, 12, false));
  const std::string output = work.file("Tarvos.GBA");
  writeFile(output, earlierImage());  // the image the emulator runs
  const HANDLE emulator =
      CreateFileW(windowsPath(output).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(emulator, INVALID_HANDLE_VALUE);
  // The lock file stays in the folder once a build has taken it, as after any earlier build.
  writeTextFile(work.file("tarvos.lock"), "");
  const auto before = snapshotDirectory(work.path());
  const ToolRun refused = run({"build", romPath});
  CloseHandle(emulator);

  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.err, HasSubstr(output));
  EXPECT_THAT(refused.err, HasSubstr("in use by another program"));
  EXPECT_EQ(snapshotDirectory(work.path()), before) << "the old image stays, no temporary file";
}
#endif

TEST_F(BuildCommand, PatchFromTheDatabaseChangesTheDataBlockOnly) {
  const Bytes rom = makeLoRomFile(32768, 0, 0, 7, false);
  const std::string romPath = addRom("game.smc", rom);
  const std::string crc = hex8(crcOf(rom));
  writeTextFile(work.file("tarvos.dat"), crc + "|Patched Game|10|0|0|0|64|0|10=eaea\r\n");
  std::filesystem::create_directory(work.path() / "out");

  const ToolRun built = run({"build", "--output", "out/cart.GBA", romPath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_FALSE(std::filesystem::exists(work.path() / "Tarvos.GBA"));

  Bytes patched = rom;
  patched[0x10] = 0xEA;
  patched[0x11] = 0xEA;
  const nlohmann::json listed = runJson({"list", "--json", "out/cart.GBA"});
  ASSERT_EQ(listed["count"], 1);
  const nlohmann::json& game = listed["games"][0];
  EXPECT_EQ(game["title"], "PATCHED GAME");
  EXPECT_EQ(game["crc"], crc);
  EXPECT_EQ(game["dataCrc"], hex8(crcOf(patched)));
  EXPECT_NE(game["dataCrc"], game["crc"]);
  EXPECT_EQ(game["flags"], 16);
  EXPECT_EQ(game["scrollScale"], 256);  // 100 percent in 8.8 fixed point

  // The file keeps the stored title; the patch text was upper-cased by the build.
  EXPECT_EQ(readTextFile(work.file("tarvos.dat")), crc + "|Patched Game|10|0|0|0|64|0|10=EAEA\r\n");
}

// A file that cannot be an SNES ROM is refused by name and nothing is written; one of a bank or
// more without a header is built, with a note.
TEST_F(BuildCommand, AFileThatCannotBeARomIsRefusedAndOneWithoutHeaderIsNoted) {
  const std::string game = addRom("game.smc", makeLoRomFile(32768, 0, 0, 1, false));
  const std::string text = addRom("notarom.sfc", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  const ToolRun refusedRun = run({"build", game, text});
  EXPECT_NE(refusedRun.exitStatus, 0);
  EXPECT_THAT(refusedRun.err, HasSubstr(text + " is not an SNES ROM"));
  EXPECT_FALSE(std::filesystem::exists(work.file("Tarvos.GBA")));

  const std::string headerless = addRom("headerless.sfc", Bytes(65536, 0x55));
  const ToolRun built = run({"build", game, headerless});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_THAT(built.err, HasSubstr("tarvos-cli: note: " + headerless + " has no SNES header"));
}

// A tarvos.dat saved by a UTF-8 editor: its titles are read as UTF-8, said once with the file's
// name, and the image holds them in Latin-1 capitals.
TEST_F(BuildCommand, TitlesATextEditorSavedInUtf8AreReadAsUtf8AndNotedOnce) {
  const Bytes first = makeLoRomFile(32768, 0, 0, 1, false);
  const Bytes second = makeLoRomFile(32768, 0, 0, 2, false);
  const std::string firstPath = addRom("one.smc", first);
  const std::string secondPath = addRom("two.smc", second);
  writeTextFile(work.file("tarvos.dat"), hex8(crcOf(first)) + "|Pok\xC3\xA9mon Caf\xC3\xA9|0|0|0|0|64|0\r\n" +
                                             hex8(crcOf(second)) + "|\xC3\xA7" + "a va|0|0|0|0|64|0\r\n");
  const ToolRun built = run({"build", firstPath, secondPath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  const auto notes = lines(built.err);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& l) { return l.find("UTF-8") != std::string::npos; }),
            1)
      << built.err;
  EXPECT_THAT(built.err, HasSubstr("2 titles in " + work.file("tarvos.dat") + " are written in UTF-8"));
  const nlohmann::json listed = runJson({"list", "--json", "Tarvos.GBA"});
  EXPECT_EQ(listed["games"][0]["title"], "POK\xC3\x89MON CAF\xC3\x89");
  EXPECT_EQ(listed["games"][1]["title"],
            "\xC3\x87"
            "A VA");
}

// How the list is remembered depends on [config] savelist.
struct RememberCase {
  const char* name;
  friend void PrintTo(const RememberCase& c, std::ostream* os) { *os << c.name; }
  std::optional<std::string> settingsBefore;  // none: no tarvos.ini
  bool remembered;
  bool noRememberOption = false;  // --no-remember leaves tarvos.ini alone whatever it says
};

class RememberedList : public CliTest, public ::testing::WithParamInterface<RememberCase> {};

TEST_P(RememberedList, FollowsSaveList) {
  const RememberCase& c = GetParam();
  const std::string romPath = addRom("game.smc", makeLoRomFile(32768, 0, 0, 3, false));
  if (c.settingsBefore) writeTextFile(work.file("tarvos.ini"), *c.settingsBefore);

  const ToolRun built =
      c.noRememberOption ? run({"build", "--no-remember", romPath}) : run({"build", romPath});
  ASSERT_EQ(built.exitStatus, 0) << built.err;

  if (c.remembered) {
    const std::vector<std::string> settings = lines(readTextFile(work.file("tarvos.ini")));
    EXPECT_THAT(settings, ::testing::IsSupersetOf({std::string("count=1"), "0=" + romPath}));
    // No position of the longer list before stays behind.
    EXPECT_THAT(settings, ::testing::Not(::testing::Contains("1=/old/b.smc")));
  } else if (c.settingsBefore) {
    EXPECT_EQ(readTextFile(work.file("tarvos.ini")), *c.settingsBefore);
  } else {
    EXPECT_FALSE(std::filesystem::exists(work.path() / "tarvos.ini"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SaveList, RememberedList,
    ::testing::Values(
        RememberCase{"NoSettingsFile", std::nullopt, true},
        RememberCase{"SaveListMissing", std::string("[config]\r\nromdir=/roms\r\n"), true},
        RememberCase{"SaveListOne",
                     std::string("[config]\r\nsavelist=1\r\n[romlist]\r\ncount=2\r\n0=/old/a.smc\r\n"
                                 "1=/old/b.smc\r\n"),
                     true},
        RememberCase{"SaveListZero",
                     std::string("[config]\r\nsavelist=0\r\n[romlist]\r\ncount=1\r\n0=/old/a.smc\r\n"),
                     false},
        RememberCase{"NoRememberOptionWithSaveListOne",
                     std::string("[config]\r\nsavelist=1\r\n[romlist]\r\ncount=1\r\n0=/old/a.smc\r\n"), false,
                     true},
        RememberCase{"NoRememberOptionWithoutSettingsFile", std::nullopt, false, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BuildCommand, OutputGoesWhereEachFormOfTheOptionSays) {
  const std::string romPath = addRom("game.smc", makeLoRomFile(32768, 0, 0, 4, false));
  const std::vector<std::string> forms[] = {
      {"-o", "a.GBA"}, {"-ob.GBA"}, {"--output", "c.GBA"}, {"--output=d.GBA"}};
  for (const auto& form : forms) {
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), form.begin(), form.end());
    args.push_back(romPath);
    const ToolRun built = run(args);
    EXPECT_EQ(built.exitStatus, 0) << built.err;
  }
  for (const char* name : {"a.GBA", "b.GBA", "c.GBA", "d.GBA"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(work.path() / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(work.path() / "Tarvos.GBA"));
}

// The note on the stand-in engine comes exactly when the image starts with the built-in one.
TEST_F(BuildCommand, NotesTheStandInEngineOnlyWhenItIsUsed) {
  const std::string romPath = addRom("game.smc", makeLoRomFile(32768, 0, 0, 6, false));
  const struct {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    bool note;
  } cases[] = {
      {"no tarvos.bin", [](const TempDir&) {}, true},
      {"tarvos.bin is a folder",
       [](const TempDir& dir) { std::filesystem::create_directory(dir.path() / "tarvos.bin"); }, true},
      {"tarvos.bin present", [](const TempDir& dir) { writeFile(dir.file("tarvos.bin"), Bytes(192, 0x5A)); },
       false},
      // "assets export" writes the stand-in itself as tarvos.bin; it still cannot run games.
      {"tarvos.bin is the stand-in",
       [](const TempDir& dir) {
         const auto standIn = assetTable()[0].builtIn;
         writeFile(dir.file("tarvos.bin"), Bytes(standIn.begin(), standIn.end()));
       },
       true},
      {"tarvos.bin of the stand-in's size",
       [](const TempDir& dir) { writeOwnEngineFile(dir.file("tarvos.bin")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    const ToolRun built = runTool(dir.path(), {"build", romPath});
    EXPECT_EQ(built.exitStatus, 0) << built.err;
    if (c.note && std::string(c.name) == "tarvos.bin is the stand-in") {
      // Where tarvos.bin is there, it is the file to replace.
      EXPECT_EQ(built.err,
                "tarvos-cli: note: the image starts with the built-in stand-in engine, which "
                "cannot run games; the tarvos.bin in " +
                    dir.path().string() +
                    " is the stand-in itself: replace it with the engine image and build again.\n");
    } else if (c.note) {
      EXPECT_EQ(built.err,
                "tarvos-cli: note: the image starts with the built-in stand-in engine, which "
                "cannot run games; put the engine image in " +
                    dir.path().string() + " as tarvos.bin and build again.\n");
    } else {
      EXPECT_EQ(built.err, "");
    }
  }
}

// A refused build says why and leaves every file of the working directory as it was.
struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  // Makes the files the case needs in the ROM directory and gives the arguments.
  std::function<std::vector<std::string>(const TempDir& roms, const std::string& goodRom)> arguments;
  std::string message;  // a regular expression; '/' stands for the platform's path separator
};

// The message pattern as the platform writes paths: on Windows an absolute path (a '/' after a
// space or a quote) starts with a drive letter and the tool names files with '\\'.
std::string platformPattern(std::string_view pattern) {
#ifdef _WIN32
  std::string windows;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '/') {
      windows.push_back(pattern[i]);
    } else {
      const bool root = i > 0 && (pattern[i - 1] == ' ' || pattern[i - 1] == '"');
      windows += root ? "\\w:\\\\" : "\\\\";
    }
  }
  return windows;
#else
  return std::string(pattern);
#endif
}

class RefusedBuild : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedBuild, ChangesNothing) {
  const RefusalCase& c = GetParam();
  const Bytes good = makeLoRomFile(32768, 0, 0, 5, false);
  const std::string goodRom = addRom("good.smc", good);
  writeTextFile(work.file("tarvos.dat"), "12345678|Old Game|0|0|0|0|0|0\r\n");
  writeTextFile(work.file("tarvos.ini"),
                "[config]\r\nsavelist=1\r\n[romlist]\r\ncount=1\r\n0=/old/game.smc\r\n");
  writeFile(work.file("Tarvos.GBA"), earlierImage());
  const auto before = snapshotDirectory(work.path());

  const ToolRun refused = run(c.arguments(roms, goodRom));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.err, ::testing::ContainsRegex(platformPattern(c.message)));
  EXPECT_EQ(refused.out, "");
  // No engine image is there, yet no note: it concerns an image that was written.
  EXPECT_THAT(refused.err, Not(HasSubstr("stand-in")));
  EXPECT_EQ(snapshotDirectory(work.path()), before);
}

// What a cartridge image given as a ROM is refused with; name is a pattern of its file name.
std::string cartridgeMessage(const std::string& name) {
  return "/.*/" + name +
         " is a cartridge image, not a ROM file, so nothing was added\\.\n"
         "To start from the games it holds, take it apart into a working folder with\n"
         "tarvos-cli extract \"/.*/" +
         name + "\"\nNothing was written\\.";
}

// The limit applies to the assets' sizes (359196 built in) + the sum of (romSize + 68), and to the
// image itself; these sizes carry a copier header.
constexpr const char* kLimitMessage = "32MB size limit exceeded\\.\n\\(remove some games\\)";
constexpr std::uintmax_t kFileAtTheLimit = 33195168 + 512;

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedBuild,
    ::testing::Values(
        RefusalCase{"MissingRom",
                    [](const TempDir& roms, const std::string& good) {
                      return std::vector<std::string>{"build", good, roms.file("missing.smc")};
                    },
                    "Can't read ROM /.*/missing\\.smc: No such file or directory"},
        RefusalCase{"Directory",
                    [](const TempDir& roms, const std::string& good) {
                      return std::vector<std::string>{"build", good, roms.path().string()};
                    },
                    "Can't read ROM /.*: is a directory"},
        RefusalCase{"OutputInMissingDirectory",
                    [](const TempDir&, const std::string& good) {
                      return std::vector<std::string>{"build", "--output", "no/such/dir/x.GBA", good};
                    },
                    "Can't write to /.*/no/such/dir/x\\.GBA\\.\nReason: No such file or directory"},
        RefusalCase{"OutputIsDirectory",
                    [](const TempDir& roms, const std::string& good) {
                      std::filesystem::create_directory(roms.path() / "cart.GBA");
                      return std::vector<std::string>{"build", "--output=" + roms.file("cart.GBA"), good};
                    },
                    "Can't write to /.*/cart\\.GBA\\.\nReason: "},
        RefusalCase{"FourGamesOf8MiB",
                    [](const TempDir& roms, const std::string&) {
                      std::vector<std::string> args{"build"};
                      for (const char* name : {"a.smc", "b.smc", "c.smc", "d.smc"}) {
                        makeSparseFile(roms.file(name), 8u << 20);
                        args.push_back(roms.file(name));
                      }
                      return args;
                    },
                    kLimitMessage},
        RefusalCase{"TotalExactlyAtTheLimit",
                    [](const TempDir& roms, const std::string&) {
                      makeSparseFile(roms.file("huge.smc"), kFileAtTheLimit);
                      return std::vector<std::string>{"build", roms.file("huge.smc")};
                    },
                    kLimitMessage},
        // The estimate counts 68 bytes a game; the image takes 16 more with one game.
        RefusalCase{
            "ImageOneByteOverTheLimit",
            [](const TempDir& roms, const std::string&) {
              makeSparseFile(roms.file("huge.smc"), kFileAtTheLimit - 16 + 4);
              return std::vector<std::string>{"build", roms.file("huge.smc")};
            },
            "32MB size limit exceeded\\.\n\\(remove some games\\)\nThe image would take 33554436 bytes"},
        // A cartridge image is no ROM: by its name, whatever it holds, or by its layout behind
        // the built-in engine, whatever its name; the one message names the command to use.
        RefusalCase{"CartridgeImageByName",
                    [](const TempDir& roms, const std::string& good) {
                      writeFile(roms.file("Cart.GBA"), makeLoRomFile(32768, 0, 0, 7, false));
                      return std::vector<std::string>{"build", good, roms.file("Cart.GBA")};
                    },
                    cartridgeMessage("Cart\\.GBA")},
        RefusalCase{
            "CartridgeImageByLayout",
            [](const TempDir& roms, const std::string& good) {
              const ToolRun made = runTool(roms.path(), {"build", "--no-remember", "-o", "built.img", good});
              EXPECT_EQ(made.exitStatus, 0) << made.err;
              std::filesystem::rename(roms.path() / "built.img", roms.path() / "renamed.sfc");
              return std::vector<std::string>{"build", good, roms.file("renamed.sfc")};
            },
            cartridgeMessage("renamed\\.sfc")},
        // Its length does not fit in 32 bits: refused without reading it.
        RefusalCase{"RomOf4GiB",
                    [](const TempDir& roms, const std::string& good) {
                      makeSparseFile(roms.file("4g.smc"), (std::uintmax_t{1} << 32) + 32768);
                      return std::vector<std::string>{"build", good, roms.file("4g.smc")};
                    },
                    kLimitMessage}),
    [](const auto& param) { return std::string(param.param.name); });

// An image made with the working directory's own engine, of a size other than the built-in's, is
// known by its layout behind that engine, and no file is written.
TEST_F(BuildCommand, ACartridgeImageBehindTheWorkingDirectorysEngineIsRefused) {
  writeFile(work.file("tarvos.bin"), Bytes(1000, 0x5A));
  const std::string good = addRom("good.smc", makeLoRomFile(32768, 0, 0, 8, false));
  const ToolRun made = run({"build", "--no-remember", "-o", roms.file("made.img"), good});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  std::filesystem::rename(roms.path() / "made.img", roms.path() / "made.smc");
  std::filesystem::remove(work.file("Tarvos.GBA"));
  const auto before = snapshotDirectory(work.path());

  const ToolRun refused = run({"build", good, roms.file("made.smc")});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.err, HasSubstr(roms.file("made.smc") + " is a cartridge image"));
  EXPECT_THAT(refused.err, HasSubstr("tarvos-cli extract \"" + roms.file("made.smc") + "\""));
  EXPECT_EQ(snapshotDirectory(work.path()), before);
}

// An image of exactly 32 MiB fits the cartridge.
TEST_F(BuildCommand, ImageOfExactly32MiBBuilds) {
  const std::string huge = roms.file("huge.smc");
  makeSparseFile(huge, kFileAtTheLimit - 16);
  const ToolRun built = run({"build", "--output", "big.GBA", huge});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_EQ(std::filesystem::file_size(work.path() / "big.GBA"), 33554432u);
  static_assert(kFirstRecordOffset + 64 + 33195152 == 33554432);
}

// The asset files of the working directory count with their own sizes: one that can never fit
// refuses the build before any ROM is read.
TEST_F(BuildCommand, AssetFilePastTheLimitRefusesTheBuild) {
  makeSparseFile(work.path() / "background.bin", 40u << 20);
  const std::string rom = addRom("game.smc", makeLoRomFile(32768, 0, 0, 9, false));
  const ToolRun refused = run({"build", rom});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.err, ::testing::ContainsRegex(kLimitMessage));
  EXPECT_THAT(refused.err, HasSubstr("the limit is 33554432"));
  EXPECT_EQ(refused.out, "");
  // Only the asset file is there: no image, no database, no list, no temporary file.
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(work.path())) {
    names.push_back(item.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"background.bin"});
}

// A database or settings file that exists but cannot be read is never replaced.
class UnreadableStateFile : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableStateFile, RefusesTheBuild) {
  const std::string name = GetParam();
  std::filesystem::create_directory(work.path() / name);
  writeTextFile(work.file(name + "/keep"), "kept");
  const auto before = snapshotDirectory(work.path());

  const ToolRun refused = run({"build", addRom("game.smc", makeLoRomFile(32768, 0, 0, 9, false))});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.err, HasSubstr(work.file(name)));
  EXPECT_EQ(snapshotDirectory(work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableStateFile, ::testing::Values("tarvos.dat", "tarvos.ini"),
                         [](const auto& param) {
                           std::string name = param.param;
                           return name.substr(name.find('.') + 1);
                         });

}  // namespace
}  // namespace tarvos::test
