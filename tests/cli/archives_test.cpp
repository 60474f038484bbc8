// ROMs in .zip, .7z and .gz archives through build and inspect: the image equals the one built
// from the unpacked files, the remembered list names each game, and archives that cannot be
// used are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "cli_fixture.h"
#include "support/archive_writing.h"

namespace tarvos::test {
namespace {

constexpr std::uint64_t kLimit = 33554432;

// Whether text holds the whole line (ended by CR LF or LF).
bool hasLine(const std::string& text, const std::string& line) {
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == '\n';
    const std::size_t end = at + line.size();
    if (starts && (end == text.size() || text[end] == '\r' || text[end] == '\n')) return true;
  }
  return false;
}

class Archives : public CliTest {
protected:
  // The ROMs to pack: three real ones and one of them again behind a blank copier header.
  std::vector<ArchiveMember> realGames() const {
    const std::filesystem::path directory = realRomsDirectory();
    std::vector<ArchiveMember> games;
    for (const char* name : {"gilyon_cputest.sfc", "rainwarrior_dizworld.sfc", "lidnariq_smpspeed.sfc"}) {
      games.push_back({name, readFile((directory / name).string())});
    }
    Bytes headered(512, 0);
    const Bytes tellinglys = readFile((directory / "tellinglys.sfc").string());
    headered.insert(headered.end(), tellinglys.begin(), tellinglys.end());
    games.push_back({"Telling_Lys.smc", headered});
    return games;
  }

  // The image built in a fresh working directory from the arguments.
  Bytes imageOf(const std::vector<std::string>& files, std::string* remembered = nullptr) {
    TempDir place;
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), files.begin(), files.end());
    const ToolRun built = runTool(place.path(), args);
    EXPECT_EQ(built.exitStatus, 0) << built.err;
    if (remembered) *remembered = readTextFile(place.file("tarvos.ini"));
    return readFile(place.file("Tarvos.GBA"));
  }
};

TEST_F(Archives, ImageEqualsTheOneFromTheUnpackedFilesInEveryForm) {
  if (realRomsDirectory().empty()) GTEST_SKIP() << "no real ROMs here";
  const std::vector<ArchiveMember> games = realGames();
  std::vector<std::string> files;
  for (const ArchiveMember& game : games) files.push_back(addRom(game.name, game.bytes));
  const Bytes expected = imageOf(files);
  ASSERT_FALSE(expected.empty());
  // The copier header was left out of the image.
  EXPECT_EQ(expected.size(), kFirstRecordOffset + 4 * 64 + 262144 + 262144 + 32768 + 262144);

  for (const ArchiveForm form : {ArchiveForm::ZipDeflate, ArchiveForm::ZipStored, ArchiveForm::SevenZip}) {
    SCOPED_TRACE(archiveEnding(form));
    // All but the last in one archive, with notes beside them, and the last alone in another.
    std::vector<ArchiveMember> several(games.begin(), games.end() - 1);
    several.insert(several.begin() + 1, {"readme.txt", Bytes(100000, 'a')});
    several.push_back({"cover.png", Bytes(50000, 1)});
    const std::string set = roms.file(std::string("set") + archiveEnding(form));
    const std::string one = roms.file(std::string("one") + archiveEnding(form));
    writeArchive(set, form, several);
    writeArchive(one, form, {games.back()});
    std::string remembered;
    EXPECT_EQ(imageOf({set, one}, &remembered), expected);
    EXPECT_TRUE(hasLine(remembered, "0=" + set + "|gilyon_cputest.sfc")) << remembered;
    EXPECT_TRUE(hasLine(remembered, "2=" + set + "|lidnariq_smpspeed.sfc")) << remembered;
    // An archive of one ROM is remembered by its path alone.
    EXPECT_TRUE(hasLine(remembered, "3=" + one)) << remembered;
  }

  // One .gz per game: each is named after its archive without ".gz".
  std::vector<std::string> gzips;
  for (const ArchiveMember& game : games) {
    gzips.push_back(roms.file(game.name + ".gz"));
    writeArchive(gzips.back(), ArchiveForm::Gzip, {{"", game.bytes}});
  }
  EXPECT_EQ(imageOf(gzips), expected);
  // And the forms mixed with a plain file.
  EXPECT_EQ(imageOf({gzips[0], gzips[1], files[2], gzips[3]}), expected);
}

