// The database file: the line format both ways, the title order, CR LF line ends, lines of
// any length, and saves that never lose the old file.
#include "database/database_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../core/settings_assertions.h"
#include "database/plan_writer.h"
#include "files/directory_lock.h"
#include "files/file_identity.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Patch;
using test::RomSize;
using test::sameSettings;

GameSettings makeRecord(std::uint32_t crc, std::string_view title, std::uint32_t flags = 0,
                        std::uint32_t evenMore = 0, std::uint32_t address1 = 0, std::uint32_t address2 = 0,
                        std::int32_t scale = 0, std::int32_t offset = 0, const char* patch = nullptr) {
  GameSettings settings;
  settings.crc = crc;
  setTitle(settings, title);
  settings.flags = flags;
  settings.evenMoreSettings = evenMore;
  settings.scrollAddress1 = address1;
  settings.scrollAddress2 = address2;
  settings.scrollScale = scale;
  settings.scrollOffset = offset;
  if (patch) settings.patchText = std::make_shared<std::string>(patch);
  return settings;
}

std::vector<GameSettings> recordsOf(const SettingsDatabase& database) {
  std::vector<GameSettings> records;
  database.enumerate([&](const GameSettings& settings) { records.push_back(settings); });
  return records;
}

std::vector<GameSettings> readText(std::string_view text) {
  SettingsDatabase database;
  readDatabaseText(database, text);
  return recordsOf(database);
}

std::string formatRecords(const std::vector<GameSettings>& records) {
  SettingsDatabase database;
  for (const GameSettings& settings : records) database.storeCopy(settings);
  return formatDatabaseText(database);
}

// The names in a folder, but for the lock file, which every save makes and leaves for the next.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names = test::namesIn(dir);
  names.erase(DirectoryLock::kFileName);
  return names;
}

// A game with crc 0012ABCD, title My Game, flags 5, scroll address 7E0010, scale 100 and offset -8.
TEST(DatabaseLine, ExampleGameWritesAndReadsBack) {
  const struct {
    const char* patch;
    std::string line;
  } cases[] = {
      {nullptr, "0012ABCD|My Game|5|0|7E0010|0|64|FFFFFFF8\r\n"},
      {"|1FF0=EAEA\n", "0012ABCD|My Game|5|0|7E0010|0|64|FFFFFFF8|1FF0=EAEA\r\n"},
  };
  for (const auto& c : cases) {
    const GameSettings game = makeRecord(0x0012ABCD, "My Game", 5, 0, 0x7E0010, 0, 100, -8, c.patch);
    EXPECT_EQ(formatRecords({game}), c.line);
    std::string lfOnly = c.line;
    lfOnly.erase(lfOnly.size() - 2, 1);
    for (const std::string& text : {c.line, lfOnly}) {
      const auto records = readText(text);
      ASSERT_EQ(records.size(), 1u) << text;
      EXPECT_TRUE(sameSettings(records[0], game, RomSize::Compare, Patch::SameText)) << text;
    }
  }
}

