// Making a game entry from a ROM file: the title from the file name, stored settings against
// defaults, and files that cannot be read.
#include "core/make_game_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/path.h"
#include "rom_image.h"
#include "settings_assertions.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;
using test::sameSettings;

TEST(TitleFromFileName, FollowsTheNamingRules) {
  const std::string digits31 = "1234567890123456789012345678901";
  const std::string name40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  const struct {
    std::string fileName;
    std::string title;
  } cases[] = {
      {"Super_Space_Race.smc", "Super Space Race"},
      {"_Space_Race.smc", "_Space Race"},
      {"Space_Race_.smc", "Space Race"},
      {"Space_Race__.smc", "Space Race "},
      {"Space Race .smc", "Space Race"},
      {"space.race.beta.smc", "space.race.beta"},
      {"ROMFILE", "ROMFILE"},
      {name40, name40.substr(0, 31)},
      {"Long_Game_Name_With_Version_1.2_final.smc", "Long Game Name With Version 1"},
      {digits31 + ".smc", digits31},
      {".smc", ""},
      {"_.smc", "_"},
      {"", ""},
      // '|', CR and LF never reach a title: they become spaces like the underscores.
      {"A|B.smc", "A B"},
      {"|Game.smc", " Game"},
      {"Game|.smc", "Game"},
      {"Line\r\nBreak.smc", "Line  Break"},
      // Dump tags that end the name are dropped, with the spaces and underscores before them.
      {"Space Race (USA) (Rev 1) [!].sfc", "Space Race"},
      {"Super Game (USA) (Rev 1) [!].sfc", "Super Game"},
      {"Space_Race_(E)_[h1].smc", "Space Race"},
      {"Space Race (USA)", "Space Race"},
      {"Pok\xC3\xA9mon (Europe) [b].sfc", "Pok\xE9mon"},
      {"Space Race (v1.1).sfc", "Space Race"},
      // Only tags at the end: those inside the name stay, as does a name that is nothing else.
      {"Race (USA) Turbo.sfc", "Race (USA) Turbo"},
      {"(USA).sfc", "(USA)"},
      {"(USA) [!].sfc", "(USA)"},
      {"Game (beta.sfc", "Game (beta"},
      {"Game USA).sfc", "Game USA)"},
  };
  for (const auto& c : cases) {
    // The whole 32-byte field: the text, then zero bytes only.
    EXPECT_EQ(makeTitleFromFileName(c.fileName), test::titleOf(c.title)) << c.fileName;
  }
}

// Names are UTF-8; titles hold the same characters in Latin-1, the handheld font's character
// set, and the naming rules count the converted bytes.
TEST(TitleFromFileName, IsTheNameInLatin1) {
  // é is C3 A9 in UTF-8 and E9 in Latin-1.
  std::string fortyE;
  for (int i = 0; i < 40; ++i) fortyE += "\xC3\xA9";
  const struct {
    std::string fileName;
    std::string title;
  } cases[] = {
      {"Space_Race.sfc", "Space Race"},
      {"Pok\xC3\xA9mon Caf\xC3\xA9.sfc", "Pok\xE9mon Caf\xE9"},
      // The first and last characters of Latin-1 beyond ASCII: U+00A0 and U+00FF.
      {"\xC2\xA0_\xC3\xBF.smc", "\xA0 \xFF"},
      // Beyond Latin-1, each character is one '?', whatever its length in UTF-8.
      {"\xE2\x82\xAC_Quest.smc", "? Quest"},                             // U+20AC, three bytes
      {"\xE3\x83\x9D\xE3\x82\xB1\xE3\x83\xA2\xE3\x83\xB3.sfc", "????"},  // four kana
      {"Star_\xF0\x9F\x8C\x9F.smc", "Star ?"},                           // U+1F31F, four bytes
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA.smc",
       "?\xF3"
       "d?"},  // Łódź
      // A name that is not UTF-8 keeps its bytes (on Windows it is read in the ANSI code page,
      // where E9 is é too).
      {"Caf\xE9_Racer.smc", "Caf\xE9 Racer"},
      // 31 bytes after the conversion: 40 é are 80 bytes of UTF-8 and 31 of the title.
      {fortyE, std::string(31, '\xE9')},
      // 20 é and ".smc" are 44 bytes of UTF-8 but 24 converted, so the dot counts and is cut.
      {fortyE.substr(0, 40) + ".smc", std::string(20, '\xE9')},
      // The dot at byte 31 of the converted name falls away with the 31-byte cut.
      {"\xC3\x89xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.smc", "\xC9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeTitleFromFileName(c.fileName), test::titleOf(c.title)) << c.fileName;
  }
}

