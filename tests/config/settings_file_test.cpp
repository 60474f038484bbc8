#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/ini_file.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/file_identity.h"
#include "files/native_path.h"
#include "files/path.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>

#include "files/wide_text.h"
#endif

namespace tarvos {
namespace {

using test::readTextFile;
using test::TempDir;
using test::writeTextFile;

// The names in a folder, but for the lock file, which every write makes and leaves for the next.
std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != DirectoryLock::kFileName) names.push_back(name);
  }
  return names;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const std::vector<RememberedGame>& games) {
  Pairs pairs;
  for (const RememberedGame& game : games) pairs.emplace_back(game.directory, game.fileName);
  return pairs;
}

class SettingsFileTest : public ::testing::Test {
protected:
  TempDir dir;
  std::string path = dir.file("tarvos.ini");
  SettingsFile settings{path};
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  EXPECT_TRUE(settings.readSaveList());
  EXPECT_EQ(settings.readRomDir(), ".");
  EXPECT_TRUE(settings.readRomList().empty());

  ASSERT_TRUE(settings.writeSaveList(false).ok());
  EXPECT_EQ(readTextFile(path), "[config]\r\nsavelist=0\r\n");
  EXPECT_FALSE(settings.readSaveList());
}

TEST_F(SettingsFileTest, SaveListIsTickedUnlessTheValueReadsAsZero) {
  const std::pair<const char*, bool> cases[] = {
      {"[config]\n", true},               // key missing
      {"[config]\nsavelist=0\n", false},  //
      {"[config]\nsavelist=1\n", true},   //
      {"[config]\nsavelist=2\n", true},   //
      {"[config]\nsavelist=-1\n", true},  //
      {"[config]\nsavelist= 00 \n", false},
      {"[config]\nsavelist=abc\n", false},  // no digits read as 0
      {"[config]\nsavelist=0x1\n", false},  // decimal only: the digits stop at x
      {"[config]\nsavelist=1abc\n", true},
      {"[config]\nsavelist=\n", true},    // empty counts as missing
      {"[CONFIG]\nSAVELIST=0\n", false},  //
      {"[romlist]\nsavelist=0\n", true},  // other section
  };
  for (const auto& [text, ticked] : cases) {
    writeTextFile(path, text);
    EXPECT_EQ(settings.readSaveList(), ticked) << text;
  }
}

TEST_F(SettingsFileTest, WritesKeepOtherLinesAndReadsSeeTheFileAsItIsNow) {
  writeTextFile(path, "; mine\n[Config]\nSaveList=1\nextra=keep me\n[romlist]\ncount=0\n");
  ASSERT_TRUE(settings.writeSaveList(false).ok());
  ASSERT_TRUE(settings.writeRomDir("/home/me/snes roms").ok());
  EXPECT_EQ(readTextFile(path),
            "; mine\r\n[Config]\r\nSaveList=0\r\nextra=keep me\r\nromdir=/home/me/snes roms\r\n"
            "[romlist]\r\ncount=0\r\n");

  // Another program changes the file between calls: nothing is cached.
  writeTextFile(path, "[config]\nromdir=/elsewhere\nsavelist=1\n");
  EXPECT_EQ(settings.readRomDir(), "/elsewhere");
  EXPECT_TRUE(settings.readSaveList());
}

TEST_F(SettingsFileTest, StandInNoteIsAKeyOfItsOwnSectionAndKeepsEveryOtherLine) {
  EXPECT_FALSE(settings.readStandInNoted());
  const std::string before = "; mine\r\n[config]\r\nsavelist=0\r\n[romlist]\r\ncount=1\r\n0=/r/a.smc\r\n";
  writeTextFile(path, before);
  EXPECT_FALSE(settings.readStandInNoted());
  ASSERT_TRUE(settings.writeStandInNoted().ok());
  EXPECT_EQ(readTextFile(path), before + "\r\n[tarvos]\r\nstandinnoted=1\r\n");
  EXPECT_TRUE(settings.readStandInNoted());
  // The other keys read as before.
  EXPECT_FALSE(settings.readSaveList());
  EXPECT_EQ(pairsOf(settings.readRomList()), (Pairs{{"/r", "a.smc"}}));
}

