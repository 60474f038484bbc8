/*
 * Writes small ROM files to a temporary directory, turns them into a cartridge image held in
 * memory and checks the bytes at known offsets. entryFor takes a snapshot of a file's size, copier
 * header and crc, so a file has to exist before its entry is made, and rewriting it afterwards is
 * how the tests simulate a changed ROM. The entries then go to writeCartridgeImage or
 * checkRomFiles, while the header tests call makeRomHeader and headerScale directly. The progress
 * test shares file-level variables with its hook, which takes no arguments.
 */
#include "cartridge/image_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "cartridge/write_progress.h"
#include "image_test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::entryFor;
using test::MemorySink;
using test::readLittleEndian32;
using test::slice;
using test::TempDir;

// The count takes four bytes, so the first record starts right behind it. A record is a 64-byte
// header followed by the ROM data.
constexpr std::size_t kCountAt = 359212;
constexpr std::size_t kFirstRecordAt = 359216;

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
// After a failure the caller therefore gets whatever bytes were written up to then.
Bytes writeImage(const TempDir& dir, const std::vector<GameEntry*>& entries) {
  MemorySink sink;
  const Status written = writeCartridgeImage(sink, entries, dir.path().string(), {});
  EXPECT_TRUE(written.ok()) << written.message();
  return sink.bytes;
}

TEST(HeaderScale, ConvertsPercentToEightBitFixedPointAndClampsWhatDoesNotFit) {
  struct Case {
    std::int32_t percent;
    std::int32_t header;
  };
  // The result is percent * 256 / 100 with the fraction dropped: 33 gives 84.48, stored as 84.
  // Negative input becomes 0 and results above INT_MAX are held there. 8388608 is the first
  // percent whose product with 256 reaches 2^31, so that row fails if the multiplication is done
  // in 32 bits.
  const Case cases[] = {
      {100, 256},
      {50, 128},
      {33, 84},
      {1, 2},
      {150, 384},
      {0, 0},
      {-5, 0},
      {INT_MIN, 0},
      {8388607, 21474833},
      {8388608, 21474836},
      // s * 256 / 100 reaches 2^31 at s = 838860800.
      {838860799, 2147483645},
      {838860800, 2147483647},
      {INT_MAX, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(headerScale(c.percent), c.header) << c.percent;
}

TEST(RomHeader, FieldsInRecordOrderLittleEndian) {
  GameSettings settings;
  setTitle(settings, "Ab1 z");
  settings.romSize = 0x00100000;
  settings.crc = 0xDEADBEEF;
  settings.flags = 0x12340005;
  settings.evenMoreSettings = 0x01020304;
  settings.scrollAddress1 = 0x00ABCDEF;
  settings.scrollAddress2 = 0x80000001;
  settings.scrollScale = 100;
  settings.scrollOffset = -8;
  // The patch text must add nothing to the header: the expected bytes are 32 of title and eight
  // four-byte fields, 64 in all.
  settings.patchText = std::make_shared<std::string>("|0=AA\n");

  const Bytes expected = {
      'A',  'B',  '1',  ' ',  'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
      0,    0,    0,    0,    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00,  // romSize
      0xEF, 0xBE, 0xAD, 0xDE,                                                          // crc
      0x05, 0x00, 0x34, 0x12,                                                          // flags
      0x04, 0x03, 0x02, 0x01,                                                          // evenMoreSettings
      0xEF, 0xCD, 0xAB, 0x00,                                                          // scrollAddress1
      0x01, 0x00, 0x00, 0x80,                                                          // scrollAddress2
      0x00, 0x01, 0x00, 0x00,  // scrollScale 100% as 256
      0xF8, 0xFF, 0xFF, 0xFF,  // scrollOffset -8
  };
  const auto header = makeRomHeader(settings);
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

TEST(RomHeader, OnlyTheTitleTextIsUpperCased) {
  GameSettings settings;
  setTitle(settings, "Blue Lake");
  // Upper-casing has to stop at the first zero, so this lower-case letter shows whether it runs on
  // through the rest of the field.
  settings.title[20] = 'x';  // a byte behind the terminating zero goes in as it stands
  const auto header = makeRomHeader(settings);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), 10), std::string("BLUE LAKE\0", 10));
  EXPECT_EQ(header[20], 'x');
  // The entry keeps its mixed-case title, so the upper-casing must happen on the header's copy.
  EXPECT_EQ(titleText(settings), "Blue Lake");
}

