/*
 * Checks the asset blocks at the front of a cartridge image: their order, size prefixes and
 * padding, and whether their bytes come from a file in the given directory or from the built-in
 * copy. The tests put files into a temporary directory, run the whole image writer or a single
 * block function, and compare what a MemorySink collected with expected bytes. The block functions
 * work through a ScratchBuffer that the caller owns and may reuse, so its growth and release are
 * tested here too.
 */
#include "cartridge/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/kept_files.h"
#include "assets/builtin_assets.h"
#include "cartridge/image_writer.h"
#include "image_test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::MemorySink;
using test::readLittleEndian32;
using test::slice;
using test::TempDir;

Bytes toBytes(std::span<const std::uint8_t> span) { return Bytes(span.begin(), span.end()); }

// at() throws for a missing row, so a table that is too short fails the test instead of reading
// past its end.
const AssetRow& row(std::size_t index) { return assetTable().at(index); }

// The whole image for an empty list, with the asset files of dir.
Bytes imageWithAssetsOf(const TempDir& dir, int* warnings = nullptr) {
  MemorySink sink;
  const Status written = writeCartridgeImage(sink, {}, dir.path().string(), [&] {
    if (warnings) ++*warnings;
  });
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns Bytes.
  EXPECT_TRUE(written.ok()) << written.message();
  return sink.bytes;
}

TEST(AssetTable, NamesSizesAndPrefixesInImageOrder) {
  struct Expected {
    const char* fileName;
    bool sizePrefix;
    std::size_t size;
  };
  const Expected expected[] = {{"tarvos.bin", false, 332888},
                               {"background.bin", true, 23204},
                               {"background.pal", true, 440},
                               {"font.bin", true, 2632},
                               {"font.pal", true, 32}};
  std::size_t total = 0;
  // The order matters beyond this test: later ones pick row 2 as the background palette and row 4
  // as the font palette.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(row(i).fileName, expected[i].fileName);
    // The output guard protects the asset files by the names the application keeps of them.
    EXPECT_TRUE(isKeptFileName(expected[i].fileName));
    EXPECT_EQ(row(i).sizePrefix, expected[i].sizePrefix);
    EXPECT_EQ(row(i).builtIn.size(), expected[i].size);
    total += row(i).builtIn.size();
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kBuiltInAssetsSize));
}

TEST(AssetBlocks, WithoutFilesTheBuiltInCopiesFillTheFirst359212Bytes) {
  TempDir dir;
  const Bytes image = imageWithAssetsOf(dir);
  // 359196 bytes of assets plus four prefixes of 4 bytes make 359212; the last 4 bytes are the
  // game count.
  ASSERT_EQ(image.size(), 359212u + 4u);

  // The engine image has no prefix, so its first instruction stands at offset 0 of the cartridge.
  EXPECT_EQ(slice(image, 0, 332888), toBytes(builtin::engineImage()));
  struct Block {
    std::size_t prefixAt;
    std::uint32_t size;
    std::span<const std::uint8_t> bytes;
  };
  // Each prefix follows the data before it: 332888 + 4 + 23204 = 356096, then + 4 + 440 = 356540,
  // + 4 + 2632 = 359176, and + 4 + 32 = 359212.
  const Block blocks[] = {{332888, 23204, builtin::backgroundPicture()},
                          {356096, 440, builtin::backgroundPalette()},
                          {356540, 2632, builtin::fontGraphics()},
                          {359176, 32, builtin::fontPalette()}};
  for (const Block& block : blocks) {
    EXPECT_EQ(readLittleEndian32(image, block.prefixAt), block.size) << block.prefixAt;
    EXPECT_EQ(slice(image, block.prefixAt + 4, block.size), toBytes(block.bytes)) << block.prefixAt;
  }
  EXPECT_EQ(readLittleEndian32(image, 359212), 0u);  // the game count of an empty list
}

