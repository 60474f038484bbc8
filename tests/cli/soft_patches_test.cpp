// tarvos-cli build and inspect with patches: a patch beside its ROM gives the image the data the
// independent patcher gave, the copier header is handled as a patcher would, precedence and
// chains, every refusal writes nothing, and no ROM or patch file is ever changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "core/rom_image.h"
#include "core/rom_file.h"
#include "files/native_path.h"
#include "support/patch_writing.h"

namespace tarvos::test {
namespace {

struct PatchRow {
  std::string patch, rom, format;
  std::uint64_t size = 0;
  std::string crc;
};

std::vector<PatchRow> patchRows() {
  std::vector<PatchRow> rows;
  const std::filesystem::path dir = realPatchesDirectory();
  if (dir.empty()) return rows;
  std::ifstream table(dir / "patches.tsv");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    PatchRow row;
    fields >> row.patch >> row.rom >> row.format >> row.size >> row.crc;
    rows.push_back(row);
  }
  return rows;
}

// The first game's record in an image: its header's romSize and crc, and its data.
struct FirstGame {
  std::uint32_t romSize, crc;
  Bytes data;
};
FirstGame firstGame(const Bytes& image) {
  FirstGame game{readLittleEndian32(image, kFirstRecordOffset + 32),
                 readLittleEndian32(image, kFirstRecordOffset + 36),
                 {}};
  const auto start = image.begin() + static_cast<std::ptrdiff_t>(kFirstRecordOffset + 64);
  game.data.assign(start, start + game.romSize);
  return game;
}

class SoftPatchBuild : public CliTest {};

TEST_F(SoftPatchBuild, EachPatchBesideItsRomGivesThePatchedDataOfAHandPatchedRom) {
  const std::vector<PatchRow> rows = patchRows();
  if (rows.empty() || realRomsDirectory().empty()) GTEST_SKIP() << "no ../shared/patches or ../shared/roms";
  for (const PatchRow& row : rows) {
    SCOPED_TRACE(row.patch);
    TempDir dir;
    const Bytes rom = readFile(pathText(realRomsDirectory() / row.rom));
    const Bytes patch = readFile(pathText(realPatchesDirectory() / row.patch));
    writeFile(dir.file("Game.sfc"), rom);
    // The extension in upper case: found all the same, and known by its bytes.
    writeFile(dir.file("Game." + row.format), patch);
    const ToolRun built = run({"build", "--no-remember", "-o", "patched.gba", dir.file("Game.sfc")});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const FirstGame game = firstGame(readFile(work.file("patched.gba")));
    EXPECT_EQ(game.romSize, (row.size + 3) & ~std::uint64_t{3});
    EXPECT_EQ(hex8(game.crc), row.crc);
    EXPECT_EQ(
        hex8(crcOf(Bytes(game.data.begin(), game.data.begin() + static_cast<std::ptrdiff_t>(row.size)))),
        row.crc);

    // The same game from a ROM file holding the patched data: the same image, byte for byte.
    // (Not for a size a file would be taken to have a copier header by: the 1,000 bytes
    // inserted. Whether there is one is decided from the ROM file, never the patched data.)
    if (copierHeaderSkip(static_cast<std::uint32_t>(game.romSize)) != 0) continue;
    TempDir hand;
    writeFile(hand.file("Game.sfc"),
              Bytes(game.data.begin(), game.data.begin() + static_cast<std::ptrdiff_t>(row.size)));
    ASSERT_EQ(run({"build", "--no-remember", "-o", "hand.gba", hand.file("Game.sfc")}).exitStatus, 0);
    EXPECT_EQ(readFile(work.file("patched.gba")), readFile(work.file("hand.gba")));
    // Neither the ROM nor the patch changed.
    EXPECT_EQ(readFile(dir.file("Game.sfc")), rom);
    EXPECT_EQ(readFile(dir.file("Game." + row.format)), patch);
  }
}

// A ROM with a copier header, and patches made for it with and without the header.
class HeaderedRomBuild : public CliTest {
protected:
  void SetUp() override {
    body = patternBytes(65536, 4);
    file = Bytes(512, 0xEE);
    file.insert(file.end(), body.begin(), body.end());
    wanted = body;
    wanted[1000] = 0x42;
    wanted[1001] = 0x43;
    rom = addRom("Game.smc", file);
  }
  Bytes body, file, wanted;
  std::string rom;
};

TEST_F(HeaderedRomBuild, BpsForTheHeaderlessRomAndIpsCountingTheHeaderGiveTheSameData) {
  const Bytes bps = bpsPatch(body.size(), wanted.size(),
                             {{0, 1000}, {1, 2, {0x42, 0x43}}, {0, wanted.size() - 1002}}, body, wanted);
  const Bytes ips = ipsPatch({{1512, {0x42, 0x43}}});
  for (const auto& [name, patch] : {std::pair{"Game.bps", bps}, std::pair{"Game.ips", ips}}) {
    SCOPED_TRACE(name);
    writeFile(roms.file(name), patch);
    const ToolRun built = run({"build", "--no-remember", "-o", "out.gba", rom});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const FirstGame game = firstGame(readFile(work.file("out.gba")));
    EXPECT_EQ(game.data, wanted);
    EXPECT_EQ(game.crc, crcOf(wanted));
    std::filesystem::remove(fileSystemPath(roms.file(name)));
  }
  EXPECT_EQ(readFile(rom), file);
}

TEST_F(HeaderedRomBuild, PrecedenceNotesTheOthersAndAChainAppliesInOrder) {
  Bytes afterBps = wanted;
  writeFile(roms.file("Game.bps"),
            bpsPatch(body.size(), wanted.size(), {{0, 1000}, {1, 2, {0x42, 0x43}}, {0, wanted.size() - 1002}},
                     body, wanted));
  writeFile(roms.file("game.IPS"), ipsPatch({{0, {0xFF}}}));  // passed over
  Bytes afterChain = wanted;
  afterChain[5] = 0x99;
  writeFile(roms.file("Game.ups1"), upsPatch(wanted, afterChain));
  afterChain.push_back(0x11);  // grows by one byte: padded to four in the image
  writeFile(roms.file("Game.ips2"), ipsPatch({{65536, {0x11}}}));
  writeFile(roms.file("Game.bps4"), ipsPatch({{0, {0x00}}}));  // after the missing 3: not applied
  const ToolRun built = run({"build", "--no-remember", "-o", "out.gba", rom});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_NE(built.err.find("game.IPS is not applied: Game.bps is."), std::string::npos) << built.err;
  const FirstGame game = firstGame(readFile(work.file("out.gba")));
  EXPECT_EQ(game.crc, crcOf(afterChain));
  EXPECT_EQ(game.data, romData(afterChain, 0));

  // inspect shows each patch with its format and the checksums before and after it.
  const ToolRun inspected = run({"inspect", "--json", rom});
  ASSERT_EQ(inspected.exitStatus, 0) << inspected.err;
  const nlohmann::json shown = nlohmann::json::parse(inspected.out);
  ASSERT_EQ(shown[0]["patches"].size(), 3u);
  EXPECT_EQ(shown[0]["patches"][0]["format"], "BPS");
  EXPECT_EQ(shown[0]["patches"][0]["romCrc"], hex8(crcOf(body)));
  EXPECT_EQ(shown[0]["patches"][2]["patchedCrc"], hex8(crcOf(afterChain)));
  EXPECT_EQ(shown[0]["crc"], hex8(crcOf(afterChain)));
}

TEST_F(HeaderedRomBuild, ANamedPatchReplacesThoseBeside) {
  writeFile(roms.file("Game.ips"), ipsPatch({{600, {0x01}}}));
  const std::string named = roms.file("fix.patch");
  writeFile(named, ipsPatch({{1512, {0x42, 0x43}}}));
  ASSERT_EQ(run({"build", "--no-remember", "-o", "out.gba", rom, "--patch", named}).exitStatus, 0);
  EXPECT_EQ(firstGame(readFile(work.file("out.gba"))).data, wanted);
  // An output named as a patch is refused like a ROM of the list.
  const ToolRun refused = run({"build", "--no-remember", "-o", named, rom, "--patch", named});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(readFile(named), ipsPatch({{1512, {0x42, 0x43}}}));
}

struct Refused {
  const char* what;
  Bytes patch;
  const char* reason;
};

TEST_F(HeaderedRomBuild, RefusesEachBadPatchNamingItAndWritesNothing) {
  const Bytes other = patternBytes(262144, 8);
  Bytes cut = bpsPatch(body.size(), body.size(), {{0, body.size()}}, body, body);
  cut.resize(cut.size() - 3);
  const std::vector<Refused> cases = {
      {"for another ROM", bpsPatch(other.size(), other.size(), {{0, other.size()}}, other, other),
       "is for a 262144-byte ROM with CRC-32"},
      {"cut short", cut, "damaged"},
      {"xdelta", Bytes{0xD6, 0xC3, 0xC4, 0x00, 0, 0, 0, 0}, "xdelta"},
      {"unknown", Bytes{'R', 'I', 'F', 'F', 0}, "no patch"},
      {"past a cartridge",
       [] {
         Bytes p = {'U', 'P', 'S', '1'};
         putNumber(p, 65536);
         putNumber(p, 40000000);
         putChecksums(p, {}, {});
         return p;
       }(),
       "more than"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(roms.file("Game.bps"), c.patch);
    const ToolRun built = run({"build", "--no-remember", "-o", "out.gba", rom});
    EXPECT_EQ(built.exitStatus, 1);
    EXPECT_NE(built.err.find(c.reason), std::string::npos) << built.err;
    EXPECT_NE(built.err.find("Game.bps"), std::string::npos) << built.err;
    EXPECT_NE(built.err.find("Nothing was written"), std::string::npos) << built.err;
    EXPECT_FALSE(std::filesystem::exists(fileSystemPath(work.file("out.gba"))));
    EXPECT_FALSE(std::filesystem::exists(fileSystemPath(work.file("tarvos.dat"))));
    EXPECT_EQ(readFile(roms.file("Game.bps")), c.patch);
  }
  EXPECT_EQ(readFile(rom), file);
}

}  // namespace
}  // namespace tarvos::test
