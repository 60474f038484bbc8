// Soft patches: the independent patcher's patches give the data it gave, the copier header is
// handled as a patcher would, patches are found beside a ROM by name, and a patch for other
// data is refused naming both checksums.
#include "core/soft_patches.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/native_path.h"
#include "files/path.h"
#include "rom_image.h"
#include "support/patch_writing.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;

// Each table row names a patch, its ROM, the format and the expected size and checksum. The patch
// is applied to the ROM in memory, and the result is held against the row, so no patched ROM has
// to be stored.
TEST(SoftPatches, GiveWhatTheIndependentPatcherGave) {
  const std::filesystem::path patches = test::realPatchesDirectory();
  const std::filesystem::path roms = test::realRomsDirectory();
  if (patches.empty() || roms.empty()) GTEST_SKIP() << "no ../shared/patches or ../shared/roms";
  std::ifstream table(patches / "patches.tsv");
  std::string line;
  std::getline(table, line);  // the column names
  int rows = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string patch, rom, format, crc;
    std::uint64_t size = 0;
    // Extraction splits at any white space, not just tabs, so a file name in the table must not
    // contain a space.
    fields >> patch >> rom >> format >> size >> crc;
    SCOPED_TRACE(patch);
    Bytes data = test::readFile(pathText(roms / rom));
    std::vector<AppliedPatch> applied;
    const PatchSource source{pathText(patches / patch), {}};
    std::uint64_t length = 0;
    // The length is asked for before patching because applySoftPatches changes data in place;
    // afterwards data.size() would already be the patched size.
    ASSERT_TRUE(softPatchedLength(data.size(), 0, {&source, 1}, rom, length).ok());
    const Status status = applySoftPatches(data, 0, {&source, 1}, rom, &applied);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(data.size(), size);
    EXPECT_EQ(length, size);
    EXPECT_EQ(test::hex8(test::referenceCrc32(data.data(), data.size())), crc);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(patchFormatName(applied[0].format), format);
    ++rows;
  }
  // A table that is missing or has only its heading would run the loop zero times and pass without
  // testing anything.
  EXPECT_GT(rows, 0);
}

// A headered ROM of 512 + 64 bytes and what each kind of patch makes of it.
struct HeaderedRom {
  Bytes file;
  Bytes body;
  // Members are initialized in the order they are declared, so file must stay above body, which is
  // copied from it. The file is 33344 bytes and the body, without the first 512, is 32832.
  HeaderedRom() : file(test::patternBytes(512 + 32768 + 64, 5)), body(file.begin() + 512, file.end()) {}
};

TEST(SoftPatches, ApplyToTheDataWithOrWithoutTheCopierHeaderAsTheChecksumSays) {
  test::TempDir dir;
  const HeaderedRom rom;
  Bytes wanted = rom.body;
  wanted[100] ^= 0x5A;
  Bytes wholeTarget = rom.file;
  // Byte 100 of the body is byte 512 + 100 = 612 of the file.
  wholeTarget[612] ^= 0x5A;  // the same byte, counted with the header
  const std::string forBody = dir.file("body.bps"), forWhole = dir.file("whole.ups"), ips = dir.file("x.ips");
  // In BPS, action 0 copies from the source at the same position and action 1 carries literal
  // bytes. Here 100 copied, 1 literal and 32731 copied bytes make up the 32832 of the target,
  // which the lengths must add up to exactly.
  test::writeFile(
      forBody, test::bpsPatch(rom.body.size(), wanted.size(),
                              {{0, 100}, {1, 1, {wanted[100]}}, {0, wanted.size() - 101}}, rom.body, wanted));
  test::writeFile(forWhole, test::upsPatch(rom.file, wholeTarget));
  // An IPS counts its offsets in the file as it is on disk, header included.
  test::writeFile(ips, test::ipsPatch({{612, {wanted[100]}}}));
  for (const std::string& path : {forBody, forWhole, ips}) {
    SCOPED_TRACE(path);
    Bytes data = rom.file;
    const PatchSource patch{path, {}};
    std::uint64_t length = 0;
    ASSERT_TRUE(softPatchedLength(data.size(), 512, {&patch, 1}, "rom.smc", length).ok());
    const Status status = applySoftPatches(data, 512, {&patch, 1}, "rom.smc");
    ASSERT_TRUE(status.ok()) << status.message();
    // Whichever form the patch was made for, the result comes back without the header, so one
    // expected value serves all three.
    EXPECT_EQ(data, wanted);
    EXPECT_EQ(length, wanted.size());
  }
}

