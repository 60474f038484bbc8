// tarvos.dat is read in bounded memory whatever it holds: a line longer than the reader holds
// is one that cannot be read (said with its line number, the file kept whole in the copy before
// a save drops it), and records past what a store holds are not read, said with where they
// begin, while a save keeps their lines as they stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/database_file.h"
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

class BoundedReading : public ::testing::Test {
protected:
  ~BoundedReading() override { setDatabaseRecordBytesForTests(0); }
  test::TempDir dir;
  std::string path = dir.file("tarvos.dat");
};

// Lines past the longest the reader holds (1 MiB): one of 2 MiB, NULs without a line break, a
// patch text so long that the record's line could not be read back; the lines around them
// are read as lines of their own, by the load, the save and the import's merge alike.
TEST_F(BoundedReading, LinesLongerThanTheReaderHoldsAreUnreadLines) {
  const std::string longLine = "00000002|Long|0|0|0|0|0|0|1=" + std::string(2 << 20, 'A');
  const std::string longPatch = "00000003|Long patch|0|0|0|0|0|0|1=" + std::string((1 << 20) - 100, 'B');
  const std::string text = "00000001|First|1|0|0|0|0|0\r\n" + longLine + "\r\n" + longPatch +
                           "\r\n00000004|After|4|0|0|0|0|0\r\n" + std::string(3 << 20, '\0');
  test::writeTextFile(path, text);
  SettingsDatabase database;
  DatabaseTextReport report;
  ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
  EXPECT_EQ(report.unreadLines, 3u);
  EXPECT_EQ(report.firstUnreadLine, 2u);
  EXPECT_EQ(database.size(), 2u);
  ASSERT_NE(database.findByCrc(4), nullptr);
  EXPECT_EQ(database.findByCrc(4)->flags, 4u);
  EXPECT_EQ(describeDatabaseReport(path, report),
            "3 lines of " + path +
                " (the first is line 2) cannot be read as games and will not be kept in it. "
                "The file as it is now will be copied whole to " +
                path + ".bak when the settings are next saved.");

  database.storeCopy(record(5, "New"));
  ASSERT_TRUE(saveDatabaseChanges(database, path).ok());
  EXPECT_EQ(test::readTextFile(path),
            "00000004|After|4|0|0|0|0|0\r\n00000001|First|1|0|0|0|0|0\r\n00000005|New|0|0|0|0|0|0\r\n");
  EXPECT_EQ(test::readTextFile(path + ".bak"), text);

  // The import's merge, reading the file as a stream, counts and keeps them the same way.
  test::writeTextFile(path, text);
  std::filesystem::remove(path + ".bak");
  ImportedRecords imported;
  ASSERT_TRUE(imported.add(record(5, "New")).ok());
  ASSERT_TRUE(mergeIntoDatabaseFile(path, imported, [](const GameSettings&, bool) { return true; }).ok());
  EXPECT_EQ(test::readTextFile(path),
            "00000004|After|4|0|0|0|0|0\r\n00000001|First|1|0|0|0|0|0\r\n00000005|New|0|0|0|0|0|0\r\n");
  EXPECT_EQ(test::readTextFile(path + ".bak"), text);
}

// A file of more records than a store holds (here three records' worth): the first are read,
// the rest are said, and a save keeps their lines; a game among them made anew by this run
// does not replace the line the file has of it.
TEST_F(BoundedReading, RecordsPastWhatAStoreHoldsAreNotReadAndTheirLinesStay) {
  setDatabaseRecordBytesForTests(3 * sizeof(GameSettings));
  test::writeTextFile(
      path,
      "00000001|A|1|0|0|0|0|0\r\n00000002|B|2|0|0|0|0|0\r\n# a note\r\n00000003|C|3|0|0|0|0|0\r\n"
      "00000004|D|4|0|0|0|0|0\r\n00000005|E|5|0|0|0|0|0\r\n");
  SettingsDatabase database;
  DatabaseTextReport report;
  ASSERT_TRUE(loadDatabaseFile(database, path, &report).ok());
  EXPECT_EQ(database.size(), 3u);
  EXPECT_EQ(report.recordsNotRead, 2u);
  EXPECT_EQ(report.firstRecordNotRead, 5u);
  EXPECT_EQ(report.unreadLines, 1u);
  EXPECT_TRUE(database.partial());
  EXPECT_NE(describeDatabaseReport(path, report)
                .find(path + " holds more games than are read at once: 2 games from line 5 on are not read."),
            std::string::npos)
      << describeDatabaseReport(path, report);

  GameSettings changed = *database.findByCrc(2);
  changed.flags = 9;
  database.storeCopy(changed);                 // read from the file: saved
  database.storeCopy(record(5, "E anew", 0));  // not read: the file's line stays
  database.storeCopy(record(6, "F", 6));       // new: added
  ASSERT_TRUE(saveDatabaseChanges(database, path).ok());
  EXPECT_EQ(test::readTextFile(path),
            "00000001|A|1|0|0|0|0|0\r\n00000002|B|9|0|0|0|0|0\r\n00000003|C|3|0|0|0|0|0\r\n"
            "00000004|D|4|0|0|0|0|0\r\n00000005|E|5|0|0|0|0|0\r\n00000006|F|6|0|0|0|0|0\r\n");
  EXPECT_EQ(test::readTextFile(path + ".bak").find("# a note"), 48u) << "the note kept whole in the copy";
}

}  // namespace
}  // namespace tarvos