struct LineCase {
  const char* name;
  std::string line;
  // none: the line is skipped.
  std::optional<GameSettings> expected;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class DatabaseLineScan : public testing::TestWithParam<LineCase> {};

TEST_P(DatabaseLineScan, GivesTheFieldsThatMatched) {
  const LineCase& c = GetParam();
  const auto records = readText(c.line);
  if (!c.expected) {
    EXPECT_TRUE(records.empty());
    return;
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(sameSettings(records[0], *c.expected, RomSize::Compare, Patch::SameText));
}

const std::string kLongTitle(200, 'T');

const LineCase kLineCases[] = {
    {"StopsAfterPlace5", "0012ABCD|Short|5|6|7E0010\n", makeRecord(0x12ABCD, "Short", 5, 6, 0x7E0010)},
    // The line break never becomes part of the title.
    {"EndsAfterTitle", "0012ABCD|Only title\n", makeRecord(0x12ABCD, "Only title")},
    {"EndsAfterTitleCrLf", "0012ABCD|Only title\r\n", makeRecord(0x12ABCD, "Only title")},
    {"EndsAfterTitleNoBreak", "0012ABCD|Only title", makeRecord(0x12ABCD, "Only title")},
    {"EndsAfterTitleCrAtEndOfFile", "0012ABCD|Only title\r", makeRecord(0x12ABCD, "Only title")},
    // A CR that ends no line is one more character of the title, which makes it a space; the
    // numbers after it are still read.
    {"CrInsideTitle", "0012ABCD|A\rB|5|6\r\n", makeRecord(0x12ABCD, "A B", 5, 6)},
    {"EmptyTitle", "0012ABCD||5|1|2|3|4|5\n", makeRecord(0x12ABCD, "", 5, 1, 2, 3, 4, 5)},
    {"LongTitleCut", "0012ABCD|" + kLongTitle + "|1|2\n",
     makeRecord(0x12ABCD, kLongTitle.substr(0, 31), 1, 2)},
    {"MismatchStopsTheScan", "0012ABCD|T|5|zz|7|7|7|7\n", makeRecord(0x12ABCD, "T", 5)},
    {"SpaceBeforeSeparator", "0012ABCD|T|5 |6\n", makeRecord(0x12ABCD, "T", 5)},
    {"NoSeparatorAfterCrc", "0012ABCD My Game|5\n", makeRecord(0x12ABCD, "")},
    // Hexadecimal numbers as scanf reads them: white space, sign, 0x, either case.
    {"ScanfNumbers", "  12abcd|T|a| 6|+7|-1|0x10|0XfF\n",
     makeRecord(0x12ABCD, "T", 10, 6, 7, 0xFFFFFFFF, 16, 255)},
    {"NegativeScaleAndOffset", "1|T|0|0|0|0|FFFFFFF6|80000000\n",
     makeRecord(1, "T", 0, 0, 0, 0, -10, INT32_MIN)},
    {"OverflowKeepsLowBits", "1|T|123456789\n", makeRecord(1, "T", 0x23456789)},
    {"TitleKeepsSpaces", "1|  spaced  out  |1\n", makeRecord(1, "  spaced  out  ", 1)},
    {"HighBytesInTitle", "1|Caf\xE9 \xFF|1\n", makeRecord(1, "Caf\xE9 \xFF", 1)},
    // A title a UTF-8 editor wrote, every character within Latin-1, is read as UTF-8: 31
    // characters kept, not 31 bytes.
    {"Utf8Title", "1|Pok\xC3\xA9mon Caf\xC3\xA9 \xC3\xBF\xC2\xB1|1\n",
     makeRecord(1, "Pok\xE9mon Caf\xE9 \xFF\xB1", 1)},
    {"Utf8TitleCutAfter31Characters", "1|" + std::string(30, 'x') + "\xC3\xA9\xC3\xA9|1\n",
     makeRecord(1, std::string(30, 'x') + "\xE9", 1)},
    // Anything else is Latin-1 as it stands: a character beyond Latin-1, a lone byte, a form cut
    // short by the field's end.
    {"Utf8BeyondLatin1StaysBytes", "1|\xC3\xA9\xE2\x82\xAC|1\n", makeRecord(1, "\xC3\xA9\xE2\x82\xAC", 1)},
    {"Latin1BesideUtf8StaysBytes", "1|\xC3\xA9\xE9|1\n", makeRecord(1, "\xC3\xA9\xE9", 1)},
    {"Utf8CutAtTheFieldsEnd", "1|ab\xC3|1\n", makeRecord(1, "ab\xC3", 1)},
    {"ContinuationByteAloneStaysBytes", "1|\xA9\xC3\xA9|1\n", makeRecord(1, "\xA9\xC3\xA9", 1)},
    {"CrcZeroAsWritten", "00000000|Zero|1|2|3|4|5|6\n", makeRecord(0, "Zero", 1, 2, 3, 4, 5, 6)},
    {"CrcZeroOtherwise", "0|Zero|1|2|3|4|5|6\n", std::nullopt},
    {"CrcZeroAsZeroX", "0x|Zero|1\n", std::nullopt},
    {"BlankLine", "\n", std::nullopt},
    {"EmptyText", "", std::nullopt},
    {"NotHex", "garbage|1|2\n", std::nullopt},
    {"SeparatorFirst", "|0012ABCD|T\n", std::nullopt},
    {"PatchText", "0012ABCD|T|1|2|3|4|5|6|1ff0=eaea\n",
     makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6, "|1ff0=eaea\n")},
    {"PatchTextCrLf", "0012ABCD|T|1|2|3|4|5|6|1FF0=EA,2000=00\r\n",
     makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6, "|1FF0=EA,2000=00\n")},
    {"PatchTextNoBreak", "0012ABCD|T|1|2|3|4|5|6|1FF0=EA",
     makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6, "|1FF0=EA\n")},
    {"PatchTextCrAtEndOfFile", "0012ABCD|T|1|2|3|4|5|6|1FF0=EA\r",
     makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6, "|1FF0=EA\n")},
    // Only the text from the last separator on counts.
    {"PatchTextWithSeparator", "0012ABCD|T|1|2|3|4|5|6|1FF0=EA|2000=00\n",
     makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6, "|2000=00\n")},
    {"TailWithoutEquals", "0012ABCD|T|1|2|3|4|5|6|1FF0 EA\n", makeRecord(0x12ABCD, "T", 1, 2, 3, 4, 5, 6)},
    {"PatchTextAfterShortLine", "0012ABCD|T|1|1FF0=EA\n",
     makeRecord(0x12ABCD, "T", 1, 0x1FF0, 0, 0, 0, 0, "|1FF0=EA\n")},
};