TEST_F(Archives, InspectShowsEachRomOfAnArchive) {
  const Bytes a = makeLoRomFile(65536, 0, 0, 1, false);
  const Bytes b = makeLoRomFile(32768, 3, 2, 2, true);
  const std::string set = roms.file("set.7z");
  writeArchive(set, ArchiveForm::SevenZip, {{"roms/First_Game.sfc", a}, {"notes.nfo", a}, {"Second.smc", b}});
  const nlohmann::json inspected = runJson({"inspect", "--json", set});
  ASSERT_EQ(inspected.size(), 2u);
  EXPECT_EQ(inspected[0]["path"], set);
  EXPECT_EQ(inspected[0]["member"], "roms/First_Game.sfc");
  EXPECT_EQ(inspected[0]["title"], "First Game");
  EXPECT_EQ(inspected[0]["crc"], hex8(crcOf(a)));
  EXPECT_EQ(inspected[1]["member"], "Second.smc");
  EXPECT_EQ(inspected[1]["headerSkip"], 512);
  EXPECT_EQ(inspected[1]["size"], b.size());
  EXPECT_EQ(inspected[1]["crc"], hex8(crcOf(b, 512)));
  EXPECT_EQ(inspected[1]["detectedFlags"], 6);
  const ToolRun text = run({"inspect", set});
  EXPECT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.out.rfind(set + "|roms/First_Game.sfc\n", 0), 0u) << text.out;
}

TEST_F(Archives, ThatCannotBeUsedAreRefusedAndNothingIsWritten) {
  const Bytes game = makeLoRomFile(32768, 0, 0, 1, false);
  const Bytes zeros(kLimit + 1, 0);
  const std::string good = addRom("good.sfc", game);
  struct Case {
    std::string name;
    std::string message;  // what the refusal says after the archive's path
  };
  std::vector<Case> cases = {
      {"damaged.zip", ": it is damaged or no archive: "},
      {"cut.7z", ": it is damaged or no archive: "},
      {"locked.zip", ": it is encrypted."},
      {"claims.zip", ": it is larger than 33554432 bytes."},
      {"inflates.gz", ": it is larger than 33554432 bytes."},
      {"notes.zip", " holds no ROM."},
  };
  writeFile(roms.file("damaged.zip"), Bytes(4000, 0x55));
  writeArchive(roms.file("whole.7z"), ArchiveForm::SevenZip,
               {{"a.sfc", game}, {"b.sfc", makeLoRomFile(65536, 0, 0, 2, false)}});
  const Bytes whole = readFile(roms.file("whole.7z"));
  writeFile(roms.file("cut.7z"), Bytes(whole.begin(), whole.end() - 200));
  writeArchive(roms.file("locked.zip"), ArchiveForm::ZipDeflate, {{"game.sfc", game}}, {"secret"});
  // A zip states its member's size: refused before anything is inflated. A .gz states none: it
  // is inflated only as far as the limit.
  writeArchive(roms.file("claims.zip"), ArchiveForm::ZipDeflate, {{"game.sfc", game}, {"huge.sfc", zeros}});
  writeArchive(roms.file("inflates.gz"), ArchiveForm::Gzip, {{"", zeros}});
  writeArchive(roms.file("notes.zip"), ArchiveForm::ZipDeflate, {{"readme.txt", game}, {"box.jpg", game}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = roms.file(c.name);
    const ToolRun built = run({"build", good, path});
    EXPECT_EQ(built.exitStatus, 1);
    EXPECT_NE(built.err.find(path + c.message), std::string::npos) << built.err;
    EXPECT_NE(built.err.find("Nothing was written."), std::string::npos) << built.err;
    EXPECT_EQ(namesIn(work.path()), std::set<std::string>{}) << "nothing is written, tarvos.dat neither";

    const ToolRun inspected = run({"inspect", "--json", good, path});
    EXPECT_EQ(inspected.exitStatus, 1);
    EXPECT_NE(inspected.err.find(path + c.message), std::string::npos) << inspected.err;
    // The other ROM is still shown; nothing of the refused archive is.
    EXPECT_EQ(nlohmann::json::parse(inspected.out).size(), 1u);
  }
}

}  // namespace
}  // namespace tarvos::test