TEST(AssetBlocks, AFileReplacesItsBuiltInCopyWithZeroPadBytes) {
  TempDir dir;
  // A larger block first leaves non-zero bytes in the scratch buffer behind the short file.
  test::writeFile(dir.file("background.pal"), Bytes(64, 0xFF));
  const Bytes palette = test::patternBytes(30, 5);
  test::writeFile(dir.file("font.pal"), palette);

  ScratchBuffer scratch;
  MemorySink sink;
  ASSERT_TRUE(writeAsset(scratch, sink, dir.path().string(), row(2), {}).ok());
  // Only the sink is emptied. The scratch buffer must stay the same one, or the 0xFF bytes that
  // could show up as padding would be gone.
  sink.bytes.clear();
  ASSERT_TRUE(writeAsset(scratch, sink, dir.path().string(), row(4), {}).ok());

  // The prefix 32, the file's 30 bytes, two zero pad bytes.
  Bytes expected(4 + palette.size() + 2, 0);
  // The prefix gives the padded size: 30 rounded up to a multiple of four is 32.
  expected[0] = 32;
  std::copy(palette.begin(), palette.end(), expected.begin() + 4);
  EXPECT_EQ(sink.bytes, expected);
}

TEST(AssetBlocks, AnEmptyFileLeavesAPrefixOfZeroAndNoData) {
  TempDir dir;
  // An empty file still counts as present, so it replaces the built-in picture instead of falling
  // back to it.
  test::writeFile(dir.file("background.bin"), {});
  const Bytes image = imageWithAssetsOf(dir);
  EXPECT_EQ(readLittleEndian32(image, 332888), 0u);
  // The background palette follows at once, still built in.
  EXPECT_EQ(readLittleEndian32(image, 332892), 440u);
  EXPECT_EQ(slice(image, 332896, 440), toBytes(builtin::backgroundPalette()));
  EXPECT_EQ(image.size(), 359212u - 23204u + 4u);
}

TEST(AssetBlocks, AnOddSizedEngineFileIsPaddedToAMultipleOfFour) {
  TempDir dir;
  // 1000001 needs three pad bytes, which puts the next prefix at 1000004 and its data at 1000008.
  // The later blocks move with the engine's size; their offsets are not fixed.
  const Bytes engine = test::patternBytes(1000001, 9);
  test::writeFile(dir.file("tarvos.bin"), engine);
  const Bytes image = imageWithAssetsOf(dir);
  EXPECT_EQ(slice(image, 0, engine.size()), engine);
  EXPECT_EQ(slice(image, 1000001, 3), Bytes(3, 0));
  EXPECT_EQ(readLittleEndian32(image, 1000004), 23204u);
  EXPECT_EQ(slice(image, 1000008, 23204), toBytes(builtin::backgroundPicture()));
}

TEST(AssetBlocks, ADirectoryInPlaceOfAFileCountsAsAbsent) {
  TempDir dir;
  // On Linux, fopen can open a directory for reading, so a successful open alone does not prove
  // that there is a file.
  std::filesystem::create_directory(dir.path() / "font.pal");
  ScratchBuffer scratch;
  MemorySink sink;
  ASSERT_TRUE(writeAsset(scratch, sink, dir.path().string(), row(4), {}).ok());
  Bytes expected = {32, 0, 0, 0};
  const Bytes builtIn = toBytes(builtin::fontPalette());
  expected.insert(expected.end(), builtIn.begin(), builtIn.end());
  EXPECT_EQ(sink.bytes, expected);
}

TEST(AssetBlocks, WithNeitherFileNorBuiltInCopyTheBlockIsLeftOutAfterOneWarning) {
  TempDir dir;
  const AssetRow missing{"missing.bin", true, {}};
  ScratchBuffer scratch;
  MemorySink sink;
  int warnings = 0;
  // Leaving the block out is a warning, not an error, so the status stays ok. Not even a prefix is
  // written, unlike for an empty file.
  EXPECT_TRUE(writeAsset(scratch, sink, dir.path().string(), missing, [&] { ++warnings; }).ok());
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(sink.bytes.empty());

  // Supplied as a file, the same row needs no warning.
  test::writeFile(dir.file("missing.bin"), {1, 2, 3, 4});
  EXPECT_TRUE(writeAsset(scratch, sink, dir.path().string(), missing, [&] { ++warnings; }).ok());
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(sink.bytes, (Bytes{4, 0, 0, 0, 1, 2, 3, 4}));
}