INSTANTIATE_TEST_SUITE_P(Table, DatabaseLineScan, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param) {
                           return std::string(param.param.name);
                         });

// The writer's numbers against the C library's own formatting of the line.
TEST(DatabaseText, WritesLinesAsPrintfFormatsThem) {
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    const auto number = [&] { return static_cast<std::uint32_t>(random()) >> (random() % 32); };
    const GameSettings game =
        makeRecord(number() | 1, "Game " + std::to_string(i), number(), number(), number(), number(),
                   static_cast<std::int32_t>(number()), static_cast<std::int32_t>(number()));
    char expected[128];
    std::snprintf(expected, sizeof expected, "%08X|%s|%X|%X|%X|%X|%X|%X\r\n", game.crc,
                  titleText(game).c_str(), game.flags, game.evenMoreSettings, game.scrollAddress1,
                  game.scrollAddress2, static_cast<unsigned>(game.scrollScale),
                  static_cast<unsigned>(game.scrollOffset));
    ASSERT_EQ(formatRecords({game}), expected);
  }
}

TEST(DatabaseText, TitlesReadAsUtf8AreCountedAndSavedInLatin1) {
  SettingsDatabase database;
  const DatabaseTextReport report = readDatabaseText(database,
                                                     "00000001|Caf\xC3\xA9|1\r\n"
                                                     "00000002|Caf\xE9|1\r\n"
                                                     "00000003|\xC3\x87"
                                                     "a va|1\r\n"
                                                     "00000004|Plain|1\r\n");
  EXPECT_EQ(report.utf8Titles, 2u);
  EXPECT_EQ(report.unreadLines, 0u);
  EXPECT_EQ(formatDatabaseText(database),
            "00000003|\xC7"
            "a va|1|0|0|0|0|0\r\n"
            "00000001|Caf\xE9|1|0|0|0|0|0\r\n"
            "00000002|Caf\xE9|1|0|0|0|0|0\r\n"
            "00000004|Plain|1|0|0|0|0|0\r\n");
  EXPECT_EQ(describeUtf8Titles("/w/tarvos.dat", 2),
            "2 titles in /w/tarvos.dat are written in UTF-8 (as an editor that saves UTF-8 writes them) "
            "and were read as such. Titles are kept in Latin-1: they are written so when the file is "
            "next saved.");
}

