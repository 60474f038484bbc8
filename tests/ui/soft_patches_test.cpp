// Patch files in the window: a ROM dropped with its patch is one patched row marked '+', a patch
// dropped alone applies to the selected game, and a bad patch adds nothing.
#include <gtest/gtest.h>

#include "core/rom_file.h"
#include "dialog_fixture.h"
#include "files/path.h"
#include "support/patch_writing.h"

namespace tarvos::test {
namespace {

// The window has started with no game files written yet, so rows come only from what a test drops.
class PatchedRowsTest : public DialogTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(PatchedRowsTest, ARomDroppedWithItsPatchIsOnePatchedRow) {
  const std::string rom = writeRom("Game.sfc", 32768, 1, 0, "roms");
  Bytes patched = readFile(rom);
  // The same one-byte change as the patch record below, made by hand, so the expected checksum
  // does not depend on the patching code.
  patched[10] = 0x42;
  writeFile(path("roms/Game.ips"), ipsPatch({{10, {0x42}}}));
  dialog->onDropFiles({rom, path("roms/Game.ips")});

  ASSERT_EQ(window.rowCount(), 1);
  // The mark takes the second of the two columns before the title, which are both spaces for an
  // unpatched game.
  EXPECT_EQ(window.rowLabel(0), " +Game");
  EXPECT_EQ(row(0).settings.crc, crc32(patched.data(), patched.size()));
  EXPECT_EQ(fileNameLabel(row(0)), "Game.sfc + Game.ips");
  EXPECT_TRUE(window.messages().empty());
}

// The first drop must leave its row selected, since the test selects nothing itself before
// dropping the patch.
TEST_F(PatchedRowsTest, APatchDroppedAloneAppliesToTheSelectedGame) {
  const std::string rom = writeRom("Game.sfc", 32768, 2, 0, "roms");
  dialog->onDropFiles({rom});
  ASSERT_EQ(window.rowCount(), 1);
  const std::uint32_t original = row(0).settings.crc;
  Bytes grown = readFile(rom);
  // The patch writes one byte at offset 39999, past the 32768-byte ROM. The result is 39999 + 1 =
  // 40000 bytes long, with zeros filling the gap from 32768 to 39998.
  grown.resize(40000, 0);
  grown[39999] = 7;
  writeFile(path("fix.ips"), ipsPatch({{39999, {7}}}));
  dialog->onDropFiles({path("fix.ips")});

  ASSERT_EQ(window.rowCount(), 1);
  EXPECT_EQ(window.rowLabel(0), " +Game");
  EXPECT_NE(row(0).settings.crc, original);
  EXPECT_EQ(row(0).settings.crc, crc32(grown.data(), grown.size()));
  EXPECT_EQ(row(0).settings.romSize, 40000u);
  EXPECT_EQ(row(0).patches.size(), 1u);
}

// The ROM and the patch's source are both 32768 bytes but come from different seeds, 3 and 9, so
// length alone cannot show the mismatch. The ROM dropped along with the patch is not added either.
TEST_F(PatchedRowsTest, ABpsForAnotherRomAddsNothingAndSaysWhy) {
  const std::string rom = writeRom("Game.sfc", 32768, 3, 0, "roms");
  const Bytes other = romBytes(32768, 9);
  writeFile(path("roms/Game.bps"), bpsPatch(other.size(), other.size(), {{0, other.size()}}, other, other));
  dialog->onDropFiles({rom, path("roms/Game.bps")});

  EXPECT_EQ(window.rowCount(), 0);
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_NE(window.messages()[0].text.find("Game.bps is for a 32768-byte ROM"), std::string::npos)
      << window.messages()[0].text;
}

}  // namespace
}  // namespace tarvos::test