TEST_F(SettingsFileTest, WriteThroughALinkKeepsTheLink) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links on Windows needs a privilege ordinary users lack";
#endif
  std::filesystem::create_directory(dir.file("kept"));
  const std::string real = dir.file("kept") + kPathSeparator + "settings.ini";
  writeTextFile(real, "[config]\nsavelist=1\n");
  std::filesystem::create_symlink(real, path);

  ASSERT_TRUE(settings.writeSaveList(false).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(readTextFile(real), "[config]\r\nsavelist=0\r\n");
  EXPECT_FALSE(settings.readSaveList());
}

TEST_F(SettingsFileTest, RomDirIsReadWhole) {
  EXPECT_EQ(settings.readRomDir(), ".");
  writeTextFile(path, "[config]\nromdir=\n");
  EXPECT_EQ(settings.readRomDir(), ".");

  // Made with append: GCC 12's -O3 warns of "/" + std::string (a false -Wrestrict).
  const std::string longDirectory = std::string("/").append(300, 'd').append("/ with blanks ");
  ASSERT_TRUE(settings.writeRomDir(longDirectory).ok());
  EXPECT_EQ(settings.readRomDir(), longDirectory);
}

// The file holds exactly the list last remembered: a shorter list leaves none of the positions
// of a longer one (the Windows reader would find them by their count as well), while the keys
// and lines a user wrote stay where they were.
TEST_F(SettingsFileTest, RomListRoundTripsAndAShorterListLeavesNoOldPosition) {
  const std::vector<std::string> five = {"/a/1.smc", "/a/2.smc", "/b/3.smc", "/c/4.smc", "/d/5.smc"};
  ASSERT_TRUE(settings.writeRomList(five).ok());
  EXPECT_EQ(pairsOf(settings.readRomList()),
            (Pairs{{"/a", "1.smc"}, {"/a", "2.smc"}, {"/b", "3.smc"}, {"/c", "4.smc"}, {"/d", "5.smc"}}));

  ASSERT_TRUE(settings.writeRomList({"/x/new.smc", "/a/2.smc", "/y/z/" + std::string(20000, 'n')}).ok());
  EXPECT_EQ(readTextFile(path), "[romlist]\r\ncount=3\r\n0=/x/new.smc\r\n1=/a/2.smc\r\n2=/y/z/" +
                                    std::string(20000, 'n') + "\r\n");
  EXPECT_EQ(pairsOf(settings.readRomList()),
            (Pairs{{"/x", "new.smc"}, {"/a", "2.smc"}, {"/y/z", std::string(20000, 'n')}}));

  // Twelve positions by hand, in any order and spelling of the count, among a user's lines.
  std::string twelve = "; my games\r\n[config]\r\nsavelist=1\r\n\r\n[RomList]\r\nnote=kept\r\n";
  for (int position = 11; position >= 0; --position) {
    twelve += std::to_string(position) + "=/old/" + std::to_string(position) + ".smc\r\n";
    if (position == 6) twelve += "COUNT = 12\r\n; between\r\n";
  }
  twelve += "01=/not/a/position.smc\r\n\r\n[other]\r\n3=/a/third.smc\r\n";
  writeTextFile(path, twelve);
  ASSERT_TRUE(settings.writeRomList({"/only/one.smc"}).ok());
  EXPECT_EQ(readTextFile(path),
            "; my games\r\n[config]\r\nsavelist=1\r\n\r\n[RomList]\r\nnote=kept\r\n"
            "count=1\r\n0=/only/one.smc\r\n; between\r\n01=/not/a/position.smc\r\n\r\n"
            "[other]\r\n3=/a/third.smc\r\n");
  EXPECT_EQ(pairsOf(settings.readRomList()), (Pairs{{"/only", "one.smc"}}));

  // An empty list leaves count=0 and no position; a list into a file without the section adds it.
  ASSERT_TRUE(settings.writeRomList({}).ok());
  EXPECT_EQ(IniFile::parse(readTextFile(path)).get("romlist", "0"), std::nullopt);
  EXPECT_EQ(IniFile::parse(readTextFile(path)).get("romlist", "count"), "0");
  writeTextFile(path, "[config]\r\nsavelist=1\r\n");
  ASSERT_TRUE(settings.writeRomList({"/a/b.smc"}).ok());
  EXPECT_EQ(readTextFile(path), "[config]\r\nsavelist=1\r\n\r\n[romlist]\r\ncount=1\r\n0=/a/b.smc\r\n");
}