TEST(SoftPatches, RefuseAPatchForOtherDataNamingBothChecksums) {
  test::TempDir dir;
  const HeaderedRom rom;
  // Its size and contents match neither the body nor the whole file, so the patch fits the ROM
  // neither with nor without the header.
  const Bytes other = test::patternBytes(262144, 9);
  const std::string path = dir.file("Game.bps");
  test::writeFile(path, test::bpsPatch(other.size(), other.size(), {{0, other.size()}}, other, other));
  Bytes data = rom.file;
  const PatchSource patch{path, {}};
  const Status status = applySoftPatches(data, 512, {&patch, 1}, "Game.sfc");
  const std::string expected = path + " is for a 262144-byte ROM with CRC-32 " +
                               test::hex8(crc32(other.data(), other.size())) + "; Game.sfc has " +
                               test::hex8(crc32(rom.body.data(), rom.body.size())) + " (" +
                               std::to_string(rom.body.size()) + " bytes without its copier header; " +
                               test::hex8(crc32(rom.file.data(), rom.file.size())) + " with it";
  // Only the beginning is compared, which leaves the message free to go on after the checksums.
  EXPECT_EQ(status.message().substr(0, expected.size()), expected) << status.message();
}

TEST(SoftPatches, ApplyAChainInOrder) {
  test::TempDir dir;
  const Bytes rom = test::patternBytes(1000, 2);
  Bytes first = rom, second;
  first[1] = 0x01;
  second = first;
  second.resize(1200, 0x33);
  test::writeFile(dir.file("a.ups"), test::upsPatch(rom, first));
  // Action 3 copies from the output already written. Starting at offset 1000, where the single
  // literal 0x33 was just put, it reads bytes it has itself produced and so repeats that byte 199
  // times: 1000 + 1 + 199 = 1200.
  test::writeFile(dir.file("b.bps"),
                  test::bpsPatch(first.size(), second.size(), {{0, 1000}, {1, 1, {0x33}}, {3, 199, {}, 1000}},
                                 first, second));
  const std::vector<PatchSource> chain = {{dir.file("a.ups"), {}}, {dir.file("b.bps"), {}}};
  Bytes data = rom;
  std::vector<AppliedPatch> applied;
  ASSERT_TRUE(applySoftPatches(data, 0, chain, "rom.sfc", &applied).ok());
  EXPECT_EQ(data, second);
  ASSERT_EQ(applied.size(), 2u);
  // The second link's input checksum is that of the first link's output, not of the ROM on disk.
  EXPECT_EQ(applied[1].romCrc, crc32(first.data(), first.size()));
  EXPECT_EQ(applied[1].patchedCrc, crc32(second.data(), second.size()));
  // The second alone is for the first's result, which the message names as such.
  data = rom;
  // The ROM and the first result are both 1000 bytes long, so only the checksum can tell that the
  // BPS patch came too early.
  const Status wrongOrder = applySoftPatches(data, 0, {{chain[1], chain[0]}}, "rom.sfc");
  EXPECT_NE(wrongOrder.message().find("is for a 1000-byte ROM"), std::string::npos) << wrongOrder.message();

  // A patch that is not there is named.
  data = rom;
  const PatchSource missing{dir.file("none.ips"), {}};
  const Status gone = applySoftPatches(data, 0, {&missing, 1}, "rom.sfc");
  EXPECT_NE(gone.message().find("none.ips"), std::string::npos) << gone.message();
}

TEST(PatchDiscovery, FindsPatchesBesideByBaseNameInAnyCaseWithPrecedenceAndChain) {
  test::TempDir dir;
  for (const char* name : {"Game.sfc", "game.IPS", "Game.bps", "Game.Ups", "Game.bps1", "GAME.ips2",
                           "Game.ups4", "Other.bps", "Game.sfc.bps"}) {
    // One byte is no valid patch in any format, so these files can be found only by their names.
    test::writeFile(dir.file(name), {1});
  }
  const FoundPatches found = findPatchesBeside(PatchFolder::list(pathText(dir.path())), "Game.sfc");
  std::vector<std::string> names;
  for (const PatchSource& p : found.patches) names.emplace_back(fileNameOf(p.path));
  // The chain stops at the missing 3: Game.ups4 is not part of it.
  EXPECT_EQ(names, (std::vector<std::string>{"Game.bps", "Game.bps1", "GAME.ips2"}));
  // Both passed-over patches share a single note. Other.bps and Game.sfc.bps are not mentioned,
  // since their base names are not Game.
  ASSERT_EQ(found.notes.size(), 1u);
  EXPECT_EQ(found.notes[0], "Game.Ups and game.IPS are not applied: Game.bps is.");
  EXPECT_TRUE(findPatchesBeside(PatchFolder::list(pathText(dir.path())), "Lone.sfc").patches.empty());
}

}  // namespace
}  // namespace tarvos
