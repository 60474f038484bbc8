// Inspection of real SNES ROMs: the checksum against zlib's, and the detected bits against
// what each file's internal header says.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/rom_file.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;

// The bits the header bytes call for, worked out here from the raw bytes of the file.
std::uint32_t flagsFromHeaderBytes(const Bytes& rom, std::size_t headerSkip) {
  const auto byteAt = [&](std::size_t window, std::size_t index) -> unsigned {
    const std::size_t at = headerSkip + window + index;
    return at < rom.size() ? rom[at] : 0u;
  };
  const auto valid = [&](std::size_t window, unsigned mode) {
    return (byteAt(window, 5) & 0xE9) == mode && byteAt(window, 45) >= 0x80 && byteAt(window, 8) < 8;
  };
  const bool loRom = valid(0x7FD0, 0x20);
  const bool hiRom = valid(0xFFD0, 0x21);
  const std::size_t window = (hiRom && !loRom) ? 0xFFD0 : 0x7FD0;
  std::uint32_t flags = (hiRom && !loRom) ? FLAG_MODE21 : 0;
  const unsigned country = byteAt(window, 9);
  if (country >= 2 && country <= 20 && country != 13) flags |= FLAG_PAL;
  const unsigned sram = byteAt(window, 8);
  if (sram >= 1 && sram <= 7) flags |= FLAG_SRAM;
  return flags;
}

std::uint32_t zlibCrc32(const Bytes& bytes, std::size_t from) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, bytes.data() + from, static_cast<uInt>(bytes.size() - from));
  return static_cast<std::uint32_t>(crc);
}

// What each file's header holds, read off the files with a hex dump: map mode ($xFD5), SRAM
// size ($xFD8), country ($xFD9) and reset vector high byte ($xFFD).
struct KnownRom {
  const char* name;
  std::uint32_t flags;
};
const KnownRom kKnownRoms[] = {
    {"absindx_SA1RamProtectionTest.sfc", FLAG_SRAM},  // SA-1 map mode 23 fails; LoROM SRAM 7
    {"absindx_SA1VersionCodeTest.sfc", 0},            // SA-1 map mode 23 fails; SRAM 9
    {"gilyon_cputest.sfc", 0},                        // LoROM 30
    {"gilyon_spctest.sfc", 0},                        // LoROM 30
    {"lidnariq_smpspeed.sfc", 0},                     // LoROM 30, country 1
    {"nesdoug_SNES_13.sfc", 0},                       // LoROM 30, country 1
    {"pvsneslib_hello_world.sfc", 0},                 // LoROM 20, country 1
    {"pvsneslib_likemario.sfc", 0},                   // LoROM 20, country 1
    {"pvsneslib_scoring.sfc", FLAG_SRAM},             // LoROM 20, SRAM 1, country 1
    {"rainwarrior_dizworld.sfc", FLAG_MODE21},        // HiROM 31, LoROM window empty
    {"tellinglys.sfc", 0},                            // LoROM 20, country 1
    {"undisbeliever_inidisp_hammer_0f.sfc", 0},       // LoROM 30, country 0
};

class RealRoms : public testing::Test {
protected:
  void SetUp() override {
    dir = test::realRomsDirectory();
    if (dir.empty()) GTEST_SKIP() << "the folder of real ROMs is not there";
  }
  std::filesystem::path dir;
};

TEST_F(RealRoms, EveryFileInspectsAsItsBytesSay) {
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (item.path().extension() != ".sfc") continue;
    ++files;
    const std::string path = item.path().string();
    SCOPED_TRACE(path);
    const Bytes rom = test::readFile(path);
    const std::optional<RomInspection> inspection = inspectRomFile(path);
    ASSERT_TRUE(inspection);
    const std::uint32_t rounded = static_cast<std::uint32_t>((rom.size() + 3) & ~std::size_t{3});
    EXPECT_EQ(inspection->roundedSize, rounded);
    EXPECT_EQ(inspection->headerSkip, (rounded & 0x7FFF) >= 512 ? 512u : 0u);
    EXPECT_EQ(inspection->crc, zlibCrc32(rom, inspection->headerSkip));
    EXPECT_EQ(inspection->detectedFlags, flagsFromHeaderBytes(rom, inspection->headerSkip));
  }
  EXPECT_GE(files, 12);
}

TEST_F(RealRoms, KnownFilesGiveTheirKnownBits) {
  for (const KnownRom& known : kKnownRoms) {
    const std::optional<RomInspection> inspection = inspectRomFile((dir / known.name).string());
    ASSERT_TRUE(inspection) << known.name;
    EXPECT_EQ(inspection->headerSkip, 0u) << known.name;
    EXPECT_EQ(inspection->detectedFlags, known.flags) << known.name;
  }
}

}  // namespace
}  // namespace tarvos