// The text of a new settings file made in pieces (for a list too long to hold) remembers the
// list as the settings file reads it: paths with blanks at their ends kept, one with a line
// break refused.
TEST_F(SettingsFileTest, ARememberedListMadeInPiecesReadsBack) {
  const std::vector<std::string> paths = {"/a/1.smc", "/b/ spaced .sfc", "/c/\"quoted\"",
                                          "/d/caf\xC3\xA9.sfc"};
  std::string text = rememberedListHead(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::optional<std::string> line = rememberedListLine(i, paths[i]);
    ASSERT_TRUE(line) << paths[i];
    text += *line;
  }
  EXPECT_EQ(text.substr(0, 56), "[config]\r\nsavelist=1\r\n\r\n[romlist]\r\ncount=4\r\n0=/a/1.smc\r\n");
  writeTextFile(path, text);
  EXPECT_TRUE(settings.readSaveList());
  EXPECT_EQ(
      pairsOf(settings.readRomList()),
      (Pairs{{"/a", "1.smc"}, {"/b", " spaced .sfc"}, {"/c", "\"quoted\""}, {"/d", "caf\xC3\xA9.sfc"}}));
  EXPECT_FALSE(rememberedListLine(0, "/e/line\nbreak.sfc"));
  EXPECT_FALSE(rememberedListLine(0, "/e/return\r.sfc"));
}

TEST_F(SettingsFileTest, RomListReadsOnlyUsablePositionsBelowTheCount) {
  const std::pair<const char*, Pairs> cases[] = {
      {"[romlist]\n0=/a/x\n", {}},                      // count missing
      {"[romlist]\ncount=0\n0=/a/x\n", {}},             //
      {"[romlist]\ncount=-2\n0=/a/x\n", {}},            //
      {"[romlist]\ncount=abc\n0=/a/x\n", {}},           //
      {"[romlist]\ncount=\n0=/a/x\n", {}},              //
      {"[romlist]\ncount=2\n1=/a/x\n", {{"/a", "x"}}},  // position 0 missing
      {"[romlist]\ncount=2\n0=x.smc\n1=\n", {}},        // no separator, empty
      {"[romlist]\ncount=1\n0=/games/sub/x.smc\n", {{"/games/sub", "x.smc"}}},
      {"[romlist]\ncount=1\n0=/games/\n", {{"/games", ""}}},
      {"[romlist]\ncount=1\n0=/x.smc\n", {{"", "x.smc"}}},
      {"[romlist]\ncount=1\n0=/a/x\n1=/b/y\n", {{"/a", "x"}}},  // beyond the count
      {"[romlist]\ncount=2\n1=/b/y\n0=/a/x\n", {{"/a", "x"}, {"/b", "y"}}},
      {"[romlist]\ncount=2\n01=/b/y\n0=/a/x\n", {{"/a", "x"}}},  // not how 1 is written
      {"[romlist]\ncount=2\n0=/a/x\n0=/b/y\n", {{"/a", "x"}}},   // first key counts
      {"[ROMLIST]\nCOUNT=1\n0=/a/x\n", {{"/a", "x"}}},
      {"[romlist]\ncount=99999999999\n0=/a/x\n7=/b/y\n", {{"/a", "x"}, {"/b", "y"}}},
  };
  for (const auto& [text, expected] : cases) {
    writeTextFile(path, text);
    EXPECT_EQ(pairsOf(settings.readRomList()), expected) << text;
  }
}

// Windows takes '/' and '\\' alike between names, so a remembered path holding either splits at
// the last of them; elsewhere a backslash is part of a name.
TEST_F(SettingsFileTest, RomListSplitsAtTheSeparatorsOfThePlatform) {
#ifdef _WIN32
  const std::pair<const char*, Pairs> cases[] = {
      {"C:\\games\\x.smc", {{"C:\\games", "x.smc"}}},
      {"C:/games/x.smc", {{"C:/games", "x.smc"}}},
      {"C:\\games/sub\\x.smc", {{"C:\\games/sub", "x.smc"}}},
      {"C:\\games\\sub/x.smc", {{"C:\\games\\sub", "x.smc"}}},
      {"\\\\server\\share/x.smc", {{"\\\\server\\share", "x.smc"}}},
  };
#else
  const std::pair<const char*, Pairs> cases[] = {
      {"/games/x.smc", {{"/games", "x.smc"}}},
      {"/games/sub\\x.smc", {{"/games", "sub\\x.smc"}}},
      {"C:\\games\\x.smc", {}},
  };
#endif
  for (const auto& [value, expected] : cases) {
    writeTextFile(path, std::string("[romlist]\r\ncount=1\r\n0=") + value + "\r\n");
    EXPECT_EQ(pairsOf(settings.readRomList()), expected) << value;
  }
}

