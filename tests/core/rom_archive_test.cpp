// ROMs inside archives: which members are games, reading them in every form, refusing damaged,
// encrypted, oversized and empty archives, and reading members again at build time.
#include "core/rom_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/make_game_entry.h"
#include "files/path.h"
#include "core/rom_file.h"
#include "rom_image.h"
#include "support/archive_writing.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::ArchiveForm;
using test::ArchiveMember;
using test::Bytes;
using test::patternBytes;
using test::TempDir;

// A ROM of length bytes whose LoROM window passes its layout test when asked for.
Bytes romOf(std::size_t length, std::uint32_t seed, bool header = false) {
  // Different seeds are used for members of one archive so that a mix-up shows when bytes are
  // compared. With a header asked for, the length must reach to the end of what putWindow writes.
  Bytes bytes = patternBytes(length, seed);
  if (header) test::putWindow(bytes, test::kLoRomWindow, test::passing(0x20));
  return bytes;
}

// Holds its own copy of a member's bytes, so they can be compared after the walk over the archive
// has ended.
struct Seen {
  std::string name;
  std::uint64_t length;
  Bytes data;
};

// The callback succeeds each time, so a failed status comes from the archive walk and not from the
// test. It appends without clearing, so callers hand in an empty vector for each walk.
Status collect(const std::string& path, MemberData mode, std::vector<Seen>& seen) {
  return forEachRomMember(path, mode, [&](const RomMember& member) {
    seen.push_back({member.name, member.length, Bytes(member.data.begin(), member.data.end())});
    return Status::success();
  });
}

TEST(ArchivePath, IsKnownByItsEndingInAnyCase) {
  // Only the end of the last path part counts: x.zip.sfc is a plain file, and so is a game inside
  // a folder named dir.zip. A name that is nothing but the ending, .gz, still counts.
  const std::map<std::string, bool> cases = {
      {"set.zip", true},
      {"SET.ZIP", true},
      {"/a/b/game.sfc.gz", true},
      {"x.7z", true},
      {"x.7Z", true},
      {"game.sfc", false},
      {"zip", false},
      {"x.zip.sfc", false},
      {"x.tgz", false},
      {"dir.zip/game.sfc", false},
      {"x.gzip", false},
      {".gz", true},
  };
  for (const auto& [path, archive] : cases) EXPECT_EQ(isArchivePath(path), archive) << path;
}

TEST(RomMemberRules, SkipTextsAndPicturesAndNeedABankOrAPassingHeader) {
  const Bytes small = romOf(0x4000, 1);
  // At 0x7FFE bytes it is short of a 0x8000 bank but still holds offset 0x7FFD, the reset vector's
  // high byte, so the header alone can make it a ROM.
  Bytes smallWithHeader = romOf(0x8000 - 2, 2, true);
  const struct {
    // Rows of a bank or more carry no data, which shows that name and length settle them. With
    // 0x8000 + 510 bytes, taking off a 512-byte copier header would leave 32766, two short of a
    // bank. The last row has a passing header and still fails, since the ending of a text
    // outweighs it.
    std::string name;
    std::uint64_t length;
    Bytes data;
    bool rom;
  } cases[] = {
      {"game.sfc", 0x8000, {}, true},
      {"GAME", 0x8000, {}, true},
      {"sub/dir/game.smc", 0x8000 + 512, {}, true},
      // A copier header does not count towards the bank.
      {"game.smc", 0x8000 + 510, {}, false},
      {"readme.txt", 0x40000, {}, false},
      {"README.TXT", 0x40000, {}, false},
      {"group.nfo", 0x40000, {}, false},
      {"file_id.diz", 0x40000, {}, false},
      {"cover.png", 0x40000, {}, false},
      {"scans/box.JPG", 0x40000, {}, false},
      {"tiny.sfc", small.size(), small, false},
      {"tiny.sfc", smallWithHeader.size(), smallWithHeader, true},
      {"notes.txt", smallWithHeader.size(), smallWithHeader, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikeRomMember(c.name, c.length, c.data), c.rom) << c.name << " " << c.length;
  }
}

