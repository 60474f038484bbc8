// Every line of a saved tarvos.dat is in the writer's format, whatever the lines the file held
// before: a line written by hand or by another program is written again as the record read
// from it, by the save of a store, by the import's merge and by the merge extract writes. Each
// saved line is checked against the format by a pattern of this test's own, not by the
// program's formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "database/database_file.h"
#include "files/file.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

// A hand-written line of the file (with its own line end) and the line the writer makes of the
// record read from it (without its CR LF); empty when the line gives no record.
struct HandLine {
  const char* what;
  std::string written;
  std::string saved;
};

const std::vector<HandLine>& handLines() {
  static const std::vector<HandLine> lines = {
      {"a short line", "0000CAFE|Short|5|0|10\r\n", "0000CAFE|Short|5|0|10|0|0|0"},
      {"lower-case and 0x hex", "0x0000beef|lower|a|b|c|d|e|f\r\n", "0000BEEF|lower|A|B|C|D|E|F"},
      {"a 40-character title", "00001234|ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD|1|0|0|0|0|0\r\n",
       "00001234|ABCDEFGHIJKLMNOPQRSTUVWXYZ01234|1|0|0|0|0|0"},
      {"blanks and signs", "  00005678| Spaced title |  7| 0|-1|+2|-A|0\r\n",
       "00005678| Spaced title |7|0|FFFFFFFF|2|FFFFFFF6|0"},
      {"leading zeros", "0000ABCD|Zeros|0005|00|0x10|0|0|0\r\n", "0000ABCD|Zeros|5|0|10|0|0|0"},
      {"a crc of few digits", "beef1|Few digits|1|0|0|0|0|0\r\n", "000BEEF1|Few digits|1|0|0|0|0|0"},
      {"a line feed alone", "00000ABC|Lone feed|1|2|3|4|5|6\n", "00000ABC|Lone feed|1|2|3|4|5|6"},
      {"in the format already", "00000DEF|Right as it is|1|2|3|4|FFFFFFF6|8\r\n",
       "00000DEF|Right as it is|1|2|3|4|FFFFFFF6|8"},
      {"a CR inside the title", "0000CAF1|Car\rriage|1|0|0|0|0|0\r\n", "0000CAF1|Car riage|1|0|0|0|0|0"},
      {"a crc written twice, first", "0000D0D0|Duplicate first|1\r\n", ""},
      {"a crc written twice, second", "0000D0D0|Duplicate second|2\r\n",
       "0000D0D0|Duplicate second|2|0|0|0|0|0"},
      {"crc 0 as the writer writes it", "00000000|Zero game|1|0|0|0|0|0\r\n",
       "00000000|Zero game|1|0|0|0|0|0"},
      {"a patch text", "0000AAAA|Patched|0|0|0|0|0|0|1f0=eaea,200=00\r\n",
       "0000AAAA|Patched|0|0|0|0|0|0|1f0=eaea,200=00"},
      {"a patch text after a short line", "0000BBBB|Short patch|1|10=EA\n",
       "0000BBBB|Short patch|1|10|0|0|0|0|10=EA"},
      {"a patch text with a bar in it", "0000CCCC|Two bars|0|0|0|0|0|0|10=EA|20=EB\r\n",
       "0000CCCC|Two bars|0|0|0|0|0|0|20=EB"},
      {"no title", "0000DDDD\r\n", "0000DDDD||0|0|0|0|0|0"},
      {"no line break at the end", "0000F00D|Zz last line|3", "0000F00D|Zz last line|3|0|0|0|0|0"},
  };
  return lines;
}

// The line a build adds for its new game.
const std::string kNewLine = "0000FFFF|New game|0|0|0|0|0|0";

GameSettings newGame() {
  GameSettings game;
  game.crc = 0xFFFF;
  setTitle(game, "New game");
  return game;
}

// The writer's format, written out here independently: crc in 8 upper-case digits, a title of
// at most 31 characters none of which is '|', CR or LF, six numbers in upper-case hexadecimal
// without leading zeros, and a patch text that begins with '|', holds no other and holds '='.
bool inWriterFormat(const std::string& line) {
  static const std::regex format(
      "[0-9A-F]{8}\\|[^|\\r\\n]{0,31}(\\|(0|[1-9A-F][0-9A-F]{0,7})){6}(\\|[^|\\r\\n]*=[^|\\r\\n]*)?");
  return std::regex_match(line, format);
}

