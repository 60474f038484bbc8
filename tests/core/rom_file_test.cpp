// Rounded size, copier-header skip, CRC-32 and header detection of ROM files.
#include "core/rom_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "files/file.h"
#include "core/game.h"
#include "rom_image.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::HeaderWindow;
using test::passing;

TEST(Crc32, MatchesTheStandardCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(crc32(digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  // Continuing from a partial result gives the checksum of the whole.
  EXPECT_EQ(crc32(digits.data() + 4, 5, crc32(digits.data(), 4)), 0xCBF43926u);
}

struct SizeCase {
  std::size_t length;
  std::uint32_t rounded;
  std::uint32_t headerSkip;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.length << " bytes"; }

class FileSizes : public testing::TestWithParam<SizeCase> {};

// The checksum covers the real bytes from headerSkip to the end, never the rounding.
TEST_P(FileSizes, GiveRoundedSizeHeaderSkipAndChecksum) {
  const SizeCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.file("rom.smc");
  const Bytes bytes = test::patternBytes(c.length, static_cast<std::uint32_t>(c.length));
  test::writeFile(path, bytes);
  const std::size_t covered = c.length > c.headerSkip ? c.length - c.headerSkip : 0;
  const std::uint32_t expectedCrc = test::referenceCrc32(bytes.data() + c.length - covered, covered);

  FilePtr file = openFile(path, "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(roundedFileSize(file.get()), c.rounded);
  EXPECT_EQ(std::ftell(file.get()), static_cast<long>(c.length)) << "left at the end of the file";
  EXPECT_EQ(copierHeaderSkip(c.rounded), c.headerSkip);
  EXPECT_EQ(crc32FromOffset(file.get(), c.headerSkip), expectedCrc);

  const std::optional<RomInspection> inspection = inspectRomFile(path);
  ASSERT_TRUE(inspection);
  EXPECT_EQ(inspection->roundedSize, c.rounded);
  EXPECT_EQ(inspection->headerSkip, c.headerSkip);
  EXPECT_EQ(inspection->crc, expectedCrc);
  EXPECT_EQ(inspection->romSize(), c.rounded - c.headerSkip);
}

INSTANTIATE_TEST_SUITE_P(Table, FileSizes,
                         testing::Values(SizeCase{0, 0, 0}, SizeCase{510, 512, 512}, SizeCase{513, 516, 512},
                                         SizeCase{33280, 33280, 512}, SizeCase{1048576, 1048576, 0},
                                         SizeCase{1048577, 1048580, 0}, SizeCase{1049088, 1049088, 512}),
                         [](const testing::TestParamInfo<SizeCase>& param) {
                           return "length" + std::to_string(param.param.length);
                         });

TEST(CopierHeaderSkip, CountsTheRemainderAfterWholeBanks) {
  const struct {
    std::uint32_t rounded;
    std::uint32_t skip;
  } cases[] = {{508, 0},      {512, 512},   {0x8000, 0}, {0x8000 + 508, 0}, {0x8000 + 512, 512},
               {0xFFFC, 512}, {0x400000, 0}};
  for (const auto& c : cases) EXPECT_EQ(copierHeaderSkip(c.rounded), c.skip) << c.rounded;
}

TEST(Crc32FromOffset, GivesZeroAtOrPastTheEnd) {
  test::TempDir dir;
  const std::string path = dir.file("rom.smc");
  test::writeFile(path, test::patternBytes(100));
  FilePtr file = openFile(path, "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(crc32FromOffset(file.get(), 100), 0u);
  EXPECT_EQ(crc32FromOffset(file.get(), 5000), 0u);
  // The file is still usable after running off its end.
  const Bytes bytes = test::readFile(path);
  EXPECT_EQ(crc32FromOffset(file.get(), 99), test::referenceCrc32(bytes.data() + 99, 1));
}

struct DetectionCase {
  const char* name;
  std::size_t length;
  std::uint32_t headerSkip;
  std::optional<HeaderWindow> lo;
  std::optional<HeaderWindow> hi;
  std::uint32_t expected;
};

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.name; }

class HeaderDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(HeaderDetection, GivesTheBitsOfTheChosenWindow) {
  const DetectionCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.file("rom.smc");
  test::writeFile(path,
                  test::romBytes(c.length, c.headerSkip, c.lo ? &*c.lo : nullptr, c.hi ? &*c.hi : nullptr));
  FilePtr file = openFile(path, "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(detectHeaderFlags(file.get(), c.headerSkip), c.expected);
}

constexpr std::size_t kFull = 0x10000;  // both windows inside the file
constexpr std::uint32_t MODE21 = FLAG_MODE21, PAL = FLAG_PAL, SRAM = FLAG_SRAM;

const DetectionCase kDetectionCases[] = {
    {"LoRomOnly", kFull, 0, passing(0x20, 3, 2), std::nullopt, SRAM | PAL},
    {"HiRomOnly", kFull, 0, std::nullopt, passing(0x21, 5, 14), MODE21 | SRAM | PAL},
    // Both pass: the game counts as LoROM and the HiROM window's bits are not used.
    {"BothPassLoRomWins", kFull, 0, passing(0x20, 0, 1), passing(0x21, 3, 2), 0},
    {"BothPassLoRomBits", kFull, 0, passing(0x30, 2, 20), passing(0x21, 0, 0), SRAM | PAL},
    // Neither passes: the LoROM window still gives the region and battery bits.
    {"NeitherPasses", kFull, 0, passing(0x21, 4, 3), passing(0x20, 1, 2), SRAM | PAL},
    // Map modes that the mask lets through, and ones it does not.
    {"LoRomMode22", kFull, 0, passing(0x22), passing(0x21), 0},
    {"LoRomMode32", kFull, 0, passing(0x32), passing(0x21), 0},
    {"LoRomMode36", kFull, 0, passing(0x36), passing(0x21), 0},
    {"LoRomMode21Fails", kFull, 0, passing(0x21), passing(0x21), MODE21},
    {"LoRomMode28Fails", kFull, 0, passing(0x28), passing(0x21), MODE21},
    {"LoRomModeA0Fails", kFull, 0, passing(0xA0), passing(0x21), MODE21},
    {"HiRomMode23", kFull, 0, std::nullopt, passing(0x23), MODE21},
    {"HiRomMode35", kFull, 0, std::nullopt, passing(0x35), MODE21},
    {"HiRomMode20Fails", kFull, 0, std::nullopt, passing(0x20), 0},
    {"HiRomMode29Fails", kFull, 0, std::nullopt, passing(0x29), 0},
    // A reset vector below $8000 fails the window whatever its map mode.
    {"LoRomReset7F", kFull, 0, HeaderWindow{0x20, 0, 0, 0x7F}, passing(0x21), MODE21},
    {"HiRomReset7F", kFull, 0, std::nullopt, HeaderWindow{0x21, 3, 2, 0x7F}, 0},
    {"HiRomResetFF", kFull, 0, std::nullopt, HeaderWindow{0x21, 0, 0, 0xFF}, MODE21},
    // An SRAM size of 8 or more fails the window and gives no battery bit.
    {"LoRomSram8Fails", kFull, 0, passing(0x20, 8), passing(0x21), MODE21},
    {"HiRomSram8Fails", kFull, 0, passing(0x21, 0, 2), passing(0x21, 8), PAL},
    {"NeitherSram8", kFull, 0, passing(0x21, 8, 2), std::nullopt, PAL},
    // With a copier header the windows move 512 bytes on; bytes at the unmoved places are
    // ROM data like any other.
    {"CopierHeaderHiRom", kFull + 512, 512, std::nullopt, passing(0x21, 1, 2), MODE21 | SRAM | PAL},
    {"CopierHeaderLoRom", kFull + 512, 512, passing(0x20, 7, 12), passing(0x21), SRAM | PAL},
    // Files too short for a window: bytes past the end count as zero.
    {"Empty", 0, 0, std::nullopt, std::nullopt, 0},
    {"OneBankLoRom", 0x8000, 0, passing(0x20, 1, 2), std::nullopt, SRAM | PAL},
    {"EndsBeforeCountryByte", 0x7FD0 + 9, 0, passing(0x20, 3, 2), std::nullopt, SRAM},
    {"EndsBeforeSramByte", 0x7FD0 + 8, 0, passing(0x20, 3, 2), std::nullopt, 0},
    {"HiRomEndsBeforeResetByte", 0xFFD0 + 45, 0, std::nullopt, passing(0x21, 1, 2), 0},
    {"HiRomEndsAfterResetByte", 0xFFD0 + 46, 0, std::nullopt, passing(0x21, 1, 2), MODE21 | SRAM | PAL},
    {"CopierHeaderShortFile", 512 + 0x8000, 512, passing(0x20, 2, 3), std::nullopt, SRAM | PAL},
};

INSTANTIATE_TEST_SUITE_P(Table, HeaderDetection, testing::ValuesIn(kDetectionCases),
                         [](const testing::TestParamInfo<DetectionCase>& param) {
                           return std::string(param.param.name);
                         });

// A file is inspected in one pass, its header windows taken from the blocks read for the CRC;
// the inspection of the same bytes held in memory reads them its own way. Lengths where a window
// is cut by the end of the file, where a copier header moves both, and past one read block.
TEST(RomInspection, OfAFileIsThatOfItsBytesInMemory) {
  const HeaderWindow lo = passing(0x20, 3, 2), hi = passing(0x21, 5, 14);
  const std::size_t lengths[] = {0,      1,           0x7FD0 + 9,        512 + 0x7FD0 + 9, 0x8000,
                                 0x8200, 0xFFD0 + 20, 512 + 0xFFD0 + 46, 0x10200,          0x40000 + 512 + 3};
  for (const std::size_t length : lengths) {
    for (const bool hiRom : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (hiRom ? " HiROM" : " LoROM"));
      const std::uint32_t skip = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(length)));
      const Bytes bytes = test::romBytes(length, skip, hiRom ? nullptr : &lo, hiRom ? &hi : nullptr);
      test::TempDir dir;
      const std::string path = dir.file("rom.sfc");
      test::writeFile(path, bytes);
      const std::optional<RomInspection> read = inspectRomFile(path);
      ASSERT_TRUE(read);
      const RomInspection held = inspectRomData(bytes);
      EXPECT_EQ(read->length, length);
      EXPECT_EQ(read->headerSkip, held.headerSkip);
      EXPECT_EQ(read->roundedSize, held.roundedSize);
      EXPECT_EQ(read->crc, held.crc);
      EXPECT_EQ(read->detectedFlags, held.detectedFlags);
    }
  }
}

// The inspection of an open file covers the length taken, not what the file holds by the time
// it is read: a file that grew meanwhile is inspected as long as its size said. Taking the size
// leaves the file where it stands.
TEST(RomInspection, CoversTheLengthTaken) {
  test::TempDir dir;
  const std::string path = dir.file("rom.sfc");
  const Bytes bytes = test::patternBytes(0x10000, 5);
  test::writeFile(path, bytes);
  FilePtr file = openFile(path, "rb");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fgetc(file.get()), bytes[0]);
  EXPECT_EQ(openFileSize(file.get()), std::optional<std::uint64_t>(0x10000));
  EXPECT_EQ(std::fgetc(file.get()), bytes[1]) << "the size is taken where the file stands";

  const RomInspection inspection = inspectRom(file.get(), 0x8000);
  EXPECT_EQ(inspection.length, 0x8000u);
  EXPECT_EQ(inspection.crc, test::referenceCrc32(bytes.data(), 0x8000));
  EXPECT_EQ(inspection.crc, inspectRomData(Bytes(bytes.begin(), bytes.begin() + 0x8000)).crc);
}

// Every value of the country and of the SRAM size byte, in a LoROM window that passes.
TEST(HeaderDetection, RegionAndBatteryBitsForEveryByteValue) {
  FilePtr file(std::tmpfile());
  ASSERT_TRUE(file);
  const auto detect = [&](const HeaderWindow& window) {
    Bytes bytes = test::romBytes(0x8000, 0, &window, nullptr);
    std::rewind(file.get());
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    EXPECT_EQ(std::fflush(file.get()), 0);
    return detectHeaderFlags(file.get(), 0);
  };
  for (unsigned value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const bool pal = (value >= 2 && value <= 12) || (value >= 14 && value <= 20);
    EXPECT_EQ(detect(passing(0x20, 0, byte)), pal ? PAL : 0) << "country " << value;
    // SRAM sizes of 8 and more fail the window; with no HiROM window the bits still come
    // from it.
    EXPECT_EQ(detect(passing(0x20, byte, 0)), value >= 1 && value <= 7 ? SRAM : 0) << "SRAM size " << value;
  }
}

}  // namespace
}  // namespace tarvos