TEST(RememberedPath, SplitsOffTheMemberOfAnArchive) {
  TempDir dir;
  // An empty file will do, because splitting looks at the path and at what exists on disk, not at
  // what the archive holds.
  test::writeFile(dir.file("set.zip"), {});
  const std::string set = dir.file("set.zip");
  // Each row is the remembered value, then the file and the member expected from it. The split
  // comes at the bar behind the archive, so later bars stay in the member: a|b.sfc comes back
  // whole. With no archive ending before the bar, the value is one file name.
  std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {dir.file("game.sfc"), dir.file("game.sfc"), ""},
      {set, set, ""},
      {set + "|game.sfc", set, "game.sfc"},
      {set + "|roms/game.sfc", set, "roms/game.sfc"},
      {set + "|a|b.sfc", set, "a|b.sfc"},
      // An archive that is gone is still told apart, so its member can be named as missing.
      {dir.file("gone.7z") + "|g.sfc", dir.file("gone.7z"), "g.sfc"},
      {dir.file("no|archive.sfc"), dir.file("no|archive.sfc"), ""},
  };
#ifndef _WIN32
  // Names may hold the bar outside Windows: a file whose own name holds it is taken whole, and
  // an archive whose name holds it is found.
  test::writeFile(dir.file("a|b.sfc"), {});
  // The first bar here leaves only "odd", which is no archive, so the search has to go on to the
  // bar behind odd|set.zip.
  test::writeFile(dir.file("odd|set.zip"), {});
  cases.emplace_back(dir.file("a|b.sfc"), dir.file("a|b.sfc"), "");
  cases.emplace_back(dir.file("odd|set.zip") + "|g.sfc", dir.file("odd|set.zip"), "g.sfc");
#endif
  for (const auto& [value, file, member] : cases) {
    EXPECT_EQ(splitRememberedPath(value), std::make_pair(file, member)) << value;
  }
}

// Runs its tests once for each archive form, with a fresh folder for each. archive() puts the
// form's ending on a stem, because the reader goes by the ending of the path.
class ArchiveForms : public ::testing::TestWithParam<ArchiveForm> {
protected:
  std::string archive(const std::string& stem) const {
    return dir.file(stem + test::archiveEnding(GetParam()));
  }
  TempDir dir;
};

TEST_P(ArchiveForms, GiveTheirRomMembersInOrderWithTheirBytes) {
  Bytes a = romOf(0x10000, 1);
  // Zero blocks first, as a blank copier header gives: no tar archive for all that.
  std::fill(a.begin(), a.begin() + 2048, 0);
  const Bytes b = romOf(0x8000 + 512, 2);
  const Bytes c = romOf(0x8000 - 2, 3, true);
  // ROMs and other files take turns, and the names are not in alphabetical order, so both a missed
  // filter and a sorted listing would show. junk.bin has no telling ending and falls out by its
  // 100 bytes.
  std::vector<ArchiveMember> members = {{"zeta.sfc", a},      {"readme.txt", romOf(0x10000, 4)},
                                        {"sub/alpha.smc", b}, {"cover.png", romOf(0x9000, 5)},
                                        {"small.sfc", c},     {"junk.bin", romOf(100, 6)}};
  // A .gz holds a single stream, so this form gets one member, without a name.
  if (GetParam() == ArchiveForm::Gzip) members = {{"", a}};
  const std::string path = archive("set");
  test::writeArchive(path, GetParam(), members);

  for (const MemberData mode : {MemberData::Always, MemberData::WhenNeeded}) {
    std::vector<Seen> seen;
    ASSERT_TRUE(collect(path, mode, seen).ok());
    if (GetParam() == ArchiveForm::Gzip) {
      ASSERT_EQ(seen.size(), 1u);
      // A .gz member is named after the archive without its ending.
      EXPECT_EQ(seen[0].name, "set");
      EXPECT_EQ(seen[0].length, a.size());
      // When bytes are asked for only as needed, the .gz reader may hand them over or leave them
      // out; if it does give them, they have to be right.
      if (mode == MemberData::Always || !seen[0].data.empty()) {
        EXPECT_EQ(seen[0].data, a);
      }
      continue;
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "zeta.sfc");
    EXPECT_EQ(seen[1].name, "sub/alpha.smc");
    EXPECT_EQ(seen[2].name, "small.sfc");
    EXPECT_EQ(seen[0].length, a.size());
    EXPECT_EQ(seen[1].length, b.size());
    EXPECT_EQ(seen[2].length, c.size());
    // A listing reads only what the stated length cannot decide.
    EXPECT_EQ(seen[2].data, c);
    if (mode == MemberData::Always) {
      EXPECT_EQ(seen[0].data, a);
      EXPECT_EQ(seen[1].data, b);
    } else {
      // Its 0x10000 bytes are more than a bank, so a listing takes it by name and length.
      // small.sfc is below a bank, so its bytes come in both modes for the header test.
      EXPECT_TRUE(seen[0].data.empty());
    }
  }
}