// A store that remembers what it was asked to store.
class RecordingStore : public SettingsStore {
public:
  const GameSettings* findByCrc(std::uint32_t crc) const override {
    const auto found = records.find(crc);
    return found == records.end() ? nullptr : &found->second;
  }
  void storeCopy(const GameSettings& record) override {
    stored.push_back(record);
    records.insert_or_assign(record.crc, record);
  }
  std::map<std::uint32_t, GameSettings> records;
  std::vector<GameSettings> stored;
};

class MakeGameEntry : public testing::Test {
protected:
  // A 1 MiB ROM behind a copier header whose LoROM header says PAL with battery save.
  std::string writeRom(const std::string& name, std::size_t length = 1049088) {
    Bytes bytes = test::patternBytes(length);
    test::putWindow(bytes, 512 + test::kLoRomWindow, test::passing(0x20, 1, 2));
    const std::string path = (dir.path() / name).string();
    test::writeFile(path, bytes);
    crc = test::referenceCrc32(bytes.data() + 512, bytes.size() - 512);
    return path;
  }

  test::TempDir dir;
  std::shared_ptr<const std::string> directory = std::make_shared<const std::string>(dir.path().string());
  std::uint32_t crc = 0;
  RecordingStore store;
};

TEST_F(MakeGameEntry, NewGameGetsDefaultsThatTheStoreLearnsAtOnce) {
  writeRom("Space_Race.smc");
  const auto entry = makeGameEntry(directory, "Space_Race.smc", store);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->directory, directory) << "the batch's directory text is shared, not copied";
  EXPECT_EQ(entry->fileName, "Space_Race.smc");
  EXPECT_EQ(entry->headerSkip, 512u);

  GameSettings expected;
  expected.title = test::titleOf("Space Race");
  expected.crc = crc;
  expected.flags = FLAG_PAL | FLAG_SRAM;
  // The defaults are stored before the size is set: the stored copy carries none.
  ASSERT_EQ(store.stored.size(), 1u);
  EXPECT_TRUE(sameSettings(store.stored[0], expected));
  expected.romSize = 1048576;
  EXPECT_TRUE(sameSettings(entry->settings, expected));
  EXPECT_EQ(listLabel(entry->settings), "  Space Race");
}

TEST_F(MakeGameEntry, StoredGameGetsItsStoredRecordWhateverTheHeaderSays) {
  writeRom("Space_Race.smc");
  GameSettings record;
  record.title = test::titleOf("Stored Title");
  record.romSize = 12345;  // nothing reads the store's size
  record.crc = crc;
  record.flags = 0x12340000 | FLAG_MODE21 | FLAG_DIFFERENCE | FLAG_16BIT;  // detection: PAL | SRAM
  record.evenMoreSettings = 0xDEADBEEF;
  record.scrollAddress1 = 0x7E0010;
  record.scrollAddress2 = 0x7E0020;
  record.scrollScale = 100;
  record.scrollOffset = -8;
  record.patchText = std::make_shared<std::string>("|1FF0=EAEA\n");
  store.records[crc] = record;

  const auto entry = makeGameEntry(directory, "Space_Race.smc", store);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(store.stored.empty()) << "a stored game leaves the store as it is";
  GameSettings expected = record;
  expected.romSize = 1048576;
  EXPECT_TRUE(sameSettings(entry->settings, expected)) << "the patch text is shared, not copied";
  EXPECT_EQ(listLabel(entry->settings), "* Stored Title");
}

TEST_F(MakeGameEntry, RomSizeIsTheRoundedSizeLessTheCopierHeader) {
  const struct {
    std::size_t length;
    std::uint32_t headerSkip;
    std::uint32_t romSize;
  } cases[] = {{1049088, 512, 1048576}, {1048577, 0, 1048580}, {513, 512, 4}, {0, 0, 0}};
  for (const auto& c : cases) {
    const std::string name = "rom" + std::to_string(c.length) + ".smc";
    test::writeFile((dir.path() / name).string(), test::patternBytes(c.length));
    const auto entry = makeGameEntry(directory, name, store);
    ASSERT_TRUE(entry) << name;
    EXPECT_EQ(entry->headerSkip, c.headerSkip) << name;
    EXPECT_EQ(entry->settings.romSize, c.romSize) << name;
  }
}