TEST(ScratchBuffer, GrowsToExactlyTheLargestBlockAndNeverShrinks) {
  ScratchBuffer scratch;
  EXPECT_EQ(scratch.capacity(), 0u);
  ASSERT_TRUE(scratch.ensure(1000));
  EXPECT_EQ(scratch.capacity(), 1000u);
  ASSERT_TRUE(scratch.ensure(10));
  EXPECT_EQ(scratch.capacity(), 1000u);
  // One byte more gives exactly 1001: the buffer does not round up or double, so its memory stays
  // at the largest size asked for.
  ASSERT_TRUE(scratch.ensure(1001));
  EXPECT_EQ(scratch.capacity(), 1001u);
}

// A member of an archive is read into a vector of its own length: the block goes first, and the
// vector goes when a block is asked for again, so a build never holds both.
TEST(ScratchBuffer, HoldsEitherTheBlockOrTheVectorNeverBoth) {
  ScratchBuffer scratch;
  ASSERT_TRUE(scratch.ensure(std::size_t{4} << 20));
  std::fill_n(scratch.data(), std::size_t{4} << 20, std::uint8_t{0xA5});
  std::vector<std::uint8_t>& member = scratch.storage();
  EXPECT_EQ(scratch.capacity(), 0u);
  member.assign(1000, 7);
  ASSERT_TRUE(scratch.ensure(2000));
  // Capacity, not size, shows that the vector's memory was released; clear() alone would leave
  // room for at least 1000 bytes.
  EXPECT_EQ(scratch.storage().capacity(), 0u);
}

TEST(ScratchBuffer, AnImpossibleSizeIsRefusedWithoutACrash) {
  ScratchBuffer scratch;
  EXPECT_FALSE(scratch.ensure(SIZE_MAX));
  // A refused request must leave the buffer usable, with no trace of the impossible size in its
  // capacity.
  EXPECT_TRUE(scratch.ensure(16));
  EXPECT_EQ(scratch.capacity(), 16u);
}

TEST(CopyFileBlock, AFileShorterThanItsSkipGivesAnEmptyBlock) {
  TempDir dir;
  test::writeFile(dir.file("short.smc"), Bytes(100, 0xAA));
  ScratchBuffer scratch;
  MemorySink sink;
  // 100 - 512 would wrap to a huge number in unsigned arithmetic, so this case has to end as a
  // length of zero.
  EXPECT_TRUE(copyFileBlock(scratch, sink, openFile(dir.file("short.smc"), "rb"), 512, nullptr).ok());
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(CopyFileBlock, SkipsTheCopierHeaderAndAppliesThePatchText) {
  TempDir dir;
  const Bytes file = test::patternBytes(512 + 1001, 3);
  test::writeFile(dir.file("game.smc"), file);
  // Offsets and bytes are hexadecimal, and offsets count from after the skipped header: 3e9 is
  // 1001, the first pad byte, and takes BB, while CC lands on 1002.
  auto patch = std::make_shared<std::string>("|0=aa,3e9=bbcc\n");
  ScratchBuffer scratch;
  MemorySink sink;
  ASSERT_TRUE(copyFileBlock(scratch, sink, openFile(dir.file("game.smc"), "rb"), 512, patch).ok());

  Bytes expected(file.begin() + 512, file.end());
  expected.insert(expected.end(), 3, 0);  // 1001 rounded to 1004
  expected[0] = 0xAA;
  expected[0x3E9] = 0xBB;  // patches reach the pad bytes, which belong to the data
  expected[0x3EA] = 0xCC;
  EXPECT_EQ(sink.bytes, expected);
  // The patch text is shared and rewritten in place, so the caller sees its hex digits in upper
  // case afterwards.
  EXPECT_EQ(*patch, "|0=AA,3E9=BBCC\n");
}

TEST(CopyFileBlock, AFailingSinkIsReported) {
  TempDir dir;
  test::writeFile(dir.file("game.smc"), Bytes(64, 1));
  ScratchBuffer scratch;
  test::FailingSink sink(1);
  const Status copied = copyFileBlock(scratch, sink, openFile(dir.file("game.smc"), "rb"), 0, nullptr);
  EXPECT_FALSE(copied.ok());
  // The sink's own message must come through unchanged, so that the user reads the cause of the
  // failed write.
  EXPECT_EQ(copied.message(), sink.status().message());
}

}  // namespace
}  // namespace tarvos