TEST_P(ArchiveForms, ThatHoldNoRomAreRefusedByName) {
  const std::string path = archive("texts");
  if (GetParam() == ArchiveForm::Gzip) {
    // The member takes its name from the archive and has no ending that could rule it out, so its
    // 1000 bytes alone must do so. In the other forms one member fails by its ending and one by
    // its size.
    test::writeArchive(path, GetParam(), {{"", romOf(1000, 1)}});
  } else {
    test::writeArchive(path, GetParam(), {{"readme.txt", romOf(0x10000, 1)}, {"tiny.bin", romOf(1000, 2)}});
  }
  std::vector<Seen> seen;
  const Status status = collect(path, MemberData::Always, seen);
  EXPECT_EQ(status.message(), "The archive " + path + " holds no ROM.");
  EXPECT_TRUE(seen.empty());
}

TEST_P(ArchiveForms, WithAMemberBeyondTheLimitAreRefusedWithoutReadingIt) {
  // Zeros pack into a few kilobytes and unpack past the limit: no member is handed over, and
  // the one too large is named.
  const std::string path = archive("bomb");
  // One byte over the limit, the smallest size that has to be refused.
  const Bytes zeros(kCartridgeCapacity + 1, 0);
  if (GetParam() == ArchiveForm::Gzip) {
    test::writeArchive(path, GetParam(), {{"", zeros}});
  } else {
    test::writeArchive(path, GetParam(), {{"good.sfc", romOf(0x8000, 1)}, {"huge.sfc", zeros}});
  }
  // A stored member is not packed, so that archive is itself over 32 MiB. For the others this
  // check proves that a file under 1 MiB can unpack past the limit.
  if (GetParam() != ArchiveForm::ZipStored) {
    EXPECT_LT(std::filesystem::file_size(std::filesystem::path(path)), 1u << 20);
  }
  for (const MemberData mode : {MemberData::Always, MemberData::WhenNeeded}) {
    std::vector<Seen> seen;
    const Status status = forEachRomMember(path, mode, [&](const RomMember& member) {
      seen.push_back({member.name, member.length, {}});
      return Status::success();
    });
    const std::string member = GetParam() == ArchiveForm::Gzip ? "bomb" : "huge.sfc";
    EXPECT_EQ(status.message(),
              "Can't read " + member + " in the archive " + path + ": it is larger than 33554432 bytes.");
    // good.sfc stands before huge.sfc and may be handed over before the refusal comes. A caller
    // therefore must not act on members until the final status is known, as the test of the
    // untouched store demands.
    EXPECT_LE(seen.size(), 1u);
  }
}