std::string titleOf(const std::string& line) {
  const std::size_t start = line.find('|') + 1;
  return line.substr(start, line.find('|', start) - start);
}

std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Checks a saved file: every line ended by CR LF and in the writer's format, in the order of
// their titles without regard to case, each crc once, and the lines expected.
void expectSavedInFormat(const std::string& saved, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(saved.size() >= 2 && saved.ends_with("\r\n"));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < saved.size();) {
    const std::size_t end = saved.find("\r\n", start);
    lines.push_back(saved.substr(start, end - start));
    start = end + 2;
  }
  std::set<std::string> crcs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(inWriterFormat(lines[i])) << "line " << i + 1 << ": " << lines[i];
    EXPECT_EQ(lines[i].find('\n'), std::string::npos) << lines[i];
    EXPECT_TRUE(crcs.insert(lines[i].substr(0, 8)).second) << "crc twice: " << lines[i];
    if (i > 0) {
      EXPECT_LE(folded(titleOf(lines[i - 1])), folded(titleOf(lines[i]))) << lines[i];
    }
  }
  std::vector<std::string> expected = {kNewLine};
  for (const HandLine& line : handLines()) {
    if (!line.saved.empty()) expected.push_back(line.saved);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
}

// The file as a user left it: the hand-written lines in the order of the titles they give (the
// order a save keeps, so that nothing but the lines' form has to change), the same with a crc
// written twice, or reversed. The line without a line break stays last.
std::vector<std::pair<std::string, std::string>> handFiles() {
  std::vector<HandLine> ordered;
  for (const HandLine& line : handLines()) {
    if (line.written.ends_with('\n')) ordered.push_back(line);
  }
  const auto key = [](const HandLine& line) {
    return folded(titleOf(line.saved.empty() ? "0|Duplicate first|" : line.saved));
  };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const HandLine& a, const HandLine& b) { return key(a) < key(b); });
  const auto twice = [](const HandLine& line) {
    return std::string(line.what).starts_with("a crc written twice");
  };
  std::string inOrder, withTwice, reversed;
  for (const HandLine& line : ordered) {
    withTwice += line.written;
    if (!twice(line) || line.saved.size() > 0) inOrder += line.written;
  }
  for (auto line = ordered.rbegin(); line != ordered.rend(); ++line) {
    if (!twice(*line)) reversed += line->written;
  }
  // The two lines of one crc keep their order: the later one counts.
  reversed += "0000D0D0|Duplicate first|1\r\n0000D0D0|Duplicate second|2\r\n";
  const std::string last = handLines().back().written;
  return {{"titles in order", inOrder + last},
          {"titles in order, a crc twice", withTwice + last},
          {"titles reversed", reversed + last}};
}

TEST(SavedLineFormat, ASaveWritesEveryLineOfAHandWrittenFileInTheWritersFormat) {
  for (const auto& [order, text] : handFiles()) {
    for (const bool changesOnly : {false, true}) {
      const std::string what = order + (changesOnly ? ", the changes of a loaded store" : ", a store");
      test::TempDir folder;
      const std::string path = folder.file("tarvos.dat");
      test::writeTextFile(path, text);
      SettingsDatabase database;
      if (changesOnly) {
        // As a build does: the file loaded, one game added, the changes saved.
        DatabaseTextReport report;
        ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
        EXPECT_EQ(report.unreadLines, 0u) << what;
        database.storeCopy(newGame());
        ASSERT_TRUE(saveDatabaseChanges(database, path).ok()) << what;
      } else {
        database.storeCopy(newGame());
        ASSERT_TRUE(saveDatabaseFile(database, path).ok()) << what;
      }
      expectSavedInFormat(test::readTextFile(path), what);
      EXPECT_FALSE(std::filesystem::exists(path + ".bak")) << what << ": every line gave a record";
    }
  }
}

