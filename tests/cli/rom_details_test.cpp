// tarvos-cli inspect: what a ROM file would be added as, from the file or from tarvos.dat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;

// Runs inspect on generated ROM files and checks its JSON, messages and exit status. A game absent
// from tarvos.dat gets its title from the file name and its flags from the ROM, while a stored one
// takes its settings from the record found by its CRC. Failures go to the error stream with exit
// status 1, so standard output stays a JSON array of the ROMs that could be read.
class InspectCommand : public CliTest {};

// A set leaves the order of the members out of the comparison, while a member added to or dropped
// from the JSON still fails it.
std::set<std::string> keysOf(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST_F(InspectCommand, JsonGivesTheFileFactsAndDefaultSettings) {
  // 512 copier-header bytes and a length 1 over a multiple of 4.
  const Bytes rom = makeLoRomFile(65537, 3, 2, 11, true);
  ASSERT_EQ(rom.size(), 66049u);
  addRom("Green_Hill_.smc", rom);

  // The relative path climbs from the working folder to the ROM folder beside it, and has to come
  // back as typed, not resolved.
  const nlohmann::json items =
      runJson({"inspect", "--json", "../" + roms.path().filename().string() + "/Green_Hill_.smc"});
  ASSERT_TRUE(items.is_array());
  ASSERT_EQ(items.size(), 1u);
  const nlohmann::json& item = items[0];
  EXPECT_EQ(keysOf(item), (std::set<std::string>{"path", "size", "roundedSize", "headerSkip", "romSize",
                                                 "crc", "detectedFlags", "known", "title", "flags",
                                                 "evenMoreSettings", "scrollAddress1", "scrollAddress2",
                                                 "scrollScale", "scrollOffset", "patched", "patches"}));
  EXPECT_EQ(item["path"], "../" + roms.path().filename().string() + "/Green_Hill_.smc");
  EXPECT_EQ(item["size"], 66049);
  // 66049 is rounded up to the next multiple of 4, 66052; taking off the 512 header bytes leaves
  // the romSize of 65540.
  EXPECT_EQ(item["roundedSize"], 66052);
  EXPECT_EQ(item["headerSkip"], 512);
  EXPECT_EQ(item["romSize"], 65540);
  EXPECT_EQ(item["crc"], hex8(crcOf(rom, 512)));
  EXPECT_EQ(item["detectedFlags"], 6);  // PAL and SRAM
  EXPECT_EQ(item["known"], false);
  // The title is the file name without its extension, with underscores turned into spaces and the
  // one at the end dropped.
  EXPECT_EQ(item["title"], "Green Hill");
  EXPECT_EQ(item["flags"], 6);
  for (const char* zero :
       {"evenMoreSettings", "scrollAddress1", "scrollAddress2", "scrollScale", "scrollOffset"}) {
    EXPECT_EQ(item[zero], 0) << zero;
  }
  EXPECT_EQ(item["patched"], false);

  // Nothing is written, not even a database of the new game.
  EXPECT_TRUE(snapshotDirectory(work.path()).empty());

  const ToolRun text = run({"inspect", roms.file("Green_Hill_.smc")});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr(hex8(crcOf(rom, 512))));
  EXPECT_THAT(text.out, HasSubstr("Green Hill"));
}

TEST_F(InspectCommand, StoredGameGivesItsRecordFromTheDatabase) {
  const Bytes rom = makeLoRomFile(32768, 3, 2, 12, false);
  const std::string path = addRom("game.smc", rom);
  // A title with a quote, a backslash, a tab and the Latin-1 byte E9, flags unlike the detected
  // ones, negative scale and offset, and a patch.
  const std::string database =
      hex8(crcOf(rom)) + "|Stored \"x\\\t\xE9|1F|ABC|7E0010|7E0020|FFFFFFF6|FFFFFFF8|100=ff\r\n";
  // The fields are the CRC, title, flags, evenMoreSettings, two scroll addresses, scale, offset
  // and patch, the numbers in hexadecimal. The CRC has to be that of the ROM, or the record is not
  // found.
  writeTextFile(work.file("tarvos.dat"), database);

  const nlohmann::json items = runJson({"inspect", "--json", path});
  ASSERT_EQ(items.size(), 1u);
  const nlohmann::json& item = items[0];
  EXPECT_EQ(item["known"], true);
  // JSON text is UTF-8, so the one byte E9 comes back as the two bytes C3 A9.
  EXPECT_EQ(item["title"], "Stored \"x\\\t\xC3\xA9");
  EXPECT_EQ(item["detectedFlags"], 6);
  EXPECT_EQ(item["flags"], 0x1F);
  EXPECT_EQ(item["evenMoreSettings"], 0xABC);
  EXPECT_EQ(item["scrollAddress1"], 0x7E0010);
  EXPECT_EQ(item["scrollAddress2"], 0x7E0020);
  // The record holds 32-bit two's complement: FFFFFFF6 is 10 short of 2^32 and reads as -10,
  // FFFFFFF8 as -8.
  EXPECT_EQ(item["scrollScale"], -10);
  EXPECT_EQ(item["scrollOffset"], -8);
  EXPECT_EQ(item["patched"], true);
  EXPECT_EQ(item["romSize"], 32768);
  EXPECT_EQ(readTextFile(work.file("tarvos.dat")), database);
}

TEST_F(InspectCommand, UnreadableRomIsReportedAndTheOthersStillShown) {
  const std::string first = addRom("first.smc", makeLoRomFile(32768, 0, 0, 13, false));
  const std::string second = addRom("second.smc", makeLoRomFile(32768, 0, 0, 14, false));
  const ToolRun result =
      run({"inspect", "--json", first, roms.file("gone.smc"), roms.path().string(), second});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr(roms.file("gone.smc") + ": No such file or directory"));
  EXPECT_THAT(result.err, HasSubstr(roms.path().string() + ": is a directory"));
  // Parsing fails if a message strays into standard output.
  const nlohmann::json items = nlohmann::json::parse(result.out);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["path"], first);
  EXPECT_EQ(items[1]["path"], second);
}

// A cart given to inspect is said to be one, by its name or by its layout, with the command that
// lists its games; the ROMs beside it are still shown.
TEST_F(InspectCommand, ACartridgeImageIsSaidToBeOne) {
  const std::string game = addRom("game.smc", makeLoRomFile(32768, 0, 0, 15, false));
  ASSERT_EQ(run({"build", "--no-remember", game}).exitStatus, 0);
  // The copy's name says nothing of a cartridge, so only its contents can give it away.
  std::filesystem::copy_file(work.file("Tarvos.GBA"), work.file("cart.bin"));
  for (const std::string& cart : {work.file("Tarvos.GBA"), work.file("cart.bin")}) {
    SCOPED_TRACE(cart);
    const ToolRun result = run({"inspect", "--json", cart, game});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr(cart + " is a cartridge image, not a ROM file. tarvos-cli list \"" +
                                      cart + "\" shows the games it holds."));
    const nlohmann::json items = nlohmann::json::parse(result.out);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["path"], game);
  }
}

TEST_F(InspectCommand, UnreadableDatabaseIsAFailure) {
  // A directory of that name exists but can't be read as a file. A missing tarvos.dat is no error,
  // as the first test shows.
  std::filesystem::create_directory(work.path() / "tarvos.dat");
  const ToolRun result = run({"inspect", addRom("game.smc", makeLoRomFile(32768, 0, 0, 15, false))});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr(work.file("tarvos.dat")));
}

}  // namespace
}  // namespace tarvos::test