TEST_F(SettingsFileTest, RomListSplitsOffTheMembersOfArchives) {
  const std::string set = dir.file("set.zip");
  writeTextFile(set, "");
  const auto parts = splitAtLastSeparator(set);
  ASSERT_TRUE(parts);
  ASSERT_TRUE(
      settings.writeRomList({set + "|sub/a.sfc", set, dir.file("b|c.sfc"), dir.file("gone.7z") + "|x.smc"})
          .ok());
  const std::vector<RememberedGame> games = settings.readRomList();
  ASSERT_EQ(games.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {parts->first, "set.zip", "sub/a.sfc"},
      {parts->first, "set.zip", ""},
      {parts->first, "b|c.sfc", ""},
      {parts->first, "gone.7z", "x.smc"},
  };
  for (std::size_t i = 0; i < games.size(); ++i) {
    EXPECT_EQ((std::vector<std::string>{games[i].directory, games[i].fileName, games[i].member}), expected[i])
        << i;
  }
}

// A settings file larger than any the program writes (more than 8 MiB, or more than 262,144
// lines) is not read, so that it takes bounded memory: reads give the defaults, and a write
// fails naming the file and the bound, leaving it as it is. One just within the bounds reads.
TEST_F(SettingsFileTest, AFilePastTheBoundsIsLeftAsItIs) {
  const std::string head = "[config]\r\nsavelist=0\r\nromdir=/kept\r\n[romlist]\r\ncount=2\r\n0=/a/1.smc\r\n";
  const struct {
    const char* what;
    std::string text;
    std::string reason;
  } cases[] = {
      {"one long line", head + "1=/a/" + std::string(9 << 20, 'x') + "\r\n",
       "it is larger than 8388608 bytes"},
      {"many lines", head + std::string(300000, '\n'), "it has more than 262144 lines (from line 262145 on)"},
      {"NULs", std::string(9 << 20, '\0'), "it is larger than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeTextFile(path, c.text);
    EXPECT_TRUE(settings.readSaveList()) << "the default";
    EXPECT_EQ(settings.readRomDir(), ".");
    EXPECT_TRUE(settings.readRomList().empty());
    const Status written = settings.writeRomList({"/b/2.smc"});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.message().find("Can't read " + path + ": " + c.reason), std::string::npos)
        << written.message();
    EXPECT_TRUE(readTextFile(path) == c.text) << "left as it is";
  }
  writeTextFile(path, head + std::string(262000, '\n'));
  EXPECT_FALSE(settings.readSaveList());
  EXPECT_EQ(settings.readRomDir(), "/kept");
  EXPECT_EQ(settings.readRomList().size(), 1u);
}

TEST_F(SettingsFileTest, AWriteThatChangesNothingLeavesTheFileAsItIs) {
  ASSERT_TRUE(settings.writeRomList({"/a/1.smc", "/a/2.smc"}).ok());
  ASSERT_TRUE(settings.writeSaveList(true).ok());
  const std::optional<FileIdentity> before = fileIdentity(path);
  ASSERT_TRUE(before);
  // Each write replaces the file with a new one, unless the bytes would be the same.
  ASSERT_TRUE(settings.writeRomList({"/a/1.smc", "/a/2.smc"}).ok());
  ASSERT_TRUE(settings.writeSaveList(true).ok());
  EXPECT_EQ(fileIdentity(path), before);
  ASSERT_TRUE(settings.writeSaveList(false).ok());
  EXPECT_NE(fileIdentity(path), before);
  EXPECT_FALSE(settings.readSaveList());
}

TEST_F(SettingsFileTest, RemembersPathsInAnyScript) {
  const std::string folder =
      dir.file("\u03a0\u03b1\u03b9\u03c7\u03bd\u03af\u03b4\u03b9\u03b1 \u30b2\u30fc\u30e0");
  ASSERT_TRUE(std::filesystem::create_directory(fileSystemPath(folder)));
  const std::string rom = joinPath(folder, "\u00dcber.smc");
  writeTextFile(rom, "rom");
  ASSERT_TRUE(settings.writeRomDir(folder).ok());
  ASSERT_TRUE(settings.writeRomList({rom}).ok());

  EXPECT_EQ(settings.readRomDir(), folder);
  EXPECT_EQ(pairsOf(settings.readRomList()), (Pairs{{folder, "\u00dcber.smc"}}));
  EXPECT_NE(openRegularFileForReading(rom), nullptr);
}

