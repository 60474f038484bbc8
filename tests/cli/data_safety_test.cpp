// What tarvos-cli build never destroys: the files it reads (as its output, by any spelling),
// the records another build adds at the same moment, the old files when it is killed, and lines
// of tarvos.dat it cannot read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "cli_fixture.h"
#include "files/directory_lock.h"
#include "files/path.h"
#include "database/database_file.h"
#include "support/engine_file.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;

// Fields are the CRC, the title and six numbers. The line is already in the form the program
// saves, CRLF included, so a test can expect it back byte for byte after a build has rewritten
// tarvos.dat.
const std::string kDatabase = "0BADF00D|Hand-made line|1|0|0|0|0|0\r\n";
const std::string kSettings = "[config]\r\nsavelist=1\r\n";

// Names of our temporary files ("<name>.<16 hex digits>.tmp") in a folder.
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& directory) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    const std::string name = item.path().filename().string();
    // A dot, 16 digits and ".tmp" make 21 characters, so a longer name has something before them:
    // for "tarvos.dat" the whole is 10 + 21 = 31. Only length and ending are tested, not the
    // digits.
    if (name.size() > 21 && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

// --- The output is never a file the build reads or keeps ------------------------------------

class OutputGuard : public CliTest {};

// Each case gets fresh folders, so a link or asset made for one case can't influence the next.
TEST_F(OutputGuard, AnOutputThatIsAnInputIsRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    // Makes what the case needs in the working directory and gives the --output argument.
    std::function<std::string(const std::string& rom, const TempDir& folder)> output;
  };
  std::vector<Case> cases = {
      {"the ROM by another spelling",
       [](const std::string& rom, const TempDir&) {
         // "<folder>/game.smc" becomes "<folder>/./game.smc": another string for the same file,
         // which comparing the path texts would miss. The split result is used unchecked because
         // romDir.file() gives a path with a folder in it.
         const auto parts = splitAtLastSeparator(rom);
         return joinPath(joinPath(parts->first, "."), parts->second);
       }},
      {"the ROM through a hard link",
       [](const std::string& rom, const TempDir& folder) {
         // A hard link is a second directory entry for the same file, with nothing to resolve back
         // to the first name, so only the file's identity gives it away. Both temporary folders
         // must lie on one file system, or create_hard_link throws.
         std::filesystem::create_hard_link(rom, folder.path() / "linked.gba");
         return std::string("linked.gba");
       }},
      {"tarvos.dat", [](const std::string&, const TempDir&) { return std::string("tarvos.dat"); }},
      {"tarvos.ini", [](const std::string&, const TempDir&) { return std::string("tarvos.ini"); }},
      {"an asset file",
       [](const std::string&, const TempDir& folder) {
         // Unlike tarvos.dat and tarvos.ini, which the loop writes for every case, the asset
         // exists only if this case makes it.
         writeFile(folder.file("font.pal"), Bytes(32, 0x11));
         return std::string("font.pal");
       }},
  };
#ifdef _WIN32
  cases.push_back({"the ROM in other letter case", [](const std::string& rom, const TempDir&) {
                     std::string upper = rom;
                     // std::toupper is undefined for negative values, which a plain char can hold,
                     // so the character passes through unsigned char first.
                     for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                     return upper;
                   }});
  cases.push_back({"tarvos.dat in capitals",
                   [](const std::string&, const TempDir&) { return std::string("TARVOS.DAT"); }});
#else
  cases.push_back({"the ROM through a symbolic link", [](const std::string& rom, const TempDir& folder) {
                     std::filesystem::create_symlink(rom, folder.path() / "cart.gba");
                     return std::string("cart.gba");
                   }});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    TempDir romDir;
    const std::string rom = romDir.file("game.smc");
    writeFile(rom, makeLoRomFile(65536, 0, 1, 3, false));
    writeTextFile(here.file("tarvos.dat"), kDatabase);
    writeTextFile(here.file("tarvos.ini"), kSettings);
    // This call has to stay between the setup and the snapshots. The link cases need the ROM to
    // exist already, and the link or asset they make must count as part of the state before the
    // build.
    const std::string output = c.output(rom, here);
    const auto workBefore = snapshotDirectory(here.path());
    const auto romsBefore = snapshotDirectory(romDir.path());

    const ToolRun refused = runTool(here.path(), {"build", "--output", output, rom});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_THAT(refused.err, HasSubstr("Can't write to "));
    EXPECT_THAT(refused.err, HasSubstr("Nothing was written."));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(snapshotDirectory(here.path()), workBefore) << "every file byte for byte as it was";
    // The ROM lies in a folder of its own, so writing through a link or another spelling would
    // show up here and not only in the working folder.
    EXPECT_EQ(snapshotDirectory(romDir.path()), romsBefore);
  }
}

