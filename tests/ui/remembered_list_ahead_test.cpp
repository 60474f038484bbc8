// The remembered list read ahead: what was read is given only for the very list, folder and
// engines the start-up restores with, and only once.
#include "ui/remembered_list_ahead.h"

#include "cartridge/stand_in_engine.h"
#include "core/rom_file.h"
#include "files/path.h"
#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

using RememberedListAheadTest = DialogTest;

TEST_F(RememberedListAheadTest, GivesWhatWasReadOfTheSameListOnly) {
  writeRom("a.smc", 32768, 1, FLAG_PAL, "games");
  SettingsFile settings(path("tarvos.ini"));
  EXPECT_TRUE(settings.writeRomList({path("games/a.smc"), path("games/gone.smc")}).ok());
  const std::vector<RememberedGame> list = settings.readRomList();
  const std::vector<std::uint64_t> engines = knownEngineSizes(dir());
  const auto a = inspectRomFile(path("games/a.smc"));
  ASSERT_TRUE(a);

  {
    RememberedListAhead ahead;
    const auto read = ahead.take(dir(), list, engines);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    ASSERT_EQ((*read)[0].roms.size(), 1u);
    EXPECT_EQ((*read)[0].roms[0].inspection.crc, a->crc);
    EXPECT_EQ((*read)[0].roms[0].inspection.detectedFlags, FLAG_PAL);
    EXPECT_TRUE((*read)[1].roms.empty()) << "a gone game reads as nothing";
    EXPECT_FALSE(ahead.take(dir(), list, engines)) << "given once";
  }

  std::vector<RememberedGame> longer = list;
  longer.push_back({path("games"), "b.smc", ""});
  std::vector<RememberedGame> member = list;
  member[0].member = "a.smc";
  std::vector<std::uint64_t> otherEngines = engines;
  otherEngines.push_back(1u << 20);
  const struct {
    const char* change;
    std::string directory;
    const std::vector<RememberedGame>& games;
    const std::vector<std::uint64_t>& engines;
  } changes[] = {
      {"a game more", dir(), longer, engines},
      {"a member named", dir(), member, engines},
      {"another folder", path("games"), list, engines},
      {"another engine", dir(), list, otherEngines},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    RememberedListAhead ahead;
    EXPECT_FALSE(ahead.take(c.directory, c.games, c.engines));
  }
}

// A box unticked when the reading began reads nothing; ticked by the start, the list is the
// start-up's to read.
TEST_F(RememberedListAheadTest, AnUntickedBoxReadsNothing) {
  writeRom("a.smc", 32768, 1);
  SettingsFile settings(path("tarvos.ini"));
  EXPECT_TRUE(settings.writeRomList({path("a.smc")}).ok());
  EXPECT_TRUE(settings.writeSaveList(false).ok());
  RememberedListAhead ahead;
  EXPECT_FALSE(ahead.take(dir(), settings.readRomList(), knownEngineSizes(dir())));
}

}  // namespace
}  // namespace tarvos::test
