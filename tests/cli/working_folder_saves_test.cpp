// What the saves of a working folder keep: tarvos.dat and tarvos.ini never written over a file
// the command reads, a kept file that --force replaces kept under a backup name, the folder's
// other games when extract merges into its database, another program's change made while a
// command waited for the folder's lock, and everything as it was when the lock never comes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "cli_fixture.h"
#include "database/database_file.h"
#include "files/directory_lock.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;

// The built-in engine's size, given to extract so that a tarvos.bin in its working folder does
// not decide how the image is read.
const std::string kEngineSize = "332888";

// A cartridge image of the ROMs, built in a folder of its own (its tarvos.dat holding lines),
// copied to path.
void buildCart(const std::vector<std::string>& roms, const std::string& databaseLines,
               const std::string& path) {
  TempDir builder;
  if (!databaseLines.empty()) writeTextFile(builder.file("tarvos.dat"), databaseLines);
  std::vector<std::string> args = {"build"};
  args.insert(args.end(), roms.begin(), roms.end());
  const ToolRun built = runTool(builder.path(), args);
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  std::filesystem::copy_file(builder.file("Tarvos.GBA"), path);
}

// The line of tarvos.dat that holds crc, without its line break; empty when none does.
std::string lineOf(const std::string& database, std::uint32_t crc) {
  const std::string key = hex8(crc) + "|";
  const std::size_t start = database.find(key);
  if (start == std::string::npos) return {};
  return database.substr(start, database.find("\r\n", start) - start);
}

// --- tarvos.dat and tarvos.ini are never a file the command reads -----------------------------

TEST_F(CliTest, ASettingsSaveThatReachesAnInputIsRefusedAndNothingIsWritten) {
  // Windows makes symbolic links only with a privilege; a hard link, which any user makes,
  // reaches the input as well.
  const auto link = [](const std::string& target, const std::filesystem::path& name) {
#ifdef _WIN32
    std::filesystem::create_hard_link(target, name);
#else
    std::filesystem::create_symlink(target, name);
#endif
  };
  const std::string a = addRom("a.sfc", makeLoRomFile(65536, 0, 1, 31, false));
  const std::string b = addRom("b.sfc", makeLoRomFile(65536, 0, 1, 32, false));
  const std::string cart = roms.file("cart.gba");
  buildCart({a}, "", cart);
  struct Case {
    const char* what;
    std::map<std::string, std::string> links;  // name in the working folder -> the input it reaches
    std::vector<std::string> args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"build: tarvos.ini -> a.sfc",
       {{"tarvos.ini", a}},
       {"build", a, b},
       "Can't write to " + work.file("tarvos.ini") + ": it is the ROM file " + a + " of the list."},
      {"build: tarvos.dat -> b.sfc",
       {{"tarvos.dat", b}},
       {"build", a, b},
       "Can't write to " + work.file("tarvos.dat") + ": it is the ROM file " + b + " of the list."},
      {"build: both", {{"tarvos.ini", a}, {"tarvos.dat", b}}, {"build", a, b}, "of the list."},
      {"build --no-remember: tarvos.dat -> a.sfc",
       {{"tarvos.dat", a}},
       {"build", "--no-remember", a},
       "Can't write to " + work.file("tarvos.dat") + ": it is the ROM file " + a + " of the list."},
      {"import: tarvos.dat -> cart.gba",
       {{"tarvos.dat", cart}},
       {"import", cart},
       "Can't write to " + work.file("tarvos.dat") + ": it is the image " + cart + " being imported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, target] : c.links) link(target, work.path() / name);
    const auto romsBefore = snapshotDirectory(roms.path());
    const auto workBefore = snapshotDirectory(work.path());

    const ToolRun refused = run(c.args);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_THAT(refused.err, HasSubstr(c.refusal));
    EXPECT_THAT(refused.err, HasSubstr("Nothing was written."));
    EXPECT_EQ(snapshotDirectory(roms.path()), romsBefore) << "every ROM and the image byte for byte";
    EXPECT_EQ(snapshotDirectory(work.path()), workBefore) << "no image, no lock file, nothing";
    for (const auto& [name, target] : c.links) std::filesystem::remove(work.path() / name);
  }
}