TEST(RomHeader, LatinOneLettersAreUpperCasedToo) {
  GameSettings settings;
  // The literal is split after \xE7 because a hex escape would otherwise take the following 'a' as
  // another digit. \xE9 and \xE7 drop by 0x20 to their capitals. \xDF and \xFF have no capital in
  // Latin-1, and \xF7 is a division sign amid the lower-case letters, so these must stay
  // unchanged.
  setTitle(settings,
           "Pok\xE9mon Caf\xE9 \xE7"
           "a \xDF\xFF \xF7\xB1");
  const auto header = makeRomHeader(settings);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data())),
            "POK\xC9MON CAF\xC9 \xC7"
            "A \xDF\xFF \xF7\xB1");
}

TEST(CartridgeImage, OneGameOfOneMebibyte) {
  TempDir dir;
  const Bytes rom = test::patternBytes(1048576, 1);
  test::writeFile(dir.file("Blue_Lake.smc"), rom);
  auto entry = entryFor(dir.path().string(), "Blue_Lake.smc", "Blue Lake");
  ASSERT_EQ(entry->settings.romSize, 1048576u);

  const Bytes image = writeImage(dir, {entry.get()});
  // 359216 bytes before the first record, 64 of header and 1048576 of ROM make 1407856.
  ASSERT_EQ(image.size(), 1407856u);
  EXPECT_EQ(slice(image, kCountAt, 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(slice(image, 359248, 4), (Bytes{0x00, 0x00, 0x10, 0x00}));
  const auto header = makeRomHeader(entry->settings);
  EXPECT_EQ(slice(image, kFirstRecordAt, 64), Bytes(header.begin(), header.end()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[kFirstRecordAt]), 10),
            std::string("BLUE LAKE\0", 10));
  EXPECT_EQ(titleText(entry->settings), "Blue Lake");
  EXPECT_EQ(slice(image, kFirstRecordAt + 64, rom.size()), rom);
}

// The progress hook sees how far the image had got at each call.
const MemorySink* progressSink = nullptr;
std::vector<std::size_t> progressAt;
// Needs progressSink to be set before the hook is installed, since it reads the sink's size on
// each call.
void recordProgress() { progressAt.push_back(progressSink->bytes.size()); }

TEST(CartridgeImage, ProgressIsReportedAtLeastOncePerMebibyteWithoutChangingTheImage) {
  TempDir dir;
  test::writeFile(dir.file("three.smc"), test::patternBytes(3 * 1048576 + 4, 5));
  test::writeFile(dir.file("small.smc"), test::patternBytes(65536, 6));
  auto three = entryFor(dir.path().string(), "three.smc");
  auto small = entryFor(dir.path().string(), "small.smc");
  // Made before the hook is set, so it serves as the reference for an image written without
  // progress calls.
  const Bytes plain = writeImage(dir, {three.get(), small.get()});

  MemorySink sink;
  progressSink = &sink;
  progressAt.clear();
  setWriteProgressHook(&recordProgress);
  const Status written = writeCartridgeImage(sink, {three.get(), small.get()}, dir.path().string(), {});
  // Removed before the assertion below, which could leave the test early and keep a hook that
  // reads a sink no longer alive.
  setWriteProgressHook(nullptr);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(sink.bytes, plain);

  ASSERT_FALSE(progressAt.empty());
  std::size_t previous = 0;
  for (const std::size_t at : progressAt) {
    // The first gap is measured from 0, so the part of the image before the records is held to the
    // limit as well. The check after the loop covers the stretch behind the last call.
    EXPECT_LE(at - previous, kProgressBlockSize) << "between " << previous << " and " << at;
    previous = at;
  }
  EXPECT_LE(plain.size() - previous, kProgressBlockSize);
  // Without a hook nothing is called.
  const std::size_t calls = progressAt.size();
  (void)writeImage(dir, {small.get()});
  EXPECT_EQ(progressAt.size(), calls);
}

TEST(CartridgeImage, TheCopierHeaderIsLeftOut) {
  TempDir dir;
  const Bytes file = test::patternBytes(512 + 65536, 2);
  test::writeFile(dir.file("copier.smc"), file);
  auto entry = entryFor(dir.path().string(), "copier.smc");
  ASSERT_EQ(entry->headerSkip, 512u);

  const Bytes image = writeImage(dir, {entry.get()});
  EXPECT_EQ(readLittleEndian32(image, kFirstRecordAt + 32), 65536u);
  // The pattern tells the two possible starts apart: with seed 2 the file's byte 0 is 2, while
  // byte 512 is (512 * 7 + 2 * 13 + 2) & 0xFF = 28.
  EXPECT_EQ(slice(image, kFirstRecordAt + 64, 65536), Bytes(file.begin() + 512, file.end()));
  EXPECT_EQ(image.size(), kFirstRecordAt + 64 + 65536);
}

TEST(CartridgeImage, RecordsFollowInListOrderWithZeroPadBytes) {
  TempDir dir;
  // The larger file first leaves its bytes in the scratch buffer behind the shorter one.
  const Bytes big = Bytes(65536, 0xFF);
  // 32769 is one more than a multiple of four, so the size is rounded up to 32772 and three pad
  // bytes are needed. Leftovers from the larger file would show up there as 0xFF.
  const Bytes odd = test::patternBytes(32769, 4);
  test::writeFile(dir.file("big.smc"), big);
  test::writeFile(dir.file("odd.smc"), odd);
  auto first = entryFor(dir.path().string(), "big.smc");
  auto second = entryFor(dir.path().string(), "odd.smc");
  ASSERT_EQ(second->settings.romSize, 32772u);

  const Bytes image = writeImage(dir, {first.get(), second.get()});
  EXPECT_EQ(readLittleEndian32(image, kCountAt), 2u);
  const std::size_t secondAt = kFirstRecordAt + 64 + 65536;
  EXPECT_EQ(readLittleEndian32(image, secondAt + 32), 32772u);
  Bytes expected = odd;
  expected.insert(expected.end(), 3, 0);
  EXPECT_EQ(slice(image, secondAt + 64, 32772), expected);
  EXPECT_EQ(image.size(), secondAt + 64 + 32772);
}

TEST(CartridgeImage, TwoRowsOfOneFileBothGetTheSharedPatchText) {
  TempDir dir;
  const Bytes rom = Bytes(256, 0);
  test::writeFile(dir.file("game.smc"), rom);
  // The number before the equals sign is a hexadecimal offset, so this sets byte 0x10 to 0xAB.
  // Both entries hold the same string object, not copies.
  auto patch = std::make_shared<std::string>("|10=ab\n");
  auto first = entryFor(dir.path().string(), "game.smc");
  first->settings.patchText = patch;
  auto second = entryFor(dir.path().string(), "game.smc");
  second->settings.patchText = patch;

  const Bytes image = writeImage(dir, {first.get(), second.get()});
  Bytes expected = rom;
  expected[0x10] = 0xAB;
  EXPECT_EQ(slice(image, kFirstRecordAt + 64, 256), expected);
  EXPECT_EQ(slice(image, kFirstRecordAt + 64 + 256 + 64, 256), expected);
  EXPECT_EQ(image.size(), kFirstRecordAt + 2 * (64 + 256));
  // Writing the image upper-cases the shared text in place, so the second record has to be patched
  // correctly from text the first may already have altered.
  EXPECT_EQ(*patch, "|10=AB\n");
  EXPECT_EQ(test::readFile(dir.file("game.smc")), rom);  // the file itself is not changed
}

TEST(CartridgeImage, AFileThatVanishedOrChangedStopsTheImage) {
  TempDir dir;
  test::writeFile(dir.file("game.smc"), Bytes(2048, 1));
  auto entry = entryFor(dir.path().string(), "game.smc");

  // The entry still says 2048 bytes, so the size recorded earlier no longer agrees with the file.
  test::writeFile(dir.file("game.smc"), Bytes(4096, 1));
  MemorySink sink;
  Status written = writeCartridgeImage(sink, {entry.get()}, dir.path().string(), {});
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.message().find(dir.file("game.smc")), std::string::npos) << written.message();
  // Nothing of the record went out: the header would not match the data behind it.
  EXPECT_EQ(sink.bytes.size(), kFirstRecordAt);

  std::filesystem::remove(dir.file("game.smc"));
  // The sink still holds the bytes of the first attempt, which is why just the status is checked
  // here.
  written = writeCartridgeImage(sink, {entry.get()}, dir.path().string(), {});
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.message().find("cannot be opened"), std::string::npos) << written.message();
}