TEST_F(OutputGuard, TheMessageSaysWhichFileTheOutputIs) {
  const std::string rom = addRom("game.smc", makeLoRomFile(65536, 0, 1, 3, false));
  writeTextFile(work.file("tarvos.ini"), kSettings);
  const ToolRun asRom = run({"build", "--output", rom, rom});
  EXPECT_EQ(asRom.err, "tarvos-cli: Can't write to " + rom + ": it is the ROM file " + rom +
                           " of the list.\nNothing was written.\n");
  // The argument is relative, yet the message is expected to name the file by its path in the
  // working folder.
  const ToolRun asSettings = run({"build", "--output", "tarvos.ini", rom});
  EXPECT_EQ(asSettings.err, "tarvos-cli: Can't write to " + work.file("tarvos.ini") +
                                ": it is the settings file " + work.file("tarvos.ini") +
                                ".\nNothing was written.\n");
}

// --- Builds at the same moment in one directory ---------------------------------------------

TEST_F(CliTest, TwoBuildsAtOnceKeepEveryRecordOfBoth) {
  // The four seeds differ, so the games have different data and each should add a record of its
  // own.
  const std::vector<std::string> first = {addRom("a1.smc", makeLoRomFile(1 << 20, 0, 1, 11, false)),
                                          addRom("a2.smc", makeLoRomFile(1 << 19, 0, 1, 12, true))};
  const std::vector<std::string> second = {addRom("b1.smc", makeLoRomFile(1 << 20, 0, 1, 21, false)),
                                           addRom("b2.smc", makeLoRomFile(1 << 19, 0, 1, 22, false))};
  // The hand-made record belongs to the expected set too: merging the two builds must not cost the
  // record that was there before them. With the four games that makes five CRCs.
  std::set<std::string> crcs = {"0BADF00D"};
  for (const auto& list : {first, second}) {
    for (const std::string& rom : list) {
      const Bytes bytes = readFile(rom);
      // Records are keyed by the CRC of the data without a copier header. A header shows in the
      // length: a2.smc has 524288 + 512 bytes, which leaves 512 modulo 1024, so 512 bytes are
      // skipped. The other sizes leave 0.
      crcs.insert(hex8(crcOf(bytes, bytes.size() % 1024 == 512 ? 512 : 0)));
    }
  }
  // The image each list gives alone: the shared output must be one of them, whole.
  std::vector<Bytes> images;
  for (const auto& list : {first, second}) {
    TempDir alone;
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), list.begin(), list.end());
    ASSERT_EQ(runTool(alone.path(), args).exitStatus, 0);
    images.push_back(readFile(alone.file("Tarvos.GBA")));
  }

  // How the two builds interleave is up to the scheduler, so a single passing attempt would prove
  // little.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir here;
    writeTextFile(here.file("tarvos.dat"), kDatabase);
    // Each thread writes only its own element, and both are read after the join, so the array
    // needs no lock.
    ToolRun runs[2];
    std::thread other([&] {
      std::vector<std::string> args = {"build"};
      args.insert(args.end(), second.begin(), second.end());
      runs[1] = runToolProgram(here.path(), args);
    });
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), first.begin(), first.end());
    runs[0] = runToolProgram(here.path(), args);
    // The join comes before the first ASSERT: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    other.join();
    ASSERT_EQ(runs[0].exitStatus, 0) << runs[0].err;
    ASSERT_EQ(runs[1].exitStatus, 0) << runs[1].err;

    SettingsDatabase database;
    DatabaseTextReport report;
    ASSERT_TRUE(loadDatabaseFile(database, here.file("tarvos.dat"), &report).ok());
    EXPECT_EQ(report.unreadLines, 0u);
    std::set<std::string> found;
    database.enumerate([&](const GameSettings& record) { found.insert(hex8(record.crc)); });
    EXPECT_EQ(found, crcs) << readTextFile(here.file("tarvos.dat"));
    const Bytes image = readFile(here.file("Tarvos.GBA"));
    EXPECT_TRUE(image == images[0] || image == images[1]) << "the image is one build's, whole";
    const std::string settings = readTextFile(here.file("tarvos.ini"));
    // The remembered lists are not merged as the records are; the list of either build is
    // accepted. Both name two ROMs, so count=2 holds whichever one was saved last.
    EXPECT_TRUE(settings.find("a1.smc") != std::string::npos || settings.find("b1.smc") != std::string::npos)
        << settings;
    EXPECT_THAT(settings, HasSubstr("count=2"));
    EXPECT_THAT(temporaryFilesIn(here.path()), ::testing::IsEmpty());
  }
}