// A stored .zip member of 100 bytes whose headers claim 30 MiB: the reader takes room as the
// bytes arrive, not for the claim, and refuses the member as damaged.
TEST(ArchiveReading, TakesRoomByTheDataNotByTheStatedSize) {
  TempDir dir;
  const std::string path = dir.file("claims.zip");
  test::writeArchive(path, ArchiveForm::ZipStored, {{"a.sfc", romOf(100, 1)}});
  Bytes bytes = test::readFile(path);
  // Finds the first place with the signature and writes four bytes at the offset counted from its
  // start, lowest byte first, as .zip headers store numbers.
  const auto claim = [&](const Bytes& signature, std::size_t offset) {
    const auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
    ASSERT_NE(at, bytes.end());
    // 30 MiB is 31457280 bytes, under the limit of 33554432, so the size check lets the claim pass
    // and the reading itself has to find it false.
    const std::uint32_t size = 30u << 20;
    for (std::size_t i = 0; i < 4; ++i)
      at[static_cast<std::ptrdiff_t>(offset + i)] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  claim({'P', 'K', 3, 4}, 22);  // the local header's uncompressed size
  claim({'P', 'K', 1, 2}, 24);  // the central directory's
  Status error = Status::success();
  std::unique_ptr<ArchiveReader> reader =
      openArchiveInMemory(bytes.data(), bytes.size(), "claims.zip", error);
  ASSERT_TRUE(reader) << error.message();
  const std::optional<ArchiveMemberHeader> header = reader->next();
  ASSERT_TRUE(header);
  // The header repeats the false claim, which proves that the change reached the reader; otherwise
  // the checks below would test an ordinary member.
  ASSERT_EQ(header->size, std::optional<std::uint64_t>(30u << 20));
  std::vector<std::uint8_t> into;
  bool tooLarge = false;
  const Status read = reader->readData(into, kCartridgeCapacity, tooLarge);
  EXPECT_FALSE(read.ok());
  // The flag tells a member over the limit from one that cannot be read, and the claim is under
  // the limit, so it has to stay false.
  EXPECT_FALSE(tooLarge);
  EXPECT_NE(read.message().find("damaged"), std::string::npos) << read.message();
  // At most 65536 bytes may be set aside for the 100 that arrive; a buffer sized by the claim
  // would hold about 31 million.
  EXPECT_LE(into.capacity(), std::size_t{1} << 16);
}

// A solid .7z whose text member would decompress past the limit before its ROM is reached: the
// listing and the build's reading refuse it naming the archive, without decompressing it.
TEST(SevenZipArchive, WhoseSkippedMembersWouldTakeTooLongToPassIsRefusedAsABomb) {
  TempDir dir;
  const std::string path = dir.file("release.7z");
  test::ArchiveOptions quick;
  quick.quickSevenZip = true;
  // Each of the two fillers is within the limit and only their sum is over it: 134217728 +
  // 134217729 = 268435457, one more than allowed. So the skipped members have to be added up, not
  // judged one by one.
  test::writeArchive(path, ArchiveForm::SevenZip,
                     {{"readme.txt", {}, kMaxPassedArchiveBytes / 2},
                      {"notes.nfo", {}, kMaxPassedArchiveBytes / 2 + 1},
                      {"game.sfc", romOf(0x8000, 1)}},
                     quick);
  const std::string expected = "Can't read the archive " + path +
                               ": it is refused as a bomb: its members that hold no ROM would take more than "
                               "268435456 bytes to decompress.";
  for (const MemberData mode : {MemberData::Always, MemberData::WhenNeeded}) {
    std::vector<Seen> seen;
    EXPECT_EQ(collect(path, mode, seen).message(), expected);
    EXPECT_TRUE(seen.empty());
  }
  // Reading one member by name also has to pass the two before it, so it must give the same
  // refusal as the listing.
  ArchiveMemberSource source;
  std::vector<std::uint8_t> into;
  EXPECT_EQ(source.read(path, "game.sfc", into).message(), expected);
}

TEST_P(ArchiveForms, ThatAreDamagedAreRefusedByName) {
  const std::string path = archive("damaged");
  // The sound archive gets another name, so the damaged bytes are written to the path that the
  // message has to contain.
  const std::string whole = archive("whole");
  std::vector<ArchiveMember> members = {{"a.sfc", romOf(0x20000, 1)}, {"b.sfc", romOf(0x20000, 2)}};
  if (GetParam() == ArchiveForm::Gzip) members.resize(1);
  test::writeArchive(whole, GetParam(), members);
  const Bytes bytes = test::readFile(whole);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"garbage", patternBytes(5000, 9)},
      {"empty", {}},
      {"cut in half", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2))},
  };
  // Half an archive still starts like a sound one, so a member may be handed over before the
  // damage is met. That is why only the status is checked here, not what was seen.
  for (const auto& c : cases) {
    test::writeFile(path, c.bytes);
    std::vector<Seen> seen;
    const Status status = collect(path, MemberData::Always, seen);
    EXPECT_FALSE(status.ok()) << c.what;
    EXPECT_NE(status.message().find(path), std::string::npos) << c.what << ": " << status.message();
  }
}