TEST(CartridgeImage, AFailedWriteStopsTheImageAndIsReported) {
  TempDir dir;
  test::writeFile(dir.file("a.smc"), Bytes(2048, 1));
  test::writeFile(dir.file("b.smc"), Bytes(1024, 2));
  auto a = entryFor(dir.path().string(), "a.smc");
  auto b = entryFor(dir.path().string(), "b.smc");

  // Engine image, four prefixes and blocks, the count, and a header and a block per game.
  const int writes = 1 + 8 + 1 + 2 * 2;
  // Fails each of the 14 writes in turn. The writer must return the sink's own message and attempt
  // nothing more after the failure.
  for (int failAt = 1; failAt <= writes; ++failAt) {
    SCOPED_TRACE(failAt);
    test::FailingSink sink(failAt);
    const Status written = writeCartridgeImage(sink, {a.get(), b.get()}, dir.path().string(), {});
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(written.message(), sink.status().message());
    EXPECT_EQ(sink.writesAfterFailure(), 0);
  }
  test::FailingSink beyond(writes + 1);
  EXPECT_TRUE(writeCartridgeImage(beyond, {a.get(), b.get()}, dir.path().string(), {}).ok());
  // Confirms the count of 14 by a run that succeeds. If the writer made more calls than that, the
  // loop above would leave some of them untested.
  EXPECT_EQ(beyond.attempts(), writes);
}