TEST_F(MakeGameEntry, SameFileTwiceGivesTwoCopiesOfOneRecord) {
  writeRom("Space_Race.smc");
  const auto first = makeGameEntry(directory, "Space_Race.smc", store);
  ASSERT_TRUE(first);
  // The user edits the first entry and the edits are committed.
  setTitle(first->settings, "Edited");
  first->settings.scrollScale = 50;
  store.storeCopy(first->settings);

  const auto second = makeGameEntry(directory, "Space_Race.smc", store);
  ASSERT_TRUE(second);
  EXPECT_EQ(store.stored.size(), 2u) << "the second entry stores nothing";
  EXPECT_TRUE(sameSettings(second->settings, first->settings));
  second->settings.scrollScale = 75;
  EXPECT_EQ(first->settings.scrollScale, 50) << "each entry holds its own copy";
}

TEST_F(MakeGameEntry, UnreadableFileGivesNoneAndChangesNothing) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system cannot hold a file of more than 4 GiB";
#endif
  writeRom("Space_Race.smc");
  std::filesystem::create_directory(dir.path() / "folder.smc");
  // A sparse file one byte too long for a 32-bit rounded size; it costs no disk space.
  test::writeFile(dir.file("huge.smc"), {});
  std::filesystem::resize_file(dir.file("huge.smc"), kMaxRomFileLength + 1);
  for (const std::string name : {"missing.smc", "folder.smc", "huge.smc"}) {
    EXPECT_EQ(makeGameEntry(directory, name, store), nullptr) << name;
  }
  auto nowhere = std::make_shared<const std::string>((dir.path() / "no such folder").string());
  EXPECT_EQ(makeGameEntry(nowhere, "Space_Race.smc", store), nullptr);
  EXPECT_TRUE(store.stored.empty());
  EXPECT_TRUE(store.records.empty());
}

TEST_F(MakeGameEntry, LongPathsWork) {
  // Far beyond the 511 characters a fixed path buffer would hold.
  std::filesystem::path deep = dir.path();
  for (int i = 0; i < 12; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string name = std::string(200, 'r') + ".smc";
  test::writeFile((deep / name).string(), test::patternBytes(0x8000));
  const auto entry = makeGameEntry(std::make_shared<const std::string>(deep.string()), name, store);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->settings.title, test::titleOf(std::string(31, 'r')));
  EXPECT_EQ(entry->settings.romSize, 0x8000u);
}

// A cartridge image: engine bytes, four size-prefixed blocks, the count and its records (a
// 64-byte header whose romSize stands at byte 32, then that many bytes).
Bytes cartridgeLayout(std::size_t engineSize, const std::vector<std::uint32_t>& romSizes) {
  Bytes image(engineSize, 0xEE);
  const auto word = [&image](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (const std::uint32_t block : {8u, 4u, 12u, 0u}) {
    word(block);
    image.insert(image.end(), block, 0x11);
  }
  word(static_cast<std::uint32_t>(romSizes.size()));
  for (const std::uint32_t size : romSizes) {
    Bytes header(64, 0x20);
    for (int i = 0; i < 4; ++i) header[32 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), size, 0x5A);
  }
  return image;
}

