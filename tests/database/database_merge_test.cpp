// Saving merges with the file as it is on disk, so that games another program added stay; lines
// that cannot be read are counted and kept whole in tarvos.dat.bak before a save drops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>
#include <random>
#include <string>

#include "database/database_file.h"
#include "database/external_sort.h"
#include "files/file.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

GameSettings record(std::uint32_t crc, std::string_view title, std::uint32_t flags = 0) {
  GameSettings settings;
  settings.crc = crc;
  setTitle(settings, title);
  settings.flags = flags;
  return settings;
}

std::string toHex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

SettingsDatabase storeOf(std::initializer_list<GameSettings> records) {
  SettingsDatabase database;
  for (const GameSettings& settings : records) database.storeCopy(settings);
  return database;
}

// A save of the changes writes back only what this program changed since it loaded the file:
// a record another program replaced meanwhile, which this one only read, stays replaced.
TEST(DatabaseMerge, ASaveOfTheChangesKeepsWhatAnotherProgramReplacedMeanwhile) {
  struct Case {
    const char* what;
    std::function<void(SettingsDatabase&)> change;  // what this program does after loading
    std::string expected;                           // the file after its save
  };
  const std::string loaded = "00000001|Known|0|0|0|0|0|0|10=ea\r\n00000002|Other|0|0|0|0|0|0\r\n";
  // Another program's replacement of both records, made after the load.
  const std::string replaced = "00000001|Replaced|5|0|0|0|0|0\r\n00000002|Replaced too|6|0|0|0|0|0\r\n";
  const std::vector<Case> cases = {
      {"only read", [](SettingsDatabase&) {}, replaced},
      {"stored again unchanged, as a panel does",
       [](SettingsDatabase& database) { database.storeCopy(*database.findByCrc(2)); }, replaced},
      {"a field changed",
       [](SettingsDatabase& database) {
         GameSettings changed = *database.findByCrc(2);
         changed.flags = 9;
         database.storeCopy(changed);
       },
       "00000002|Other|9|0|0|0|0|0\r\n00000001|Replaced|5|0|0|0|0|0\r\n"},
      {"a new game", [](SettingsDatabase& database) { database.storeCopy(record(3, "Added")); },
       "00000003|Added|0|0|0|0|0|0\r\n" + replaced},
      {"a shared patch text changed in place, as a build upper-cases it",
       [](SettingsDatabase& database) { *database.findByCrc(1)->patchText = "|10=EA\n"; },
       "00000001|Known|0|0|0|0|0|0|10=EA\r\n00000002|Replaced too|6|0|0|0|0|0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string path = folder.file("tarvos.dat");
    test::writeTextFile(path, loaded);
    SettingsDatabase database;
    ASSERT_TRUE(loadDatabaseFile(database, path).ok());
    c.change(database);
    test::writeTextFile(path, replaced);
    ASSERT_TRUE(saveDatabaseChanges(database, path).ok());
    EXPECT_EQ(test::readTextFile(path), c.expected);
    EXPECT_EQ(database.changes().size(), 0u) << "saved: nothing left to write back";
  }
}

// A line of the file is written as the record a load takes from it, in the writer's format.
TEST(DatabaseMerge, GamesOnlyTheFileKnowsKeepTheirRecord) {
  // Lines as a user may write them by hand: lower case, blanks, "0x", a short line, LF alone.
  const std::string onDisk =
      "00000002|Zed|1|0|0|0|0|0\r\n"
      "  0x3|middle|a|0x5\n"
      "00000001|Old title|1|0|0|0|0|0|1F0=EA\r\n"
      "00000004|First copy|1\r\n"
      "00000004|Second copy|2\r\n";
  const SettingsDatabase mine = storeOf({record(1, "New title", 7), record(5, "Alpha")});
  EXPECT_EQ(mergeDatabaseText(mine, onDisk),
            "00000005|Alpha|0|0|0|0|0|0\r\n"
            "00000003|middle|A|5|0|0|0|0\r\n"
            "00000001|New title|7|0|0|0|0|0\r\n"    // this run's record wins for a crc it knows
            "00000004|Second copy|2|0|0|0|0|0\r\n"  // the line a load would take: the last one
            "00000002|Zed|1|0|0|0|0|0\r\n");
}

TEST(DatabaseMerge, AnEmptyStoreLeavesTheFileAsItReads) {
  const std::string onDisk = "00000002|B|1|0|0|0|0|0\r\n00000001|A|1|0|0|0|0|0\r\n";
  EXPECT_EQ(mergeDatabaseText(SettingsDatabase(), onDisk),
            "00000001|A|1|0|0|0|0|0\r\n00000002|B|1|0|0|0|0|0\r\n");
}

TEST(DatabaseMerge, UnreadLinesAreCountedButNotBlankOnes) {
  const struct {
    const char* what;
    std::string text;
    std::size_t unread;
  } cases[] = {
      {"records only", "00000001|A|1\r\n00000002|B\n", 0},
      {"blank lines", "\r\n   \r\n\t\n00000001|A|1\r\n\n", 0},
      {"a typo in the crc", "0000000G|A|1\r\n", 1},             // the digits before the G are crc 0
      {"a word of hexadecimal letters", "added later\r\n", 0},  // crc A, as the reader takes it
      {"no number first", "My notes\r\nx00000001|A|1\r\n00000001|A|1\r\n", 2},
      {"crc 0 as the writer writes it", "00000000|Zero|1|0|0|0|0|0\r\n", 0},
      {"crc 0 written otherwise", "0|Zero|1|0|0|0|0|0\r\n", 1},
      {"a title line alone", "|Title|1\n", 1},
      {"no line break at the end", "00000001|A\r\nlast words", 1},
  };
  for (const auto& c : cases) {
    SettingsDatabase database;
    EXPECT_EQ(readDatabaseText(database, c.text).unreadLines, c.unread) << c.what;
  }
}

// The lines a save keeps are written straight from the file's text when they are in order, and
// sorted first when they are not: the file's order must never change what is written. Titles
// that differ only in case, that begin a longer one, that are the same in their first 31
// characters or hold a CR, the same title as a record of the store, a crc written twice.
TEST(DatabaseMerge, TheFileInOrderOrNotGivesTheSameText) {
  const SettingsDatabase mine = storeOf({record(0x10, "beta"), record(0x11, "Mid")});
  const std::vector<std::string> keptInOrder = {
      "00000040|ABCDEFGHIJKLMNOPQRSTUVWXYZ01234X|0",
      "00000041|abcdefghijklmnopqrstuvwxyz01234A|0",
      "00000003|alpha|1|0|0|0|0|0",
      "00000005|ALPHA|0|0|0|0|0|0",
      "00000012|Alphabet|0|0|0|0|0|0",
      "00000001|beta|2",
      "00000020|Beta|3",
      "00000030|Ze\rta|4",
  };
  // The store's records go before kept lines of the same title, and replace the line of their crc.
  const std::string expected =
      "00000040|ABCDEFGHIJKLMNOPQRSTUVWXYZ01234|0|0|0|0|0|0\r\n"
      "00000041|abcdefghijklmnopqrstuvwxyz01234|0|0|0|0|0|0\r\n"
      "00000003|alpha|1|0|0|0|0|0\r\n"
      "00000005|ALPHA|0|0|0|0|0|0\r\n"
      "00000012|Alphabet|0|0|0|0|0|0\r\n"
      "00000010|beta|0|0|0|0|0|0\r\n"
      "00000001|beta|2|0|0|0|0|0\r\n"
      "00000020|Beta|3|0|0|0|0|0\r\n"
      "00000011|Mid|0|0|0|0|0|0\r\n"
      "00000030|Ze ta|4|0|0|0|0|0\r\n";
  const auto textOf = [](const std::vector<std::string>& lines) {
    std::string text = "00000011|Mid as it was|9\r\n# a note\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  std::vector<std::string> reversed(keptInOrder.rbegin(), keptInOrder.rend());
  std::vector<std::string> twice = keptInOrder;
  twice.insert(twice.begin(), "00000005|an older alpha|7");  // the later line of crc 5 counts
  const struct {
    const char* what;
    std::string onDisk;
  } cases[] = {
      {"in order", textOf(keptInOrder)},
      {"reversed", textOf(reversed)},
      {"a crc twice", textOf(twice)},
      {"line feeds alone",
       [&] {
         std::string text;
         for (const std::string& line : keptInOrder) text += line + "\n";
         return text;
       }()},
  };
  for (const auto& c : cases) {
    DatabaseTextReport report;
    EXPECT_EQ(mergeDatabaseText(mine, c.onDisk, &report), expected) << c.what;
    EXPECT_EQ(report.unreadLines, c.onDisk.find("# a note") == std::string::npos ? 0u : 1u) << c.what;
  }
}

// A save is written to the file piece by piece as it is merged; one of many pieces is the text
// the merge gives, every line whole.
TEST(DatabaseMerge, ALargeSaveIsWrittenWhole) {
  test::TempDir folder;
  const std::string path = folder.file("tarvos.dat");
  std::string onDisk;
  SettingsDatabase mine;
  for (std::uint32_t n = 1; n <= 3000; ++n) {
    const std::string title = "Game number " + std::to_string(100000 + n);
    onDisk +=
        (n % 2 ? "0000" : "1000") + std::to_string(1000 + n) + "|" + title + " of the file|1|0|0|0|0|0\r\n";
    mine.storeCopy(record(0x20000000u + n, title + " of mine", n));
  }
  test::writeTextFile(path, onDisk);
  const std::string expected = mergeDatabaseText(mine, onDisk);
  ASSERT_GT(expected.size(), 3u * 65536);
  ASSERT_TRUE(saveDatabaseFile(mine, path).ok());
  EXPECT_EQ(test::readTextFile(path), expected);
  SettingsDatabase reloaded;
  ASSERT_TRUE(loadDatabaseFile(reloaded, path).ok());
  EXPECT_EQ(reloaded.size(), 6000u);
}

// A store loaded from a file holds its records in one block; games stored afterwards go beside
// it. Both are found, visited in crc order, and only what was stored anew counts as changed.
TEST(DatabaseMerge, ALoadedStoreTakesMoreGames) {
  test::TempDir folder;
  const std::string path = folder.file("tarvos.dat");
  test::writeTextFile(
      path, "00000030|C|1\r\n00000010|A|1\r\n00000050|E|1\r\n00000010|A again|2\r\n00000020|B|1\r\n");
  SettingsDatabase database;
  ASSERT_TRUE(loadDatabaseFile(database, path).ok());
  ASSERT_EQ(database.size(), 4u);
  EXPECT_EQ(titleText(*database.findByCrc(0x10)), "A again") << "the later line of a crc";
  EXPECT_EQ(database.changes().size(), 0u);

  database.storeCopy(record(0x05, "First"));
  database.storeCopy(record(0x40, "Between"));
  database.storeCopy(record(0x60, "Last"));
  database.storeCopy(record(0x20, "B changed", 2));
  database.storeCopy(*database.findByCrc(0x30));  // the same again: no change
  std::vector<std::uint32_t> visited;
  database.enumerate([&](const GameSettings& settings) { visited.push_back(settings.crc); });
  EXPECT_EQ(visited, (std::vector<std::uint32_t>{0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
  for (const std::uint32_t crc : visited) EXPECT_NE(database.findByCrc(crc), nullptr) << crc;
  EXPECT_EQ(titleText(*database.findByCrc(0x20)), "B changed");

  std::vector<std::uint32_t> changed;
  database.changes().enumerate([&](const GameSettings& settings) { changed.push_back(settings.crc); });
  EXPECT_EQ(changed, (std::vector<std::uint32_t>{0x05, 0x20, 0x40, 0x60}));
}

// An import's records are merged into the file without a store of them: the choice is told
// which crcs the file has, and what it does not take leaves the file's line as it stands.
TEST(DatabaseMerge, RecordsMergedIntoTheFileAsTheChoiceSays) {
  const std::string onDisk = "00000001|A|1\r\n00000002|B|2\r\n";
  const std::vector<GameSettings> records = {record(2, "B new", 5), record(3, "C", 6)};
  const struct {
    bool replace;
    std::string expected;
  } cases[] = {
      {false, "00000001|A|1|0|0|0|0|0\r\n00000002|B|2|0|0|0|0|0\r\n00000003|C|6|0|0|0|0|0\r\n"},
      {true, "00000001|A|1|0|0|0|0|0\r\n00000002|B new|5|0|0|0|0|0\r\n00000003|C|6|0|0|0|0|0\r\n"},
  };
  for (const auto& c : cases) {
    test::TempDir folder;
    const std::string path = folder.file("tarvos.dat");
    test::writeTextFile(path, onDisk);
    ImportedRecords imported;
    for (const GameSettings& settings : records) ASSERT_TRUE(imported.add(settings).ok());
    std::vector<std::pair<std::uint32_t, bool>> asked;
    const Status saved =
        mergeIntoDatabaseFile(path, imported, [&](const GameSettings& settings, bool inFile) {
          asked.emplace_back(settings.crc, inFile);
          return !inFile || c.replace;
        });
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, bool>>{{2, true}, {3, false}}));
    EXPECT_EQ(test::readTextFile(path), c.expected) << "replace " << c.replace;
  }
}

// Runs of the sort outside memory as small as a test wants, put back afterwards.
class SmallRuns {
public:
  explicit SmallRuns(std::size_t bytes) { setExternalSortRunBytesForTests(bytes); }
  ~SmallRuns() { setExternalSortRunBytesForTests(0); }
};

// An image's records beyond what a run holds are sorted in runs outside memory: the file comes
// out byte for byte as when every record fits in memory, and as a store of the records the
// choice took would save it. Titles that differ in case or only by crc, the empty title, the
// longest title, games of one crc in the image (the first counts, across runs too), a file in
// order or not, with a crc twice and a line that cannot be read.
TEST(DatabaseMerge, RecordsSortedOutsideMemoryGiveTheSameFile) {
  const char* const titles[] = {"alpha",
                                "ALPHA",
                                "Alpha",
                                "beta",
                                "Beta game",
                                "",
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
                                "abcdefghijklmnopqrstuvwxyz01234"};
  std::mt19937 random(20);
  std::vector<GameSettings> image;
  for (std::uint32_t n = 0; n < 300; ++n) {
    // Crcs from a range that the image repeats and the file shares in part.
    image.push_back(
        record(static_cast<std::uint32_t>(1 + random() % 220), titles[random() % std::size(titles)], n));
  }
  std::vector<std::string> fileLines;
  for (std::uint32_t crc = 150; crc < 400; crc += 3) {
    fileLines.push_back(toHex8(crc) + "|" + titles[crc % std::size(titles)] + "|" + std::to_string(crc % 7));
  }
  const auto textOf = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  std::vector<std::string> shuffled = fileLines;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  shuffled.push_back("# a note");
  shuffled.push_back(fileLines.front() + "|9");  // the later line of its crc counts
  const std::string sorted = mergeDatabaseText(SettingsDatabase{}, textOf(fileLines));
  const struct {
    const char* what;
    std::string onDisk;
  } files[] = {{"no file", {}},
               {"a file in order", sorted},
               // In order still, with a crc twice: its earlier line, the first of all, gives way.
               {"a file in order with a crc twice", toHex8(153) + "||7\r\n" + sorted},
               {"a file out of order", textOf(shuffled)},
               {"line feeds alone, the last line without one",
                [&] {
                  std::string text;
                  for (const std::string& line : shuffled) text += line + "\n";
                  text.pop_back();
                  return text;
                }()},
               // Read in several blocks, with lines across their borders and one longer than a block.
               {"a file of many blocks", [&] {
                  std::string text = textOf(shuffled);
                  for (std::uint32_t crc = 0x10000; crc < 0x10000 + 2500; ++crc) {
                    text += toHex8(crc) + "|FILLER " + std::to_string(crc) + "|0\r\n";
                  }
                  text += toHex8(0x20000) + "|LONG|0|0|0|0|0|0|" + std::string(100000, 'x') + "=1\r\n";
                  return text;
                }()}};

  for (const auto& file : files) {
    for (const bool replace : {false, true}) {
      // What a store of the records taken saves: of each crc the image's first.
      SettingsDatabase onDisk;
      readDatabaseText(onDisk, file.onDisk);
      SettingsDatabase taken;
      for (const GameSettings& game : image) {
        if (taken.findByCrc(game.crc) || std::find_if(image.begin(), image.end(), [&](const GameSettings& g) {
                                           return g.crc == game.crc;
                                         })->flags != game.flags) {
          continue;
        }
        if (!onDisk.findByCrc(game.crc) || replace) taken.storeCopy(game);
      }
      const std::string expected = mergeDatabaseText(taken, file.onDisk);
      for (const std::size_t runBytes : {std::size_t{0}, std::size_t{1}, std::size_t{7 * 64}}) {
        SmallRuns runs(runBytes);
        test::TempDir folder;
        const std::string path = folder.file("tarvos.dat");
        if (!file.onDisk.empty()) test::writeTextFile(path, file.onDisk);
        ImportedRecords imported;
        for (const GameSettings& game : image) ASSERT_TRUE(imported.add(game).ok());
        std::vector<std::uint32_t> asked;
        const Status saved =
            mergeIntoDatabaseFile(path, imported, [&](const GameSettings& game, bool inFile) {
              asked.push_back(game.crc);
              EXPECT_EQ(inFile, onDisk.findByCrc(game.crc) != nullptr) << game.crc;
              return !inFile || replace;
            });
        ASSERT_TRUE(saved.ok()) << saved.message();
        EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()) &&
                    std::adjacent_find(asked.begin(), asked.end()) == asked.end())
            << "each crc once, in order";
        const std::string what = std::string(file.what) + (replace ? ", --replace" : "") + ", runs of " +
                                 std::to_string(runBytes) + " bytes";
        EXPECT_EQ(test::readTextFile(path), expected) << what;
        // The copy of a file with a line that cannot be read is the file whole.
        if (file.onDisk.find("# a note") != std::string::npos) {
          EXPECT_EQ(test::readTextFile(path + ".bak"), file.onDisk) << what;
        }

        // The same text handed out in pieces for a caller that writes the file itself, from
        // the file open as it was: no copy is made, and the lines left out are counted.
        test::writeTextFile(path, file.onDisk);
        const FilePtr open = file.onDisk.empty() ? nullptr : openFile(path, "rb");
        ImportedRecords again;
        for (const GameSettings& game : image) ASSERT_TRUE(again.add(game).ok());
        std::string text;
        DatabaseTextReport report;
        const Status merged = mergeIntoDatabaseText(
            open.get(), path, again, [&](const GameSettings&, bool inFile) { return !inFile || replace; },
            [&](std::string_view piece) {
              text += piece;
              return true;
            },
            &report);
        ASSERT_TRUE(merged.ok()) << merged.message();
        EXPECT_EQ(text, expected) << what << ", in pieces";
        EXPECT_EQ(report.unreadLines, file.onDisk.find("# a note") != std::string::npos ? 1u : 0u) << what;
      }
    }
  }
}

class DatabaseBackup : public ::testing::Test {
protected:
  std::string bak() const { return path + ".bak"; }
  test::TempDir dir;
  std::string path = dir.file("tarvos.dat");
};

TEST_F(DatabaseBackup, TheFirstSaveThatDropsLinesKeepsTheOldFileWhole) {
  const std::string old =
      "# games I still have to try\r\n"
      "0000000A|Kept|1|0|0|0|0|0\r\n"
      "\r\n"
      "0000000Z|typo|1\r\n"
      "0|Zero|1|0|0|0|0|0\r\n";
  test::writeTextFile(path, old);
  SettingsDatabase database;
  DatabaseTextReport report;
  ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
  EXPECT_EQ(report.unreadLines, 3u) << "the comment, the typo (crc 0 before the Z) and crc 0 not as written";
  EXPECT_EQ(describeUnreadLines(path, report.unreadLines),
            "3 lines of " + path +
                " cannot be read as games and will not be kept in it. The file "
                "as it is now will be copied whole to " +
                path + ".bak when the settings are next saved.");

  database.storeCopy(record(0xB, "Added", 3));
  EXPECT_EQ(databaseBackupPath(path), bak());
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(bak()), old) << "byte for byte";
  EXPECT_EQ(test::readTextFile(path), "0000000B|Added|3|0|0|0|0|0\r\n0000000A|Kept|1|0|0|0|0|0\r\n");

  // The new file drops nothing, so the copy stays as it is.
  database.storeCopy(record(0xC, "More", 4));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(bak()), old);

  // A newer file with lines that cannot be read goes to a copy of its own; no copy made
  // earlier is ever replaced, so the first lines dropped are still there.
  const std::string newer = test::readTextFile(path) + "# another note\r\n";
  test::writeTextFile(path, newer);
  EXPECT_EQ(databaseBackupPath(path), path + ".1.bak");
  EXPECT_EQ(describeUnreadLines(path, 1), "1 line of " + path +
                                              " cannot be read as games and will not be kept in it. The file "
                                              "as it is now will be copied whole to " +
                                              path + ".1.bak when the settings are next saved.");
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(bak()), old);
  EXPECT_EQ(test::readTextFile(path + ".1.bak"), newer);

  const std::string newest = test::readTextFile(path) + "# a third note\r\n";
  test::writeTextFile(path, newest);
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(path + ".2.bak"), newest);
  EXPECT_EQ(test::readTextFile(path + ".1.bak"), newer);
  EXPECT_EQ(test::readTextFile(bak()), old);
}