TEST(CartridgeImage, RealRomsGoInWholeWithTheirChecksums) {
  const std::filesystem::path roms = test::realRomsDirectory();
  if (roms.empty()) GTEST_SKIP() << "the folder of real ROMs is not here";
  // Owns the entries while the other vector holds plain pointers to them. Growth of this vector
  // moves the unique_ptrs but not the entries, so those pointers stay valid.
  std::vector<std::unique_ptr<GameEntry>> owned;
  std::vector<GameEntry*> entries;
  for (const auto& item : std::filesystem::directory_iterator(roms)) {
    if (item.path().extension() != ".sfc") continue;
    owned.push_back(entryFor(roms.string(), item.path().filename().string()));
    entries.push_back(owned.back().get());
  }
  ASSERT_FALSE(entries.empty());

  TempDir dir;
  const Bytes image = writeImage(dir, entries);
  ASSERT_EQ(readLittleEndian32(image, kCountAt), entries.size());
  std::size_t at = kFirstRecordAt;
  for (const GameEntry* entry : entries) {
    SCOPED_TRACE(entry->fileName);
    const std::uint32_t size = readLittleEndian32(image, at + 32);
    const Bytes file = test::readFile(romPath(*entry));
    // Exact equality means these ROMs are expected to need no pad bytes, as padding would make the
    // recorded size larger than the file's data.
    ASSERT_EQ(size, file.size() - entry->headerSkip);
    const Bytes data = slice(image, at + 64, size);
    EXPECT_EQ(data, Bytes(file.begin() + entry->headerSkip, file.end()));
    EXPECT_EQ(readLittleEndian32(image, at + 36), crc32(data.data(), data.size()));
    // Steps by the size found in the image, so one wrong size would misplace the records after it.
    // The final check demands that the last record ends exactly at the end of the image.
    at += 64 + size;
  }
  EXPECT_EQ(at, image.size());
}

TEST(CheckRomFiles, NamesTheFirstFileThatFailsAndWhy) {
  TempDir dir;
  test::writeFile(dir.file("good.smc"), Bytes(256, 1));
  test::writeFile(dir.file("grown.smc"), Bytes(256, 1));
  test::writeFile(dir.file("header.smc"), Bytes(512 + 1024, 1));
  std::filesystem::create_directory(dir.path() / "folder.smc");
  auto good = entryFor(dir.path().string(), "good.smc");
  auto grown = entryFor(dir.path().string(), "grown.smc");
  auto header = entryFor(dir.path().string(), "header.smc");
  auto missing = entryFor(dir.path().string(), "missing.smc");
  auto folder = entryFor(dir.path().string(), "folder.smc");
  // 262 bytes round up to 264, the size the message reports. The file below has 100 bytes, fewer
  // than the 512 to be skipped, so its data size must come out as 0 and not wrap around.
  test::writeFile(dir.file("grown.smc"), Bytes(262, 1));
  test::writeFile(dir.file("header.smc"), Bytes(100, 1));  // now shorter than its copier header

  EXPECT_TRUE(checkRomFiles({good.get(), good.get()}).ok());
  struct Case {
    GameEntry* bad;
    std::string message;
  };
  const Case cases[] = {
      {missing.get(), dir.file("missing.smc") + " cannot be opened: No such file or directory."},
      {folder.get(), dir.file("folder.smc") + " cannot be opened: it is a directory."},
      {grown.get(),
       dir.file("grown.smc") + " has changed since it was added (now 264 bytes of data, was 256)."},
      {header.get(),
       dir.file("header.smc") + " has changed since it was added (now 0 bytes of data, was 1024)."},
  };
  for (const Case& c : cases) {
    // The bad entry stands between a good one and a missing one: the check has to get past the
    // first and report the second without going on to the third.
    const Status checked = checkRomFiles({good.get(), c.bad, missing.get()});
    EXPECT_EQ(checked.message(), c.message);
  }
}

}  // namespace
}  // namespace tarvos