// With an empty prefix the names read ArchiveForms.Test/ZipDeflate. GoogleTest needs each suffix
// to be unique and made of letters, digits or underscores, so a new form needs its own case below.
INSTANTIATE_TEST_SUITE_P(, ArchiveForms,
                         ::testing::Values(ArchiveForm::ZipDeflate, ArchiveForm::ZipStored,
                                           ArchiveForm::SevenZip, ArchiveForm::Gzip),
                         [](const ::testing::TestParamInfo<ArchiveForm>& form) {
                           switch (form.param) {
                             case ArchiveForm::ZipDeflate:
                               return std::string("ZipDeflate");
                             case ArchiveForm::ZipStored:
                               return std::string("ZipStored");
                             case ArchiveForm::SevenZip:
                               return std::string("SevenZip");
                             case ArchiveForm::Gzip:
                               return std::string("Gzip");
                           }
                           // The four forms listed above return inside the switch; this gives the
                           // function a value on the path after it.
                           return std::string();
                         });

TEST(EncryptedArchive, IsRefusedNamingTheMember) {
  TempDir dir;
  const std::string path = dir.file("locked.zip");
  test::writeArchive(path, ArchiveForm::ZipDeflate, {{"game.sfc", romOf(0x8000, 1)}}, {"secret"});
  // A member of 0x8000 bytes can be listed by length without its data, so the refusal must not
  // depend on the data being read.
  std::vector<Seen> seen;
  const Status status = collect(path, MemberData::WhenNeeded, seen);
  EXPECT_EQ(status.message(), "Can't read game.sfc in the archive " + path + ": it is encrypted.");
  EXPECT_TRUE(seen.empty());
}

TEST(ArchiveFile, ThatIsMissingOrAFolderIsRefusedWithTheReason) {
  TempDir dir;
  std::filesystem::create_directory(std::filesystem::path(dir.file("folder.zip")));
  for (const std::string name : {"missing.zip", "folder.zip"}) {
    std::vector<Seen> seen;
    const Status status = collect(dir.file(name), MemberData::Always, seen);
    // rfind from position 0 is a test for the beginning. The reason after the colon may differ
    // between systems, so it is left open.
    EXPECT_EQ(status.message().rfind("Can't read the archive " + dir.file(name) + ": ", 0), 0u)
        << status.message();
  }
}

// A store that keeps what it is given.
class MapStore : public SettingsStore {
public:
  // Returns null for an unknown CRC, else a pointer into the map. Adding other records leaves it
  // valid, since a std::map does not move its entries; storing the same CRC again changes what it
  // points to.
  const GameSettings* findByCrc(std::uint32_t crc) const override {
    const auto found = records.find(crc);
    return found == records.end() ? nullptr : &found->second;
  }
  // Records are keyed by CRC, so the same ROM stored twice stays one record with the later
  // settings.
  void storeCopy(const GameSettings& settings) override { records[settings.crc] = settings; }
  std::map<std::uint32_t, GameSettings> records;
};