// A copy that is there already, even as a link that leads nowhere, keeps its name taken.
TEST_F(DatabaseBackup, TheNextCopyTakesTheFirstFreeName) {
  EXPECT_EQ(databaseBackupPath(path), bak());
  test::writeTextFile(bak(), "first");
  test::writeTextFile(path + ".2.bak", "third");
  EXPECT_EQ(databaseBackupPath(path), path + ".1.bak");
#ifndef _WIN32
  std::filesystem::create_symlink(dir.file("nowhere"), path + ".1.bak");
  EXPECT_EQ(databaseBackupPath(path), path + ".3.bak");
#endif
}

TEST_F(DatabaseBackup, AFileThatIsNoDatabaseAtAllIsKeptWhole) {
  test::Bytes other(256 * 1024);
  std::mt19937 random(7);
  for (auto& byte : other) byte = static_cast<std::uint8_t>(random());
  test::writeFile(path, other);
  SettingsDatabase database;
  DatabaseTextReport report;
  ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
  EXPECT_GT(report.unreadLines, 100u);
  database.storeCopy(record(1, "Game"));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readFile(bak()), other);
}

TEST_F(DatabaseBackup, AFileOfRecordsAndBlankLinesMakesNoCopy) {
  test::writeTextFile(path, "00000001|A|1\r\n\r\n");
  ASSERT_TRUE(saveDatabaseFile(storeOf({record(2, "B")}), path).ok());
  EXPECT_FALSE(std::filesystem::exists(bak()));
  EXPECT_EQ(test::readTextFile(path), "00000001|A|1|0|0|0|0|0\r\n00000002|B|0|0|0|0|0|0\r\n");
}

}  // namespace
}  // namespace tarvos