TEST(DatabaseText, LaterLineForTheSameCrcWins) {
  const auto records = readText(
      "0012ABCD|First|1|1|1|1|1|1|0=00\r\n"
      "00000002|Other|2\r\n"
      "0012ABCD|Second|2|0|0|0|0|0\r\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(sameSettings(records[0], makeRecord(2, "Other", 2)));
  EXPECT_TRUE(sameSettings(records[1], makeRecord(0x12ABCD, "Second", 2))) << "no patch text left over";
}

TEST(DatabaseText, SortsByTitleIgnoringCaseWithAccentedLettersBesideTheirBase) {
  // crc order is the reverse of title order.
  const std::string text = formatRecords(
      {makeRecord(0, "f"), makeRecord(1, "\xC9T\xC9"), makeRecord(2, "Eta"), makeRecord(3, "b"),
       makeRecord(4, "Ab"), makeRecord(5, "aa"), makeRecord(6, "A"), makeRecord(7, "_x"), makeRecord(8, "")});
  EXPECT_EQ(text,
            "00000008||0|0|0|0|0|0\r\n"
            "00000007|_x|0|0|0|0|0|0\r\n"
            "00000006|A|0|0|0|0|0|0\r\n"
            "00000005|aa|0|0|0|0|0|0\r\n"
            "00000004|Ab|0|0|0|0|0|0\r\n"
            "00000003|b|0|0|0|0|0|0\r\n"
            "00000002|Eta|0|0|0|0|0|0\r\n"
            "00000001|\xC9T\xC9|0|0|0|0|0|0\r\n"
            "00000000|f|0|0|0|0|0|0\r\n");
}

TEST(DatabaseText, LinesNeverBreakInsideARecord) {
  // A title put into the record byte by byte, bypassing setTitle, and a patch text without
  // its line break.
  GameSettings odd = makeRecord(1, "", 1, 2, 3, 4, 5, 6, "|0=EA");
  const std::string raw = "A|B\rC\nD";
  std::copy(raw.begin(), raw.end(), odd.title.begin());
  const GameSettings next = makeRecord(2, "Next", 7);
  const std::string text = formatRecords({odd, next});
  EXPECT_EQ(text, "00000001|A B C D|1|2|3|4|5|6|0=EA\r\n00000002|Next|7|0|0|0|0|0\r\n");

  const auto records = readText(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(sameSettings(records[0], makeRecord(1, "A B C D", 1, 2, 3, 4, 5, 6, "|0=EA\n"),
                           RomSize::Compare, Patch::SameText));
  EXPECT_TRUE(sameSettings(records[1], next));
}

class DatabaseFile : public testing::Test {
protected:
  test::TempDir dir;
  std::string path = dir.file("tarvos.dat");
};

TEST_F(DatabaseFile, RoundTripKeepsEveryField) {
  const std::vector<GameSettings> records = {
      makeRecord(0xFFFFFFFF, "All bits", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, -1, INT32_MIN),
      makeRecord(0x00000001, "Zeros"),
      makeRecord(0x80000000, "Thirty-one characters, exactly!", 0x12340005, 0xDEADBEEF, 0x7E0010, 0x1234567,
                 INT32_MAX, -8),
      makeRecord(0x0012ABCD, "Patched  title ", 0x1F, 1, 2, 3, 100, 10, "|1FF0=EAEA,2000=00;300=FF\n"),
      makeRecord(0x7FFFFFFF, "", 4),
      makeRecord(0x00ABCDEF, "Caf\xE9 \x80\xFF ~!@#$%^&*()=+[]{};:'\",.<>/?\\", 2),
  };
  // A path far longer than 255 characters.
  std::filesystem::path deep = dir.path();
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string deepPath = (deep / "tarvos.dat").string();

  SettingsDatabase saved;
  for (const GameSettings& settings : records) saved.storeCopy(settings);
  ASSERT_TRUE(saveDatabaseFile(saved, deepPath).ok());
  const std::string text = test::readTextFile(deepPath);
  // Every line ends with CR LF, and there are no other CRs or LFs.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "LF without CR at " << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF at " << i;
    }
  }
  EXPECT_EQ(lines, records.size());
  EXPECT_EQ(text.back(), '\n');

  SettingsDatabase loaded;
  ASSERT_TRUE(loadDatabaseFile(loaded, deepPath).ok());
  const auto back = recordsOf(loaded);
  const auto expected = recordsOf(saved);
  ASSERT_EQ(back.size(), expected.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(sameSettings(back[i], expected[i], RomSize::Ignore, Patch::SameText))
        << titleText(expected[i]);
  }
  // Saving what was loaded writes the same bytes.
  ASSERT_TRUE(saveDatabaseFile(loaded, path).ok());
  EXPECT_EQ(test::readTextFile(path), text);
}