// --- --force keeps what it replaces ---------------------------------------------------------------

TEST_F(CliTest, ForceKeepsEveryKeptFileItReplacesUnderABackupNameAndSaysWhere) {
  const std::string cart = roms.file("cart.gba");
  buildCart({addRom("game.sfc", makeLoRomFile(65536, 0, 1, 41, false))}, "", cart);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> old;      // the working folder's files before
    std::map<std::string, std::string> backups;  // file -> the name its old bytes are kept under
  };
  const std::vector<Case> cases = {
      {"extract --force into the working folder",
       {"extract", "--force", "--engine-size", kEngineSize, cart, "."},
       {{"tarvos.bin", "my own engine"},
        {"tarvos.bin.bak", "a backup made earlier"},
        {"background.pal", "my palette"},
        {"font.bin", "my font"},
        {"tarvos.ini", "[config]\r\nsavelist=1\r\nromdir=/my/roms\r\n"}},
       {{"tarvos.bin", "tarvos.bin.1.bak"},
        {"background.pal", "background.pal.bak"},
        {"font.bin", "font.bin.bak"},
        {"tarvos.ini", "tarvos.ini.bak"}}},
      {"assets export --force",
       {"assets", "export", "--force"},
       {{"tarvos.bin", "my own engine"}, {"font.pal", "my font palette"}},
       {{"tarvos.bin", "tarvos.bin.bak"}, {"font.pal", "font.pal.bak"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    for (const auto& [name, text] : c.old) writeTextFile(here.file(name), text);

    const ToolRun forced = runTool(here.path(), c.args);
    ASSERT_EQ(forced.exitStatus, 0) << forced.err;
    for (const auto& [name, backup] : c.backups) {
      EXPECT_EQ(readTextFile(here.file(backup)), c.old.at(name)) << name << ": the old bytes";
      EXPECT_NE(readTextFile(here.file(name)), c.old.at(name)) << name << " was replaced";
      EXPECT_THAT(forced.out,
                  HasSubstr("The old " + here.file(name) + " was kept as " + here.file(backup) + ".\n"));
    }
    if (c.old.count("tarvos.bin.bak")) {
      EXPECT_EQ(readTextFile(here.file("tarvos.bin.bak")), c.old.at("tarvos.bin.bak"))
          << "never over a backup";
    }
    // A file written with the bytes it had keeps no backup: the same command again adds none.
    const auto after = snapshotDirectory(here.path());
    ASSERT_EQ(runTool(here.path(), c.args).exitStatus, 0);
    std::size_t backupsNow = 0;
    for (const auto& [name, bytes] : snapshotDirectory(here.path())) backupsNow += name.ends_with(".bak");
    std::size_t backupsBefore = 0;
    for (const auto& [name, bytes] : after) backupsBefore += name.ends_with(".bak");
    EXPECT_EQ(backupsNow, backupsBefore);
  }
}

// With --json the kept files are members of the document too, after the members it always had.
TEST_F(CliTest, ExtractJsonListsTheBackupsForceKeptAfterItsOtherMembers) {
  const std::string cart = roms.file("cart.gba");
  buildCart({addRom("game.sfc", makeLoRomFile(65536, 0, 1, 43, false))}, "", cart);
  writeTextFile(work.file("tarvos.bin"), "my own engine");
  const std::vector<std::string> args = {"extract",   "--json", "--force", "--engine-size",
                                         kEngineSize, cart,     "."};

  const ToolRun forced = run(args);
  ASSERT_EQ(forced.exitStatus, 0) << forced.err;
  const auto document = nlohmann::ordered_json::parse(forced.out);
  std::vector<std::string> members;
  for (const auto& member : document.items()) members.push_back(member.key());
  EXPECT_EQ(members, (std::vector<std::string>{"folder", "files", "games", "backups"}));
  const auto expected = nlohmann::ordered_json::array(
      {{{"path", work.file("tarvos.bin")}, {"backup", work.file("tarvos.bin.bak")}}});
  EXPECT_EQ(document["backups"], expected);
  EXPECT_EQ(readTextFile(work.file("tarvos.bin.bak")), "my own engine");

  // The same bytes written again replace nothing that needs keeping.
  const ToolRun again = run(args);
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(nlohmann::ordered_json::parse(again.out)["backups"], nlohmann::ordered_json::array());
}

TEST_F(CliTest, ExtractForceMergesIntoTheFoldersDatabaseAndTheCartsRecordWins) {
  const Bytes game = makeLoRomFile(65536, 0, 1, 51, false);
  const std::string cart = roms.file("cart.gba");
  buildCart({addRom("game.sfc", game)}, "", cart);
  // The extracted ROM file's crc keys the cart's record; the folder holds another record for
  // it and one of a game the cart does not have.
  const nlohmann::json first = runJson({"extract", "--json", cart, work.file("first")});
  const std::uint32_t crc =
      static_cast<std::uint32_t>(std::stoul(first["games"][0]["crc"].get<std::string>(), nullptr, 16));
  const std::string other = "0BADF00D|Another game|1|0|0|0|0|0";
  const std::string stale = hex8(crc) + "|Stale title|8|0|0|0|0|0";
  const std::string folderDatabase = other + "\r\n" + stale + "\r\n";
  writeTextFile(work.file("tarvos.dat"), folderDatabase);

  const ToolRun merged = run({"extract", "--force", "--engine-size", kEngineSize, cart, "."});
  ASSERT_EQ(merged.exitStatus, 0) << merged.err;
  const std::string database = readTextFile(work.file("tarvos.dat"));
  EXPECT_EQ(lineOf(database, 0x0BADF00D), other) << "the folder's other game stays word for word";
  EXPECT_EQ(lineOf(database, crc), lineOf(readTextFile(work.file("first/tarvos.dat")), crc))
      << "the cart's record wins";
  EXPECT_EQ(readTextFile(work.file("tarvos.dat.bak")), folderDatabase) << "the old line is in the backup";
  EXPECT_THAT(merged.out, HasSubstr("The old " + work.file("tarvos.dat") + " was kept as " +
                                    work.file("tarvos.dat.bak") + ".\n"));
}

// --- The lock ------------------------------------------------------------------------------------

TEST_F(CliTest, AnImportMadeWhileABuildWaitsForTheLockSurvivesTheBuild) {
#ifdef _WIN32
  GTEST_SKIP() << "starts the build as a process of its own";
#else
  const Bytes game = makeLoRomFile(65536, 0, 1, 61, false);
  const std::string rom = addRom("game.sfc", game);
  const std::uint32_t crc = crcOf(game);
  const std::string oldLine = hex8(crc) + "|Old title|0|0|0|0|0|0";
  writeTextFile(work.file("tarvos.dat"), oldLine + "\r\n");
  // The image the import takes its record from: the same game under another title.
  const std::string cart = roms.file("cart.gba");
  buildCart({rom}, hex8(crc) + "|Imported title|0|0|0|0|0|0\r\n", cart);

  // The build reads tarvos.dat and waits for the lock; an import --replace done meanwhile
  // (here in a copy of the folder, its result put in place under the lock) replaces the record.
  std::optional<DirectoryLock> held(std::in_place, work.path().string());
  ASSERT_TRUE(held->acquire().ok());
  TempDir logs;
  const pid_t build = startTool(work.path(), {"build", rom}, "/dev/null", logs.file("build.err"));
  ASSERT_GT(build, 0);
  const auto waiting = [&] {
    for (const auto& item : std::filesystem::directory_iterator(work.path())) {
      const std::string name = item.path().filename().string();
      if (name.find("Tarvos.GBA") != std::string::npos && name != "Tarvos.GBA") return true;
    }
    return false;
  };
  for (int i = 0; i < 400 && !waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(waiting()) << "the build opened its output and waits for the lock";
  TempDir copy;
  std::filesystem::copy_file(work.file("tarvos.dat"), copy.file("tarvos.dat"));
  ASSERT_EQ(runTool(copy.path(), {"import", "--replace", cart}).exitStatus, 0);
  const std::string imported = readTextFile(copy.file("tarvos.dat"));
  ASSERT_NE(lineOf(imported, crc), oldLine) << imported;
  writeTextFile(work.file("tarvos.dat"), imported);
  held.reset();

  int status = 0;
  while (waitpid(build, &status, 0) < 0) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readTextFile(logs.file("build.err"));
  EXPECT_EQ(readTextFile(work.file("tarvos.dat")), imported)
      << "the build wrote back nothing it did not change";
#endif
}

TEST_F(CliTest, ExtractThatCannotHaveTheFoldersLockGivesUpAndWritesNothing) {
  const std::string cart = roms.file("cart.gba");
  buildCart({addRom("game.sfc", makeLoRomFile(65536, 0, 1, 71, false))}, "", cart);
  writeTextFile(work.file("tarvos.dat"), "0BADF00D|Another game|1|0|0|0|0|0\r\n");
  writeTextFile(work.file("tarvos.bin"), "my own engine");
  DirectoryLock held(work.path().string());
  ASSERT_TRUE(held.acquire().ok());
  const auto before = snapshotDirectory(work.path());

  // The real wait of 10 seconds: the command gives up after it.
  const ToolRun locked = run({"extract", "--force", "--engine-size", kEngineSize, cart, "."});
  EXPECT_EQ(locked.exitStatus, 1);
  EXPECT_THAT(locked.err, HasSubstr(held.path() + " is locked"));
  EXPECT_THAT(locked.err, HasSubstr("Nothing was written."));
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(snapshotDirectory(work.path()), before) << "every file as it was, no backup made";
}

// A game whose data's CRC-32 is 0 keeps its settings from one build to the next: its line reads
// back, so no build reports it or keeps another copy of tarvos.dat for it.
TEST_F(CliTest, AGameOfCrcZeroIsSavedOnceAndReadBack) {
  Bytes rom = makeLoRomFile(65536, 0, 1, 73, false);
  // The last four bytes chosen so that the CRC-32 of the whole file is 0: the register the
  // CRC must end in, worked back through four table steps, against the one the rest gives.
  std::uint32_t table[256];
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  std::uint32_t reg = 0xFFFFFFFFu;  // the register before the final inversion, for a CRC of 0
  for (int k = 0; k < 4; ++k) {
    std::uint32_t j = 0;
    while ((table[j] >> 24) != (reg >> 24)) ++j;
    reg = ((reg ^ table[j]) << 8) | j;
  }
  const std::uint32_t before = ~referenceCrc32(rom.data(), rom.size() - 4);
  const std::uint32_t last = reg ^ before;
  for (int k = 0; k < 4; ++k) rom[rom.size() - 4 + k] = static_cast<std::uint8_t>(last >> (8 * k));
  ASSERT_EQ(crcOf(rom), 0u);
  const std::string game = addRom("zero.sfc", rom);

  for (int build = 0; build < 3; ++build) {
    const ToolRun built = run({"build", "--no-remember", game});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    EXPECT_THAT(built.err, ::testing::Not(HasSubstr("cannot be read"))) << "build " << build;
  }
  EXPECT_EQ(lineOf(readTextFile(work.file("tarvos.dat")), 0), "00000000|zero|0|0|0|0|0|0");
  for (const std::string& name : namesIn(work.path()))
    EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
}

}  // namespace
}  // namespace tarvos::test
