// The build every front end runs: what it saves after the image, what it refuses before, and
// when the stand-in note is due.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/build_use_case.h"
#include "cartridge/image_test_support.h"
#include "config/settings_file.h"
#include "database/database_file.h"

namespace tarvos {
namespace {

using test::TempDir;

constexpr const char* kDatText = "12345678|Old Game|0|0|0|0|0|0\r\n";

// Each test starts with a new folder holding one ROM, a database file of one record and a settings
// file. The setup points at the fixture's own settings and database, so these carry over from one
// BuildUseCase to the next within a test.
class BuildUseCaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::writeFile(dir.file("one.smc"), test::patternBytes(65536, 1));
    one = test::entryFor(dir.path().string(), "one.smc", "One");
    test::writeTextFile(dir.file("tarvos.dat"), kDatText);
    test::writeTextFile(dir.file("tarvos.ini"), "[config]\r\nsavelist=1\r\n");
    setup.workingDirectory = dir.path().string();
    setup.settings = &settings;
    setup.database = &database;
  }

  // Checks the saves before building, with the ROM's path as the file to protect. The outcome is
  // returned unjudged, so that a test can expect part of it to fail. The check uses EXPECT because
  // gtest's ASSERT macros cannot stand in a function that returns a value.
  BuildOutcome buildOne(BuildUseCase& job) {
    EXPECT_TRUE(job.checkSaves({dir.file("one.smc")}).ok());
    return job.build(dir.file("Tarvos.GBA"), {one.get()});
  }

  // Declared before settings, whose initialiser asks it for a path; members are initialised in
  // this order.
  TempDir dir;
  std::unique_ptr<GameEntry> one;
  SettingsFile settings{dir.file("tarvos.ini")};
  SettingsDatabase database;
  BuildSetup setup;
};

TEST_F(BuildUseCaseTest, TheGamesInspectedWhileWritingAreSavedBesideTheRecordsThere) {
  one->settings.crc = 0;  // as a command lists it: from the file's length only
  setup.inspectEntries = true;
  BuildUseCase job(setup);
  ASSERT_TRUE(job.loadDatabase(nullptr).ok());
  const BuildOutcome outcome = buildOne(job);
  ASSERT_TRUE(outcome.image.ok()) << outcome.image.message;
  ASSERT_TRUE(outcome.databaseSaved.ok()) << outcome.databaseSaved.message();

  // A second database, loaded from the file, shows what reached the disk and not what the job
  // holds in memory.
  SettingsDatabase saved;
  ASSERT_TRUE(loadDatabaseFile(saved, dir.file("tarvos.dat"), nullptr).ok());
  EXPECT_NE(saved.findByCrc(0x12345678), nullptr) << "the record that was there stays";
  EXPECT_NE(one->settings.crc, 0u) << "the entry was inspected from the data read for it";
  EXPECT_NE(saved.findByCrc(one->settings.crc), nullptr) << test::readTextFile(dir.file("tarvos.dat"));
}

TEST_F(BuildUseCaseTest, ADatabaseUnreadableAtTheStartIsNeverSavedOverButTheImageIsWritten) {
  // The file itself is intact; the flag alone reports the failed read, so the unchanged text at
  // the end shows that the save was withheld.
  setup.databaseUnreadable = true;
  BuildUseCase job(setup);
  const BuildOutcome outcome = buildOne(job);
  EXPECT_TRUE(outcome.written());
  EXPECT_TRUE(std::filesystem::exists(dir.file("Tarvos.GBA")));
  ASSERT_FALSE(outcome.databaseSaved.ok());
  EXPECT_NE(outcome.databaseSaved.message().find("could not be read at start-up"), std::string::npos);
  EXPECT_EQ(test::readTextFile(dir.file("tarvos.dat")), kDatText);
}

#ifndef _WIN32
TEST_F(BuildUseCaseTest, ASaveThatWouldWriteOverARomIsRefusedBeforeAnything) {
  // create_symlink fails where the name already exists. Once linked, a write to tarvos.dat would
  // land in one.smc.
  std::filesystem::remove(dir.file("tarvos.dat"));
  std::filesystem::create_symlink(dir.file("one.smc"), dir.file("tarvos.dat"));
  const test::Bytes rom = test::readFile(dir.file("one.smc"));
  BuildUseCase job(setup);
  // Called directly, because buildOne expects this check to pass and would go on to build.
  const Status guarded = job.checkSaves({dir.file("one.smc")});
  ASSERT_FALSE(guarded.ok());
  EXPECT_NE(guarded.message().find("one.smc"), std::string::npos) << guarded.message();
  EXPECT_FALSE(std::filesystem::exists(dir.file("Tarvos.GBA")));
  EXPECT_EQ(test::readFile(dir.file("one.smc")), rom);
}
#endif

// Without tarvos.bin the image starts with the built-in stand-in engine: the window says so once
// per working folder, the command line every time.
TEST_F(BuildUseCaseTest, TheStandInNoteIsDueOncePerFolderOnlyWhereAsked) {
  const struct {
    bool once;
    bool dueFirst;
    bool dueAgain;
  } cases[] = {{true, true, false}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.once ? "once per folder" : "every time");
    // Written anew so that nothing the first case's builds left in the settings file counts in the
    // second.
    test::writeTextFile(dir.file("tarvos.ini"), "[config]\r\nsavelist=1\r\n");
    setup.noteStandInOnce = c.once;
    for (const bool expected : {c.dueFirst, c.dueAgain}) {
      // A new job for each build, so the first can affect the second only through what outlives
      // it, such as the folder and the settings.
      BuildUseCase job(setup);
      const BuildOutcome outcome = buildOne(job);
      ASSERT_TRUE(outcome.written()) << outcome.image.message;
      EXPECT_EQ(outcome.standIn, StandInEngine::BuiltIn);
      EXPECT_EQ(outcome.standInNoteDue, expected);
    }
  }
}

}  // namespace
}  // namespace tarvos