TEST(GamesFromAnArchive, AreMadeInOrderAndTitledAfterTheirMembers) {
  TempDir dir;
  const Bytes a = romOf(0x8000, 1);
  const Bytes b = romOf(0x8000 + 512, 2);
  test::writeArchive(dir.file("set.zip"), ArchiveForm::ZipDeflate,
                     {{"roms/Space_Race.sfc", a}, {"info.nfo", a}, {"Blue_Lake.smc", b}});
  test::writeArchive(dir.file("one.7z"), ArchiveForm::SevenZip, {{"Only_One.sfc", a}});
  MapStore store;
  // The file x need not exist; it only serves to get the folder in the form directoryOf gives. The
  // entries take a shared pointer to it.
  const auto directory = std::make_shared<const std::string>(directoryOf(dir.file("x")));

  AddedGames added = makeGameEntries(directory, "set.zip", store);
  ASSERT_TRUE(added.status.ok()) << added.status.message();
  ASSERT_EQ(added.entries.size(), 2u);
  const GameEntry& first = *added.entries[0];
  const GameEntry& second = *added.entries[1];
  EXPECT_EQ(first.fileName, "set.zip");
  EXPECT_EQ(first.member, "roms/Space_Race.sfc");
  // The title comes from the last part of the member's path, without its ending and with
  // underscores turned into spaces; the archive's name plays no part.
  EXPECT_EQ(titleText(first.settings), "Space Race");
  EXPECT_EQ(first.settings.crc, crc32(a.data(), a.size()));
  EXPECT_EQ(first.headerSkip, 0u);
  EXPECT_EQ(second.member, "Blue_Lake.smc");
  EXPECT_EQ(titleText(second.settings), "Blue Lake");
  // The 0x8000 + 512 bytes leave 512 over a whole bank, which is taken as a copier header. Size
  // and CRC therefore cover only the 0x8000 bytes behind it.
  EXPECT_EQ(second.headerSkip, 512u);
  EXPECT_EQ(second.settings.romSize, 0x8000u);
  EXPECT_EQ(second.settings.crc, crc32(b.data() + 512, 0x8000));
  // Comparing shared pointers compares addresses, so this asks that the entry shares the caller's
  // string and does not hold an equal copy.
  EXPECT_EQ(first.directory, directory);
  EXPECT_FALSE(first.onlyRomOfArchive);
  EXPECT_EQ(store.records.size(), 2u);
  // With several ROMs in the archive the member has to be part of the remembered path, or it could
  // not be found again. The archive with one ROM below is remembered by its own path alone.
  EXPECT_EQ(rememberedPath(first), dir.file("set.zip") + "|roms/Space_Race.sfc");
  EXPECT_EQ(fileNameLabel(first), "roms/Space_Race.sfc in set.zip");

  added = makeGameEntries(directory, "one.7z", store);
  ASSERT_EQ(added.entries.size(), 1u);
  EXPECT_TRUE(added.entries[0]->onlyRomOfArchive);
  EXPECT_EQ(rememberedPath(*added.entries[0]), dir.file("one.7z"));

  // One member asked for by name, as a remembered game is restored.
  added = makeGameEntries(directory, "set.zip", store, "Blue_Lake.smc");
  ASSERT_EQ(added.entries.size(), 1u);
  EXPECT_EQ(added.entries[0]->member, "Blue_Lake.smc");
  // Only one entry is made, yet the archive holds two ROMs, so the flag has to come from the
  // archive and not from the number of entries. Were it true, the remembered path would lose the
  // member.
  EXPECT_FALSE(added.entries[0]->onlyRomOfArchive);
  added = makeGameEntries(directory, "set.zip", store, "gone.sfc");
  EXPECT_TRUE(added.entries.empty());
  EXPECT_NE(added.status.message().find("gone.sfc in the archive"), std::string::npos)
      << added.status.message();
}