TEST_F(DatabaseFile, VeryLongLinesAreReadAndWrittenWhole) {
  std::string patch = "|0=";
  while (patch.size() < 100000) patch += "EA";
  const std::string title(20000, 'L');
  const std::string text =
      "00000001|A first|1|0|0|0|0|0\r\n"
      "00000002|" +
      title +
      "|2|0|0|0|0|0\r\n"
      "00000003|Long patch|3|0|0|0|0|0" +
      patch +
      "\r\n"
      "00000004|Z last|4|0|0|0|0|0\r\n";
  test::writeTextFile(path, text);
  SettingsDatabase database;
  ASSERT_TRUE(loadDatabaseFile(database, path).ok());
  const auto records = recordsOf(database);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(sameSettings(records[1], makeRecord(2, title.substr(0, 31), 2)));
  ASSERT_TRUE(records[2].patchText);
  EXPECT_EQ(*records[2].patchText, patch + "\n");
  EXPECT_EQ(records[3].flags, 4u) << "the line after the long one is read as a line of its own";

  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  const std::string saved = test::readTextFile(path);
  EXPECT_NE(saved.find("00000003|Long patch|3|0|0|0|0|0" + patch + "\r\n"), std::string::npos);
  EXPECT_EQ(saved.size(), text.size() - title.size() + 31);
}

TEST_F(DatabaseFile, LastLineWithoutLineBreak) {
  test::writeTextFile(path,
                      "00000001|One|1|0|0|0|0|0\r\n0012ABCD|My Game|5|0|7E0010|0|64|FFFFFFF8|1FF0=EAEA");
  SettingsDatabase database;
  ASSERT_TRUE(loadDatabaseFile(database, path).ok());
  ASSERT_EQ(database.size(), 2u);
  const GameSettings* game = database.findByCrc(0x12ABCD);
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(sameSettings(*game, makeRecord(0x12ABCD, "My Game", 5, 0, 0x7E0010, 0, 100, -8, "|1FF0=EAEA\n"),
                           RomSize::Compare, Patch::SameText));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(path),
            "0012ABCD|My Game|5|0|7E0010|0|64|FFFFFFF8|1FF0=EAEA\r\n00000001|One|1|0|0|0|0|0\r\n");
}

TEST_F(DatabaseFile, PatchTextIsSavedAsHeldInMemory) {
  test::writeTextFile(path, "0012ABCD|Game|0|0|0|0|0|0|1ff0=eaea\r\n");
  SettingsDatabase database;
  ASSERT_TRUE(loadDatabaseFile(database, path).ok());
  const GameSettings* game = database.findByCrc(0x12ABCD);
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(game->patchText);
  // What a build does to the shared text.
  for (char& c : *game->patchText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(path), "0012ABCD|Game|0|0|0|0|0|0|1FF0=EAEA\r\n");
}