#ifdef _WIN32
// A settings file written by an older program holds its paths in the ANSI code page. Such a
// path is not valid UTF-8; it is read in that code page, so the remembered games still open.
TEST_F(SettingsFileTest, PathsInTheAnsiCodePageStillOpen) {
  const std::wstring name = L"\u00dcbung \u00e9t\u00e9";
  char ansi[64];
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
  if (length <= 0 || lossy) GTEST_SKIP() << "the ANSI code page here has no " << pathText(name);
  const std::string ansiFolder = dir.file("") + ansi;
  ASSERT_FALSE(isValidUtf8(ansiFolder));
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() / name));
  writeTextFile(pathText(dir.path() / name / "game.smc"), "rom");

  writeTextFile(path, "[config]\r\nromdir=" + ansiFolder + "\r\n[romlist]\r\ncount=1\r\n0=" + ansiFolder +
                          "\\game.smc\r\n");
  EXPECT_EQ(settings.readRomDir(), ansiFolder) << "kept as stored";
  const std::vector<RememberedGame> games = settings.readRomList();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].directory, ansiFolder);
  EXPECT_NE(openRegularFileForReading(joinPath(games[0].directory, games[0].fileName)), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(fileSystemPath(settings.readRomDir())));

  // Writing keeps the lines the older program wrote.
  ASSERT_TRUE(settings.writeSaveList(false).ok());
  EXPECT_NE(readTextFile(path).find("romdir=" + ansiFolder + "\r\n"), std::string::npos);
}
#endif

TEST_F(SettingsFileTest, WriteIntoMissingDirectoryFailsAndCreatesNothing) {
  const std::string missing = dir.file("no such dir") + kPathSeparator + "tarvos.ini";
  SettingsFile inMissing(missing);
  const Status status = inMissing.writeSaveList(true);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(missing), std::string::npos) << status.message();
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverReplaced) {
  // A settings path that exists but cannot be read gives the defaults to reads, and every
  // write fails instead of replacing what is there with a file that lost its lines.
  struct Unreadable {
    const char* what;
    void (*make)(const std::string& path);
    bool (*unchanged)(const std::string& path);
  };
  const Unreadable cases[] = {
    {"a directory",
     [](const std::string& at) {
       std::filesystem::create_directory(at);
       writeTextFile(at + kPathSeparator + "inside", "kept");
     },
     [](const std::string& at) {
       return std::filesystem::is_directory(at) && readTextFile(at + kPathSeparator + "inside") == "kept";
     }},
// A link needs a privilege on Windows; the browser's file system reads links back as absolute
// paths, so the check that it is unchanged cannot be made there.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    {"a link to itself", [](const std::string& at) { std::filesystem::create_symlink("tarvos.ini", at); },
     [](const std::string& at) {
       return std::filesystem::read_symlink(at) == std::filesystem::path("tarvos.ini");
     }},
#endif
  };
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    const std::string at = here.file("tarvos.ini");
    c.make(at);
    SettingsFile unreadable(at);
    EXPECT_TRUE(unreadable.readSaveList());
    EXPECT_EQ(unreadable.readRomDir(), ".");
    EXPECT_TRUE(unreadable.readRomList().empty());

    const Status statuses[] = {unreadable.writeSaveList(false), unreadable.writeRomDir("/x"),
                               unreadable.writeRomList({"/a/b"})};
    for (const Status& status : statuses) {
      ASSERT_FALSE(status.ok());
      EXPECT_NE(status.message().find(at), std::string::npos) << status.message();
    }
    EXPECT_TRUE(c.unchanged(at));
    EXPECT_EQ(namesIn(here.path()), std::vector<std::string>{"tarvos.ini"});
  }
}

TEST_F(SettingsFileTest, ValueWithLineBreakIsRefusedAndTheFileStaysAsItWas) {
  const std::string before = "[config]\nsavelist=1\n";
  writeTextFile(path, before);
  const Status statuses[] = {settings.writeRomDir("/a\n[config]\nsavelist=0"),
                             settings.writeRomList({"/a/1.smc", "/a/2\r.smc"})};
  for (const Status& status : statuses) {
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  }
  EXPECT_EQ(readTextFile(path), before);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tarvos.ini"});
}

}  // namespace
}  // namespace tarvos