TEST(CartridgeImage, IsKnownByItsNameOrByItsLayoutBehindAKnownEngineSize) {
  test::TempDir dir;
  const std::vector<std::uint64_t> engines{16, 100};
  const Bytes image = cartridgeLayout(16, {32, 8});
  const struct {
    const char* name;
    Bytes bytes;
    bool refused;
  } cases[] = {
      {"cart.gba", test::patternBytes(0x8000), true},  // the name alone decides
      {"Cart.GBA", {}, true},
      {"cart.gbax", test::patternBytes(0x8000), false},
      {"renamed.sfc", image, true},
      {"other engine.sfc", cartridgeLayout(100, {64}), true},
      {"no games.smc", cartridgeLayout(16, {}), true},
      {"unknown engine.sfc", cartridgeLayout(24, {32}), false},
      {"one byte more.sfc",
       [&] {
         Bytes b = image;
         b.push_back(0);
         return b;
       }(),
       false},
      {"one byte less.sfc",
       [&] {
         Bytes b = image;
         b.pop_back();
         return b;
       }(),
       false},
      {"count too large.sfc",
       [&] {
         Bytes b = image;
         b[16 + 4 * 4 + 24] = 3;
         return b;
       }(),
       false},
      {"shorter than the engine.sfc", Bytes(10, 0), false},
      {"a ROM.sfc", test::patternBytes(0x8000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(dir.file(c.name), c.bytes);
    EXPECT_EQ(isCartridgeImage(dir.file(c.name), engines), c.refused);

    // Refused where a ROM is taken: nothing added, the store unchanged, the one message.
    RecordingStore store;
    const auto directory = std::make_shared<const std::string>(dir.path().string());
    const AddedGames added = makeGameEntries(directory, c.name, store, {}, engines);
    if (c.refused) {
      EXPECT_TRUE(added.entries.empty());
      EXPECT_EQ(store.records.size(), 0u);
      EXPECT_EQ(added.status.message(), cartridgeImageRefusal(dir.file(c.name)));
    } else if (c.bytes.size() < 0x8000) {
      // No image, and too small to be a ROM.
      EXPECT_EQ(added.status.message(), notARomRefusal(dir.file(c.name)));
    } else {
      EXPECT_TRUE(added.status.ok());
    }
  }
  EXPECT_EQ(cartridgeImageRefusal("/x/cart.gba"),
            "/x/cart.gba is a cartridge image, not a ROM file, so nothing was added.\n"
            "To start from the games it holds, take it apart into a working folder with\n"
            "tarvos-cli extract \"/x/cart.gba\"");
}

// A list is read on several threads at once and settled in order: the result is that of one
// A file is judged by its data behind the copier header and whether either window holds a
// plausible SNES header.
TEST(JudgeRom, RefusesLessThanABankWithoutHeaderAndNotesALargerOne) {
  const struct {
    std::uint64_t length;
    bool headerFound;
    RomVerdict verdict;
  } cases[] = {
      {0, false, RomVerdict::NotARom},       {6, false, RomVerdict::NotARom},
      {0x7FFF, false, RomVerdict::NotARom},  {0x8000, false, RomVerdict::NoHeader},
      {0x81FF, false, RomVerdict::NotARom},  // a copier header and 0x7FFF bytes
      {0x8200, false, RomVerdict::NoHeader}, {0x100000, false, RomVerdict::NoHeader},
      {6, true, RomVerdict::Plausible},      {0x100000, true, RomVerdict::Plausible},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judgeRom(c.length, c.headerFound), c.verdict)
        << c.length << (c.headerFound ? " with" : " without");
  }
}

TEST(JudgeRom, ReadsTheFilesHeaderWindowsAndMakeGameEntriesRefusesWhatCannotBeARom) {
  test::TempDir dir;
  const auto directory = std::make_shared<const std::string>(dir.path().string());
  test::writeFile(dir.file("notarom.sfc"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  test::writeFile(dir.file("headerless.sfc"), Bytes(0x8000, 0));
  const test::HeaderWindow lo = test::passing(0x20);
  test::writeFile(dir.file("game.sfc"), test::romBytes(0x8000, 0, &lo, nullptr));
  EXPECT_EQ(judgeRomFile(dir.file("notarom.sfc"), 6), RomVerdict::NotARom);
  EXPECT_EQ(judgeRomFile(dir.file("headerless.sfc"), 0x8000), RomVerdict::NoHeader);
  EXPECT_EQ(judgeRomFile(dir.file("game.sfc"), 0x8000), RomVerdict::Plausible);

  RecordingStore store;
  const AddedGames refused = makeGameEntries(directory, "notarom.sfc", store);
  EXPECT_TRUE(refused.entries.empty());
  EXPECT_EQ(store.records.size(), 0u);
  EXPECT_EQ(refused.status.message(), dir.file("notarom.sfc") +
                                          " is not an SNES ROM: it holds less than one 32 KiB bank and no "
                                          "SNES header, so it was not added.");
  EXPECT_EQ(makeGameEntries(directory, "headerless.sfc", store).entries.size(), 1u);
}

TEST(SameGameNotes, NameEachNewGameWhoseCrcAnEarlierOneHas) {
  const auto entry = [](const std::string& name, std::uint32_t crc) {
    auto made = std::make_unique<GameEntry>();
    made->directory = std::make_shared<const std::string>("/roms");
    made->fileName = name;
    made->settings.crc = crc;
    return made;
  };
  const auto a = entry("a.sfc", 1), b = entry("b.zip", 2), c = entry("c.sfc", 1), d = entry("d.sfc", 2),
             e = entry("e.sfc", 1);
  const std::string sep(1, kPathSeparator);
  const std::vector<const GameEntry*> list = {a.get(), b.get(), c.get(), d.get(), e.get()};
  EXPECT_EQ(sameGameNotes(list, 0),
            (std::vector<std::string>{"/roms" + sep + "c.sfc is the same game as /roms" + sep +
                                          "a.sfc (CRC-32 00000001); both are in the list.",
                                      "/roms" + sep + "d.sfc is the same game as /roms" + sep +
                                          "b.zip (CRC-32 00000002); both are in the list.",
                                      "/roms" + sep + "e.sfc is the same game as /roms" + sep +
                                          "a.sfc (CRC-32 00000001); both are in the list."}));
  EXPECT_EQ(sameGameNotes(list, 4).size(), 1u) << "only games from firstNew on";
  EXPECT_TRUE(sameGameNotes({a.get(), b.get()}, 0).empty());
}

// makeGameEntries after the other, in rows, statuses and what the store learns and when.
TEST(GameEntriesOfFiles, AreThoseOfOneFileAfterTheOther) {
  test::TempDir dir;
  const auto directory = std::make_shared<const std::string>(dir.path().string());
  const std::vector<std::uint64_t> engines{16};
  std::vector<GameFile> files;
  for (std::uint32_t i = 0; i < 70; ++i) {
    const std::string name = "game_" + std::to_string(i) + ".smc";
    test::writeFile(dir.file(name), test::patternBytes(0x8000 + 4 * i, i));
    files.push_back({directory, name, {}});
  }
  // A file that is gone, a folder, two cartridge images (by name, by layout) and one file twice.
  test::writeFile(dir.file("cart.gba"), test::patternBytes(0x8000));
  test::writeFile(dir.file("image.sfc"), cartridgeLayout(16, {32, 8}));
  std::filesystem::create_directory(dir.path() / "folder.smc");
  files[3].fileName = "gone.smc";
  files[17].fileName = "folder.smc";
  files[40].fileName = "cart.gba";
  files[41].fileName = "image.sfc";
  files[60].fileName = files[59].fileName;
  const auto other = std::make_shared<const std::string>(dir.path().string());
  files[65].directory = other;

  RecordingStore atOnce;
  const std::vector<AddedGames> read = makeGameEntriesOfFiles(files, atOnce, engines);
  RecordingStore inTurn;
  ASSERT_EQ(read.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].fileName);
    const AddedGames expected = makeGameEntries(files[i].directory, files[i].fileName, inTurn, {}, engines);
    EXPECT_EQ(read[i].status.ok(), expected.status.ok());
    EXPECT_EQ(read[i].status.message(), expected.status.message());
    ASSERT_EQ(read[i].entries.size(), expected.entries.size());
    for (std::size_t e = 0; e < expected.entries.size(); ++e) {
      EXPECT_EQ(read[i].entries[e]->directory, files[i].directory) << "the file's directory text, shared";
      EXPECT_EQ(read[i].entries[e]->fileName, expected.entries[e]->fileName);
      EXPECT_EQ(read[i].entries[e]->headerSkip, expected.entries[e]->headerSkip);
      EXPECT_TRUE(sameSettings(read[i].entries[e]->settings, expected.entries[e]->settings));
    }
  }
  EXPECT_EQ(read[3].entries.size() + read[17].entries.size(), 0u);
  EXPECT_FALSE(read[40].status.ok());
  EXPECT_FALSE(read[41].status.ok());
  ASSERT_EQ(atOnce.stored.size(), inTurn.stored.size());
  EXPECT_EQ(atOnce.stored.size(), 70u - 5u) << "learnt once each, the file given twice too";
  for (std::size_t i = 0; i < inTurn.stored.size(); ++i) {
    EXPECT_TRUE(sameSettings(atOnce.stored[i], inTurn.stored[i])) << "learnt in the list's order";
  }
}

}  // namespace
}  // namespace tarvos