// The build takes the lock once for the image, the remembered list and the database: a lock
// it cannot have leaves all three as they were, instead of an image whose list and games were
// not saved beside it.
TEST_F(CliTest, ABuildThatCannotHaveTheLockWritesNothingAndSaysWhichFileIsLocked) {
  const std::string rom = addRom("game.smc", makeLoRomFile(65536, 0, 1, 3, false));
  writeTextFile(work.file("tarvos.dat"), kDatabase);
  writeTextFile(work.file("tarvos.ini"), kSettings);
  writeFile(work.file("Tarvos.GBA"), earlierImage());
  DirectoryLock held(work.path().string());
  ASSERT_TRUE(held.acquire().ok());
  // Taken after the lock is acquired, so whatever acquiring it puts in the folder is part of the
  // expected state.
  const auto before = snapshotDirectory(work.path());

  const ToolRun locked = run({"build", rom});
  EXPECT_EQ(locked.exitStatus, 1);
  EXPECT_EQ(locked.err, "tarvos-cli: Can't write to " + work.file("Tarvos.GBA") + ": " + held.path() +
                            " is locked: another Tarvos program is saving in that folder; try again "
                            "once it has finished.\nNothing was written.\n");
  EXPECT_EQ(snapshotDirectory(work.path()), before) << "every file as it was";
  EXPECT_THAT(temporaryFilesIn(work.path()), ::testing::IsEmpty());
}

// --- Killed builds -----------------------------------------------------------------------------