TEST(GamesFromAnArchive, RefusedArchivesLeaveTheStoreAlone) {
  TempDir dir;
  // The first member is good; the second is encrypted or too large: nothing at all is added.
  test::writeArchive(dir.file("locked.zip"), ArchiveForm::ZipStored, {{"good.sfc", romOf(0x8000, 1)}},
                     {"pass"});
  test::writeArchive(dir.file("bomb.zip"), ArchiveForm::ZipDeflate,
                     {{"good.sfc", romOf(0x8000, 2)}, {"huge.sfc", Bytes(kCartridgeCapacity + 1, 0)}});
  test::writeFile(dir.file("bad.7z"), patternBytes(3000, 3));
  test::writeArchive(dir.file("texts.zip"), ArchiveForm::ZipDeflate, {{"a.txt", romOf(0x8000, 4)}});
  MapStore store;
  const auto directory = std::make_shared<const std::string>(directoryOf(dir.file("x")));
  // The four archives share one store, so a record left behind by any of them shows in the check
  // after the loop. bomb.zip is the telling one: its good.sfc comes first and must not be stored
  // when huge.sfc is refused.
  for (const char* name : {"locked.zip", "bomb.zip", "bad.7z", "texts.zip"}) {
    const AddedGames added = makeGameEntries(directory, name, store);
    EXPECT_TRUE(added.entries.empty()) << name;
    EXPECT_NE(added.status.message().find(dir.file(name)), std::string::npos) << added.status.message();
  }
  EXPECT_TRUE(store.records.empty());
}

TEST(GamesFromAFile, StayAsTheyWereWithoutAnArchiveEnding) {
  TempDir dir;
  // A file that is a zip inside but not named so is a ROM file like any other.
  test::writeArchive(dir.file("set.zip"), ArchiveForm::ZipStored, {{"a.sfc", romOf(0x8000, 1)}});
  // The archive writer gets a .zip name first and the file is renamed afterwards, so the contents
  // are a true .zip and only the ending differs.
  std::filesystem::rename(std::filesystem::path(dir.file("set.zip")),
                          std::filesystem::path(dir.file("set.sfc")));
  MapStore store;
  const auto directory = std::make_shared<const std::string>(directoryOf(dir.file("x")));
  const AddedGames added = makeGameEntries(directory, "set.sfc", store);
  ASSERT_EQ(added.entries.size(), 1u);
  EXPECT_TRUE(added.entries[0]->member.empty());
  // The whole file counts as the ROM, with its length rounded up to a multiple of four: 32881
  // bytes would give 32884.
  EXPECT_EQ(added.entries[0]->settings.romSize,
            (std::filesystem::file_size(std::filesystem::path(dir.file("set.sfc"))) + 3) & ~3u);
  // A missing plain file is still passed over silently.
  const AddedGames missing = makeGameEntries(directory, "missing.sfc", store);
  // No entry and a good status together mean that the file was passed over, so a caller cannot
  // tell from the status alone that something was added.
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_TRUE(missing.status.ok());
}

TEST(MemberSource, ReadsMembersInAnyOrderAndNamesWhatIsGone) {
  TempDir dir;
  const Bytes a = romOf(0x8000, 1);
  const Bytes b = romOf(0x9000, 2);
  const std::string path = dir.file("set.7z");
  test::writeArchive(path, ArchiveForm::SevenZip, {{"a.sfc", a}, {"b.sfc", b}});
  ArchiveMemberSource source;
  Bytes into;
  // One source serves the whole sequence: forward to b.sfc, back to a.sfc, then a.sfc again. A
  // reader that only moved on through the archive would miss the third and fourth reads. The same
  // buffer is used throughout, so each read has to replace what the last one left.
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, Bytes>>{{"a.sfc", a}, {"b.sfc", b}, {"a.sfc", a}, {"a.sfc", a}}) {
    ASSERT_TRUE(source.read(path, name, into).ok()) << name;
    EXPECT_EQ(into, bytes) << name;
  }
  EXPECT_EQ(source.read(path, "c.sfc", into).message(),
            "Can't read c.sfc in the archive " + path + ": it is no longer in the archive.");
  // The archive goes after the same source has read from it, so the next read has to notice that
  // the file is gone. Its message differs from the one for a member missing from an archive that
  // is still there.
  std::filesystem::remove(std::filesystem::path(path));
  const Status gone = source.read(path, "a.sfc", into);
  EXPECT_EQ(gone.message().rfind("a.sfc in the archive " + path + " cannot be opened: ", 0), 0u)
      << gone.message();
}

}  // namespace
}  // namespace tarvos