// A game whose data's CRC-32 is 0 is written as the writer writes any crc, and that line alone
// reads back as crc 0.
TEST_F(DatabaseFile, CrcZeroIsWrittenAndReadBack) {
  SettingsDatabase database;
  database.storeCopy(makeRecord(0, "Zero", 1));
  database.storeCopy(makeRecord(1, "One", 1));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(test::readTextFile(path), "00000001|One|1|0|0|0|0|0\r\n00000000|Zero|1|0|0|0|0|0\r\n");
  SettingsDatabase loaded;
  DatabaseTextReport report;
  ASSERT_TRUE(loadDatabaseFile(loaded, path, &report).ok());
  EXPECT_EQ(report.unreadLines, 0u);
  EXPECT_EQ(loaded.size(), 2u);
  ASSERT_NE(loaded.findByCrc(0), nullptr);
  EXPECT_EQ(titleText(*loaded.findByCrc(0)), "Zero");
}

TEST_F(DatabaseFile, ASaveThatChangesNothingLeavesTheFileAsItIs) {
  SettingsDatabase database;
  database.storeCopy(makeRecord(0x1234, "Blue Lake", 4));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  const std::optional<FileIdentity> before = fileIdentity(path);
  ASSERT_TRUE(before);
  // Each save that changes the text puts a new file in place; one that does not keeps the old.
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_EQ(fileIdentity(path), before);
  database.storeCopy(makeRecord(0x5678, "Red Hill", 0));
  ASSERT_TRUE(saveDatabaseFile(database, path).ok());
  EXPECT_NE(fileIdentity(path), before);
  EXPECT_NE(test::readTextFile(path).find("Red Hill"), std::string::npos);
}

TEST_F(DatabaseFile, EmptyStoreWritesAnEmptyFile) {
  ASSERT_TRUE(saveDatabaseFile(SettingsDatabase(), path).ok());
  EXPECT_EQ(test::readTextFile(path), "");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"tarvos.dat"});
}

TEST_F(DatabaseFile, MissingFileLoadsNothingWithoutComplaint) {
  SettingsDatabase database;
  database.storeCopy(makeRecord(1, "Kept"));
  EXPECT_TRUE(loadDatabaseFile(database, path).ok());
  ASSERT_EQ(database.size(), 1u);
  EXPECT_EQ(titleText(*database.findByCrc(1)), "Kept");
}

TEST_F(DatabaseFile, UnreadableFileIsReportedAndLoadsNothing) {
  std::filesystem::create_directory(path);  // a folder where the file should be
  test::writeTextFile(dir.file("plain"), "a file, not a folder");
#ifdef _WIN32
  // A device would never end; Windows has one under every name in every folder.
  const std::string device = "NUL";
#elif defined(__EMSCRIPTEN__)
  // The browser's file system has no pipes or devices: the folder stands in once more.
  const std::string device = path;
#else
  // A pipe would block the start-up for ever if it were opened.
  ASSERT_EQ(mkfifo(dir.file("pipe.dat").c_str(), 0600), 0);
  const std::string device = dir.file("pipe.dat");
#endif
  for (const std::string& unreadable : {path, dir.file("plain") + "/tarvos.dat", device}) {
    SettingsDatabase database;
    const Status status = loadDatabaseFile(database, unreadable);
    EXPECT_FALSE(status.ok()) << unreadable;
    EXPECT_NE(status.message().find(unreadable), std::string::npos) << status.message();
    EXPECT_EQ(database.size(), 0u);
  }
}

// Saves that cannot finish: the caller hears why, the old file keeps its bytes, and no
// temporary file is left. These fail for root too, where permission bits would not.
class FailedSave : public DatabaseFile {
protected:
  void SetUp() override {
    for (std::uint32_t crc = 1; crc <= 2000; ++crc)
      database.storeCopy(makeRecord(crc, "Game " + std::to_string(crc), crc));
  }