TEST_F(CliTest, ABuildKilledAtAnyMomentLeavesTheOldFilesAndNoLeftoverAfterTheNextBuild) {
#ifdef _WIN32
  GTEST_SKIP() << "kill -9 of a process is a POSIX test";
#else
  std::vector<std::string> args = {"build"};
  for (int i = 0; i < 6; ++i) {
    // Six files of 4 MiB give the build 24 MiB to work through, which widens the time in which a
    // kill can hit it.
    args.push_back(addRom("big" + std::to_string(i) + ".smc",
                          makeLoRomFile(4 << 20, 0, 1, 100 + static_cast<std::uint32_t>(i), false)));
  }
  // The old state: an image of another game, its database and remembered list.
  const std::string small = addRom("small.smc", makeLoRomFile(65536, 0, 1, 5, false));
  ASSERT_EQ(run({"build", small}).exitStatus, 0);
  const Bytes oldImage = readFile(work.file("Tarvos.GBA"));
  const std::string oldDatabase = readTextFile(work.file("tarvos.dat"));
  const std::string oldSettings = readTextFile(work.file("tarvos.ini"));

  // How long a whole build takes here, to kill within it.
  TempDir timing;
  const auto started = std::chrono::steady_clock::now();
  // The timed build runs in its own folder, so the old state in the work folder stays untouched.
  // It also yields the complete new image to compare with.
  ASSERT_EQ(runTool(timing.path(), args).exitStatus, 0);
  const auto buildTime =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const Bytes newImage = readFile(timing.file("Tarvos.GBA"));

  std::mt19937 random(20261217);
  // The range covers the whole build, so a kill may come before anything is written or after
  // everything is done. The seed is fixed, but the moments still scale with the measured time.
  std::uniform_int_distribution<long long> moment(0, buildTime.count());
  int leftovers = 0;
  for (int attempt = 0; attempt < 15; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const pid_t pid = startTool(work.path(), args, "/dev/null", "/dev/null");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    // The build may have ended already. Its process id stays reserved until waitpid collects it,
    // so the signal can't reach another process.
    kill(pid, SIGKILL);
    int status = 0;
    // waitpid can be interrupted by a signal, hence the repeat. The files may be read only once
    // the child is collected, because until then it could still be writing.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Each file is whole: the old one, or the new one when the build got that far.
    const Bytes image = readFile(work.file("Tarvos.GBA"));
    EXPECT_TRUE(image == oldImage || image == newImage);
    // The check goes one way only. An old image means the build had not begun to replace files, so
    // the list and database must be old as well. With the new image the kill may have fallen
    // between the files, and either state of the other two is accepted.
    if (image == oldImage) {
      EXPECT_EQ(readTextFile(work.file("tarvos.ini")), oldSettings);
      EXPECT_EQ(readTextFile(work.file("tarvos.dat")), oldDatabase);
    }
    SettingsDatabase database;
    DatabaseTextReport report;
    ASSERT_TRUE(loadDatabaseFile(database, work.file("tarvos.dat"), &report).ok());
    EXPECT_EQ(report.unreadLines, 0u);
    // The small game's record is in the old database and has to survive into a new one, so an
    // empty database would mean a loss.
    EXPECT_GE(database.size(), 1u);
    // Counted for the printout but not asserted, as the number depends on where the kills land.
    // Nothing here deletes these files, so one that outlasts an attempt is counted again.
    leftovers += static_cast<int>(temporaryFilesIn(work.path()).size());
    // The next attempt starts from the old state again.
    writeFile(work.file("Tarvos.GBA"), oldImage);
    writeTextFile(work.file("tarvos.dat"), oldDatabase);
    writeTextFile(work.file("tarvos.ini"), oldSettings);
  }
  std::cout << "[          ] temporary files left by the kills: " << leftovers << "\n";

  const ToolRun normal = run(args);
  ASSERT_EQ(normal.exitStatus, 0) << normal.err;
  EXPECT_THAT(temporaryFilesIn(work.path()), ::testing::IsEmpty());
  EXPECT_EQ(readFile(work.file("Tarvos.GBA")), newImage);
#endif
}

// --- Lines of tarvos.dat that cannot be read --------------------------------------------------

TEST_F(CliTest, UnreadLinesAreReportedAndKeptWholeBeforeTheSaveDropsThem) {
  const std::string old = kDatabase + "my own note: check the PAL games\r\n\r\n";
  writeTextFile(work.file("tarvos.dat"), old);
  // An engine of the user's own keeps the note on the stand-in engine off stderr.
  writeOwnEngineFile(work.file("tarvos.bin"));
  const Bytes game = makeLoRomFile(65536, 0, 1, 3, false);
  const std::string rom = addRom("game.smc", game);

  const ToolRun built = run({"build", rom});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  const std::string database = work.file("tarvos.dat");
  EXPECT_EQ(built.err, "tarvos-cli: warning: 1 line of " + database +
                           " (line 2) cannot be read as games and will not be kept in it. The file as it is "
                           "now will be copied whole to " +
                           database + ".bak when the settings are next saved.\n");
  EXPECT_EQ(readTextFile(database + ".bak"), old) << "byte for byte";
  // The new game takes its title from the file name and comes before the hand-made record; the
  // note and the blank line are gone.
  EXPECT_EQ(readTextFile(database), hex8(crcOf(game)) + "|game|0|0|0|0|0|0\r\n" + kDatabase);

  const ToolRun again = run({"build", rom});
  EXPECT_EQ(again.err, "") << "nothing left that cannot be read";
  // The backup now holds the only copy of the note. A second save that copied the cleaned database
  // over it would lose the note for good.
  EXPECT_EQ(readTextFile(database + ".bak"), old);
}

}  // namespace
}  // namespace tarvos::test