TEST(SavedLineFormat, AFileOfHandWrittenLinesIsWrittenAgainEvenWithNoGameToAdd) {
  for (const auto& [order, text] : handFiles()) {
    test::TempDir folder;
    const std::string path = folder.file("tarvos.dat");
    test::writeTextFile(path, text);
    SettingsDatabase database;
    database.storeCopy(newGame());
    ASSERT_TRUE(saveDatabaseFile(database, path).ok());
    const std::string saved = test::readTextFile(path);
    // A save that finds the file already as it would write it leaves it alone.
    ASSERT_TRUE(saveDatabaseFile(database, path).ok());
    EXPECT_EQ(test::readTextFile(path), saved) << order;
    expectSavedInFormat(saved, order);
  }
}

TEST(SavedLineFormat, TheImportsMergeWritesEveryLineInTheWritersFormat) {
  for (const auto& [order, text] : handFiles()) {
    for (const bool replace : {false, true}) {
      const std::string what = order + (replace ? ", replacing" : "");
      test::TempDir folder;
      const std::string path = folder.file("tarvos.dat");
      test::writeTextFile(path, text);
      ImportedRecords imported;
      ASSERT_TRUE(imported.add(newGame()).ok());
      // A game of the file, imported again with the same settings.
      GameSettings known;
      known.crc = 0xABC;
      setTitle(known, "Lone feed");
      known.flags = 1, known.evenMoreSettings = 2, known.scrollAddress1 = 3, known.scrollAddress2 = 4;
      known.scrollScale = 5, known.scrollOffset = 6;
      ASSERT_TRUE(imported.add(known).ok());
      const Status merged = mergeIntoDatabaseFile(
          path, imported, [&](const GameSettings&, bool inFile) { return !inFile || replace; });
      ASSERT_TRUE(merged.ok()) << merged.message();
      expectSavedInFormat(test::readTextFile(path), what);

      // The text extract writes among its files, from the file open as it was.
      test::writeTextFile(path, text);
      const FilePtr open = openFile(path, "rb");
      ImportedRecords again;
      ASSERT_TRUE(again.add(newGame()).ok());
      std::string pieces;
      ASSERT_TRUE(mergeIntoDatabaseText(
                      open.get(), path, again, [](const GameSettings&, bool inFile) { return !inFile; },
                      [&](std::string_view piece) {
                        pieces += piece;
                        return true;
                      })
                      .ok());
      expectSavedInFormat(pieces, what + ", in pieces");
    }
  }
}

// A game whose data's CRC-32 is 0 is saved as the writer writes it and reads back: later saves
// neither count its line as unreadable nor keep copies of the file for it.
TEST(SavedLineFormat, AGameOfCrcZeroReadsBackAndMakesNoCopies) {
  test::TempDir folder;
  const std::string path = folder.file("tarvos.dat");
  GameSettings zero;
  setTitle(zero, "Zero");
  zero.flags = 4;
  for (int save = 0; save < 4; ++save) {
    SettingsDatabase database;
    DatabaseTextReport report;
    ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
    EXPECT_EQ(report.unreadLines, 0u) << "save " << save;
    if (save == 0) {
      database.storeCopy(zero);
    } else {
      const GameSettings* read = database.findByCrc(0);
      ASSERT_NE(read, nullptr) << "save " << save;
      EXPECT_EQ(titleText(*read), "Zero");
      EXPECT_EQ(read->flags, 4u);
      GameSettings other;
      other.crc = static_cast<std::uint32_t>(save);
      setTitle(other, "Game " + std::to_string(save));
      database.storeCopy(other);
    }
    ASSERT_TRUE(saveDatabaseChanges(database, path).ok());
  }
  EXPECT_EQ(test::readTextFile(path),
            "00000001|Game 1|0|0|0|0|0|0\r\n00000002|Game 2|0|0|0|0|0|0\r\n00000003|Game 3|0|0|0|0|0|0\r\n"
            "00000000|Zero|4|0|0|0|0|0\r\n");
  for (const std::string& name : test::namesIn(folder.path())) {
    EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
  }
  // Only the writer's own form is a crc of 0: a line that begins with no number, or a zero
  // written otherwise, gives no record, as before.
  for (const std::string other :
       {"0|Zero|1\r\n", "0000000|Zero|1\r\n", "00000000 |Zero|1\r\n", "x|Zero\r\n"}) {
    SettingsDatabase database;
    EXPECT_EQ(readDatabaseText(database, other).unreadLines, 1u) << other;
  }
}

}  // namespace
}  // namespace tarvos