  void expectFailure(const std::string& target, const Status& status) {
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(target), std::string::npos) << status.message();
    EXPECT_EQ(namesIn(dir.path()), before) << "nothing added or removed beside the file";
  }

  SettingsDatabase database;
  std::set<std::string> before;
};

TEST_F(FailedSave, DirectoryIsAFile) {
  test::writeTextFile(dir.file("plain"), "not a folder");
  before = namesIn(dir.path());
  const std::string target = dir.file("plain") + "/tarvos.dat";
  expectFailure(target, saveDatabaseFile(database, target));
  EXPECT_EQ(test::readTextFile(dir.file("plain")), "not a folder");
}

TEST_F(FailedSave, TargetIsADirectory) {
  std::filesystem::create_directory(path);
  test::writeTextFile(path + "/inside", "kept");
  before = namesIn(dir.path());
  expectFailure(path, saveDatabaseFile(database, path));
  EXPECT_EQ(namesIn(path), std::set<std::string>{"inside"});
  EXPECT_EQ(test::readTextFile(path + "/inside"), "kept");
}

TEST_F(FailedSave, FileSizeLimitStopsTheWrite) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
#elif defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the browser's file system has no limit on the size of the files a program writes";
#else
  const std::string old = "00000001|Old game|1|0|0|0|0|0\r\n";
  test::writeTextFile(path, old);
  before = namesIn(dir.path());
  // The new file (about 60 KB) is larger than the process may write; the write fails as it
  // would on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Status status = saveDatabaseFile(database, path);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  expectFailure(path, status);
  EXPECT_EQ(test::readTextFile(path), old);
#endif
}

// A plan of a new text that drops a line the old file holds: the save must keep the old file
// whole under a copy name first.
struct DroppingPlan {
  std::size_t unreadLines() const { return 1; }
  bool leavesUnchanged() { return false; }
  template <typename Put>
  bool emit(Put put) {
    return put(std::string_view("00000001|NEW|0|0|0|0|0|0\r\n"));
  }
  Status recordsStatus() const { return Status::success(); }
  void doneReading() {}
};

// The copy of the old file is written whole or the save fails with nothing replaced: a copy
// that cannot be read again (no descriptor left, say) loses no line.
TEST(DatabaseCopy, ASaveWhoseCopyOfTheOldFileFailsReplacesNothing) {
  struct Case {
    const char* what;
    bool copied;
  };
  for (const Case c : {Case{"copied whole", true}, Case{"the copy fails", false}}) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("tarvos.dat");
    const std::string old = "00000002|OLD|0|0|0|0|0|0\r\nnot a line of a game\r\n";
    test::writeTextFile(path, old);
    Status saved = Status::success();
    {
      database_lines::DatabaseSave save(path, nullptr, {});
      ASSERT_TRUE(save.begin(nullptr).ok());
      DroppingPlan plan;
      saved = save.write(plan, true, [&](const auto& put) {
        if (!c.copied) return Status::failure("Can't read " + path + ": Too many open files.");
        return put(std::string_view(old)) ? Status::success() : Status::failure("Can't copy " + path + ".");
      });
    }
    if (c.copied) {
      ASSERT_TRUE(saved.ok()) << saved.message();
      EXPECT_EQ(test::readTextFile(dir.file("tarvos.dat.bak")), old);
      EXPECT_EQ(test::readTextFile(path), "00000001|NEW|0|0|0|0|0|0\r\n");
    } else {
      ASSERT_FALSE(saved.ok());
      EXPECT_NE(saved.message().find("Too many open files"), std::string::npos) << saved.message();
      EXPECT_EQ(test::readTextFile(path), old);
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"tarvos.dat"});
    }
  }
}

}  // namespace
}  // namespace tarvos
