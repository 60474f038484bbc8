// tarvos-cli extract and import: an image taken apart into a working folder builds into the same
// image again; damaged images are refused or noted with nothing half-written; an image's
// settings go into tarvos.dat for the original ROM files to find.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "cli_fixture.h"
#include "cartridge/image_extraction.h"
#include "database/external_sort.h"

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string hex(std::uint32_t value, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// A HiROM game: the internal header at 0xFFC0 says so, and the LoROM window does not pass.
Bytes makeHiRomFile(std::size_t dataSize, std::uint32_t seed, bool copierHeader) {
  Bytes data = makeLoRomFile(dataSize, 0, 0, seed, false);
  data.at(0x7FD5) = 0x00;
  data.at(0x7FFD) = 0x00;
  data.at(0xFFD5) = 0x21;
  data.at(0xFFFD) = 0x80;
  if (copierHeader) data.insert(data.begin(), 512, 0);
  return data;
}

Bytes randomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A title of Latin-1 bytes without '|', CR, LF or zero, of up to 31 characters.
std::string randomTitle(std::mt19937& random) {
  std::string title;
  const std::size_t length = random() % 32;
  while (title.size() < length) {
    const auto c = static_cast<char>(1 + random() % 255);
    if (isTitleSafe(c)) title += c;
  }
  return title;
}

struct Folder {
  std::vector<std::string> roms;     // in build order
  std::vector<std::size_t> patched;  // positions of games with patch text
};

// ROM files of the kinds the inspection knows, asset files, and settings for some of them.
Folder makeRandomFolder(std::mt19937& random, const TempDir& work, const TempDir& roms, bool withPatches) {
  Folder folder;
  writeFile(work.file("tarvos.bin"), randomBytes(random, 256 + random() % 4000));
  for (const char* asset : {"background.bin", "background.pal", "font.bin", "font.pal"}) {
    if (random() % 3 != 0) writeFile(work.file(asset), randomBytes(random, random() % 3000));
  }
  std::string database;
  const std::size_t count = 1 + random() % 5;
  for (std::size_t i = 0; i < count; ++i) {
    const bool header = random() % 2 == 0;
    const auto seed = static_cast<std::uint32_t>(random());
    Bytes file;
    switch (random() % 4) {
      case 0:
        file = makeLoRomFile(32768 * (1 + random() % 3), 0, random() % 2, seed, header);
        break;
      case 1:
        file = makeHiRomFile(65536 * (1 + random() % 2), seed, header);
        break;
      // Lengths that are no multiple of 4, and sizes 1 KiB or more over a multiple of 32 KiB.
      case 2:
        file = makeLoRomFile(32768 + 1 + random() % 3, 0, 0, seed, header);
        break;
      default:
        file = makeLoRomFile(32768 + 1024 + 4 * (random() % 4000), 0, 0, seed, header);
        break;
    }
    // Now and then the same file twice.
    if (i > 0 && random() % 5 == 0) file = readFile(folder.roms.back());
    const std::string name = "rom " + std::to_string(i) + (random() % 2 ? "_x.smc" : ".SFC");
    writeFile(roms.file(name), file);
    folder.roms.push_back(roms.file(name));

    const std::size_t skip = (((file.size() + 3) & ~std::size_t{3}) % 32768) >= 512 ? 512 : 0;
    const std::uint32_t crc = crcOf(file, skip);
    if (random() % 3 == 0) continue;  // settings from the file name
    database += hex(crc, 8) + "|" + (random() % 4 == 0 ? std::string("SAME TITLE") : randomTitle(random));
    for (std::uint32_t value :
         {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()),
          static_cast<std::uint32_t>(random() & 0xFFFFFF), static_cast<std::uint32_t>(random() & 0xFFFFFF),
          static_cast<std::uint32_t>(random() % 1000), static_cast<std::uint32_t>(random())}) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely on "|" + std::string.
      database += '|';
      database += hex(value);
    }
    if (withPatches && random() % 2 == 0) {
      database += "|10=" + hex(random() & 0xFF, 2) + hex(random() & 0xFF, 2) + ";";
      folder.patched.push_back(i);
    }
    database += "\r\n";
  }
  writeTextFile(work.file("tarvos.dat"), database);
  return folder;
}

// Builds the folder's image in work, extracts it into work/cart and builds again there.
struct RoundTrip {
  nlohmann::json extracted;
  Bytes original;
  Bytes rebuilt;
};

RoundTrip roundTrip(const TempDir& work, const Folder& folder) {
  RoundTrip trip;
  std::vector<std::string> build = {"build", "--no-remember", "-o", "original.GBA"};
  build.insert(build.end(), folder.roms.begin(), folder.roms.end());
  const ToolRun built = runTool(work.path(), build);
  EXPECT_EQ(built.exitStatus, 0) << built.err;
  const ToolRun extracted = runTool(work.path(), {"extract", "--json", "original.GBA", "cart"});
  EXPECT_EQ(extracted.exitStatus, 0) << extracted.err;
  trip.extracted = nlohmann::json::parse(extracted.out);
  trip.original = readFile(work.file("original.GBA"));

  std::vector<std::string> again = {"build", "-o", "rebuilt.GBA"};
  for (const auto& game : trip.extracted["games"]) again.push_back(game["file"].get<std::string>());
  const ToolRun rebuilt = runTool(work.path() / "cart", again);
  EXPECT_EQ(rebuilt.exitStatus, 0) << rebuilt.err;
  trip.rebuilt = readFile(work.file("cart/rebuilt.GBA"));
  return trip;
}

// Where each record's CRC field lies in an image whose engine takes engineSize bytes.
std::vector<std::size_t> crcFieldOffsets(const Bytes& image, std::size_t engineSize) {
  std::size_t position = engineSize;
  for (int block = 0; block < 4; ++block) position += 4 + readLittleEndian32(image, position);
  const std::uint32_t count = readLittleEndian32(image, position);
  position += 4;
  std::vector<std::size_t> fields;
  for (std::uint32_t i = 0; i < count; ++i) {
    fields.push_back(position + 36);
    position += 64 + readLittleEndian32(image, position + 32);
  }
  EXPECT_EQ(position, image.size());
  return fields;
}

class ExtractCommand : public CliTest {};

TEST_F(ExtractCommand, RandomFoldersBuildTheSameImageAgain) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir folderWork, folderRoms;
    const Folder folder = makeRandomFolder(random, folderWork, folderRoms, false);
    const RoundTrip trip = roundTrip(folderWork, folder);
    EXPECT_TRUE(trip.rebuilt == trip.original)
        << "sizes " << trip.rebuilt.size() << " and " << trip.original.size();
    for (const auto& game : trip.extracted["games"]) {
      EXPECT_FALSE(game["patched"].get<bool>()) << game;
      EXPECT_TRUE(game["notes"].empty()) << game;
    }
  }
}

// Patched games are named; their files hold the patched data, and the rebuilt image differs from
// the original only in their headers' CRC fields.
TEST_F(ExtractCommand, PatchedGamesAreNamedAndTheRestBuildsTheSame) {
  std::size_t patchedSeen = 0;
  for (std::uint32_t seed = 100; seed < 106; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir folderWork, folderRoms;
    const Folder folder = makeRandomFolder(random, folderWork, folderRoms, true);
    const RoundTrip trip = roundTrip(folderWork, folder);
    ASSERT_EQ(trip.rebuilt.size(), trip.original.size());
    const std::size_t engineSize = (readFile(folderWork.file("tarvos.bin")).size() + 3) & ~std::size_t{3};
    const std::vector<std::size_t> crcFields = crcFieldOffsets(trip.original, engineSize);
    ASSERT_EQ(crcFields.size(), folder.roms.size());
    Bytes original = trip.original, rebuilt = trip.rebuilt;
    for (std::size_t i = 0; i < folder.roms.size(); ++i) {
      const bool patched = std::find(folder.patched.begin(), folder.patched.end(), i) != folder.patched.end();
      // A patch may write what the data holds already; then nothing tells it apart.
      const bool named = trip.extracted["games"][i]["patched"].get<bool>();
      if (!patched) {
        EXPECT_FALSE(named) << i;
      }
      if (named) {
        ++patchedSeen;
        std::memset(original.data() + crcFields[i], 0, 4);
        std::memset(rebuilt.data() + crcFields[i], 0, 4);
      }
    }
    EXPECT_TRUE(original == rebuilt);
  }
  EXPECT_GT(patchedSeen, 0u);
}

TEST_F(ExtractCommand, WritesTheFolderBesideTheImageAndTheWindowsListRemembersIt) {
  const std::string first = addRom("Blue_Lake.smc", makeLoRomFile(32768, 0, 0, 7, true));
  // Windows makes no file named "con.sfc"; the title "CON " is trimmed to the device name.
  const std::string second = addRom("con_.sfc", makeLoRomFile(65536, 0, 0, 8, false));
  ASSERT_EQ(run({"build", "--no-remember", "-o", "My Cart.gba", first, second}).exitStatus, 0);
  const ToolRun extracted = run({"extract", "My Cart.gba"});
  ASSERT_EQ(extracted.exitStatus, 0) << extracted.err;
  const std::filesystem::path folder = work.path() / "My Cart";
  for (const char* name : {"tarvos.bin", "background.bin", "background.pal", "font.bin", "font.pal",
                           "BLUE LAKE.sfc", "_CON.sfc", "tarvos.dat", "tarvos.ini"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
  }
  // The ROM file holds the data without the copier header the original had.
  EXPECT_TRUE(readFile((folder / "BLUE LAKE.sfc").string()) == romData(readFile(first), 512));
  const std::string ini = readTextFile((folder / "tarvos.ini").string());
  EXPECT_THAT(ini, HasSubstr("savelist=1\r\n"));
  EXPECT_THAT(ini, HasSubstr("count=2\r\n0=" + (folder / "BLUE LAKE.sfc").string() +
                             "\r\n1=" + (folder / "_CON.sfc").string() + "\r\n"));

  // A second extraction into the same folder is refused, and --force replaces the files.
  const auto before = snapshotDirectory(work.path());
  const ToolRun again = run({"extract", "My Cart.gba"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_THAT(again.err, HasSubstr("use --force"));
  EXPECT_EQ(snapshotDirectory(work.path()), before);
  EXPECT_EQ(run({"extract", "--force", "My Cart.gba"}).exitStatus, 0);
}

TEST_F(ExtractCommand, FileNamesAreSafeAndUniqueWithoutRegardToCase) {
  const struct {
    const char* title;
    std::size_t position;
    const char* name;
  } cases[] = {
      {"A/B:C*D?\"E<F>G|H\\I", 0, "A_B_C_D__E_F_G_H_I"},
      {"TRAIL. . ", 0, "TRAIL"},
      {"NUL", 3, "_NUL"},
      {"com7.X", 0, "_com7.X"},
      {"COM10", 0, "COM10"},
      {"", 4, "game 5"},
      {"...", 1, "game 2"},
      {"\x01TAB\tEND\x7F", 0, "_TAB_END_"},
      {"CAF\xC9", 0, "CAF\xC3\x89"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameForTitle(c.title, c.position), c.name) << c.title;
}

// --- Damaged images ------------------------------------------------------------------------

void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A 16-byte engine, four small asset blocks, then the records.
Bytes smallImage(const std::vector<std::pair<std::string, Bytes>>& games) {
  Bytes image(16, 0xEE);
  for (std::uint32_t size : {8u, 4u, 12u, 0u}) {
    put32(image, size);
    image.insert(image.end(), size, 0xAA);
  }
  put32(image, static_cast<std::uint32_t>(games.size()));
  for (const auto& [title, data] : games) {
    Bytes header(32, 0);
    std::memcpy(header.data(), title.data(), std::min<std::size_t>(title.size(), 32));
    image.insert(image.end(), header.begin(), header.end());
    for (std::uint32_t value : {static_cast<std::uint32_t>(data.size()),
                                referenceCrc32(data.data(), data.size()), 0u, 0u, 0u, 0u, 256u, 0u}) {
      put32(image, value);
    }
    image.insert(image.end(), data.begin(), data.end());
  }
  return image;
}

struct DamageCase {
  const char* name;
  std::function<Bytes()> image;
  const char* engineSize;
  const char* refusal;  // empty: extracted, with the note
  const char* note;
};

class DamagedImage : public CliTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedImage, IsRefusedOrNotedWithNothingHalfWritten) {
  writeFile(work.file("cart.GBA"), GetParam().image());
  const auto before = snapshotDirectory(work.path());
  const ToolRun result = run({"extract", "--engine-size", GetParam().engineSize, "cart.GBA", "out"});
  if (std::string(GetParam().refusal).empty()) {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(GetParam().note));
    EXPECT_TRUE(std::filesystem::is_regular_file(work.path() / "out" / "tarvos.dat"));
  } else {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr(work.file("cart.GBA")));
    EXPECT_THAT(result.err, HasSubstr(GetParam().refusal));
    EXPECT_THAT(result.err, HasSubstr("Nothing was written."));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(snapshotDirectory(work.path()), before);
  }
}

Bytes twoGames() { return smallImage({{"FIRST", Bytes(40, 0x11)}, {"SECOND", Bytes(8, 0x22)}}); }

INSTANTIATE_TEST_SUITE_P(
    Images, DamagedImage,
    ::testing::Values(DamageCase{"Truncated",
                                 [] {
                                   Bytes b = twoGames();
                                   b.pop_back();
                                   return b;
                                 },
                                 "16", "ROM data of game 1", ""},
                      DamageCase{"RecordRunsPastTheEnd",
                                 [] {
                                   Bytes b = twoGames();
                                   b[60 + 32] = 0xFF;  // the first game's romSize
                                   return b;
                                 },
                                 "16", "ROM data of game 0", ""},
                      DamageCase{"CountTheFileCannotHold",
                                 [] {
                                   Bytes b = twoGames();
                                   b[56] = 0xFF;
                                   b[57] = 0xFF;
                                   return b;
                                 },
                                 "16", "the game count 65535 needs at least", ""},
                      DamageCase{"EngineSizeThatDoesNotFit", [] { return twoGames(); }, "100000",
                                 "fewer than the engine image", ""},
                      DamageCase{"Empty", [] { return Bytes(); }, "0", "size of the background picture", ""},
                      DamageCase{"TitleWithoutTerminatingZero",
                                 [] {
                                   return smallImage({{std::string(32, 'T'), Bytes(8, 1)}});
                                 },
                                 "16", "", "its title has no terminating zero"},
                      DamageCase{"TitleWithBarAndLowerCase",
                                 [] {
                                   return smallImage({{"a|b", Bytes(8, 1)}});
                                 },
                                 "16", "", "its title holds '|'"},
                      DamageCase{"LowerCaseTitle",
                                 [] {
                                   return smallImage({{"twin", Bytes(8, 2)}});
                                 },
                                 "16", "", "lower-case letters"},
                      DamageCase{"DataNotMatchingItsCrc",
                                 [] {
                                   Bytes b = twoGames();
                                   b.back() ^= 0xFF;
                                   return b;
                                 },
                                 "16", "", "does not match its header's CRC"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ExtractCommand, GamesOfOneTitleGetAFileEach) {
  writeFile(work.file("cart.GBA"),
            smallImage({{"TWIN", Bytes(8, 1)}, {"TWIN", Bytes(8, 2)}, {"TWIN", Bytes(4, 3)}}));
  const ToolRun result = run({"extract", "--json", "--engine-size", "16", "cart.GBA", "out"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const nlohmann::json extracted = nlohmann::json::parse(result.out);
  const char* names[] = {"TWIN.sfc", "TWIN (2).sfc", "TWIN (3).sfc"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(extracted["games"][i]["file"], names[i]);
    EXPECT_TRUE(readFile(work.file(std::string("out/") + names[i])) ==
                (i == 2 ? Bytes(4, 3) : Bytes(8, static_cast<std::uint8_t>(i + 1))));
  }
}

// Numbering goes on past names already given, by a title that looks numbered or one that
// differs only in case, as a fresh search from 2 would find.
TEST_F(ExtractCommand, NumberedNamesStepOverNamesAlreadyGiven) {
  writeFile(work.file("cart.GBA"), smallImage({{"TWIN", Bytes(4, 1)},
                                               {"TWIN (2)", Bytes(4, 2)},
                                               {"twin", Bytes(4, 3)},
                                               {"TWIN", Bytes(4, 4)},
                                               {"TWIN (2)", Bytes(4, 5)}}));
  const ToolRun result = run({"extract", "--json", "--engine-size", "16", "cart.GBA", "out"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const nlohmann::json extracted = nlohmann::json::parse(result.out);
  const char* names[] = {"TWIN.sfc", "TWIN (2).sfc", "twin (3).sfc", "TWIN (4).sfc", "TWIN (2) (2).sfc"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(extracted["games"][i]["file"], names[i]);
    EXPECT_TRUE(readFile(work.file(std::string("out/") + names[i])) ==
                Bytes(4, static_cast<std::uint8_t>(i + 1)));
  }
}

// Of a game only a few numbers are kept; its title and settings are read from the image again
// whenever its name, record or notes are needed. A header that reads otherwise than it did is
// noticed, and no name is made of it.
TEST_F(ExtractCommand, AnImageThatChangesWhileItIsTakenApartIsNoticed) {
  Bytes image = smallImage({{"FIRST", Bytes(8, 1)}, {"SECOND", Bytes(8, 2)}});
  writeFile(work.file("cart.GBA"), image);
  ImageExtraction extraction;
  ASSERT_TRUE(extraction.open(work.file("cart.GBA"), 16).ok());
  ASSERT_EQ(extraction.gameCount(), 2u);
  // The second game's title, behind the first game's header and data.
  const std::size_t second = crcFieldOffsets(image, 16)[1] - 36;
  ASSERT_EQ(image[second], 'S');
  image[second] = 'Z';
  writeFile(work.file("cart.GBA"), image);
  EXPECT_EQ(extraction.fileName(1), "");
  EXPECT_THAT(extraction.status().message(), HasSubstr("the image changed while it was taken apart"));
  ExtractedGame game;
  EXPECT_FALSE(extraction.game(0, game).ok()) << "a failure stays";
}

// --- import --------------------------------------------------------------------------------

// A header that reads otherwise when the games are listed after the files were written (the
// image changed meanwhile) fails the command; no game is ever shown blank (no title, CRC
// 00000000) with success. The last game's title is changed in place at a random moment of each
// run, while the command holds the image open.
TEST_F(ExtractCommand, AGameThatCannotBeReadAgainIsAnErrorNotABlankLine) {
  std::vector<std::pair<std::string, Bytes>> games;
  for (int i = 0; i < 200; ++i)
    games.push_back({"GAME " + std::to_string(i), Bytes(8, static_cast<std::uint8_t>(i))});
  const Bytes image = smallImage(games);
  const std::size_t lastTitle = crcFieldOffsets(image, 16).back() - 36;
  ASSERT_EQ(image[lastTitle], 'G');
  std::mt19937 random(35);
  for (int round = 0; round < 60; ++round) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::to_string(round) + (json ? " --json" : ""));
      writeFile(work.file("cart.GBA"), image);
      std::filesystem::remove_all(work.file("out"));
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random));
      std::thread changer([&] {
        std::this_thread::sleep_for(delay);
        std::FILE* file = std::fopen(work.file("cart.GBA").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(lastTitle), SEEK_SET);
        std::fputc('Z', file);
        std::fclose(file);
      });
      std::vector<std::string> args = {"extract", "--engine-size", "16", "cart.GBA", "out"};
      if (json) args.insert(args.begin() + 1, "--json");
      const ToolRun result = run(args);
      changer.join();
      EXPECT_THAT(result.err, Not(HasSubstr("Unknown error")));
      if (result.exitStatus != 0) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_THAT(result.err, HasSubstr("the image changed while it was taken apart"));
        continue;
      }
      EXPECT_THAT(result.out, Not(HasSubstr("00000000")));
      if (json) {
        const nlohmann::json document = nlohmann::json::parse(result.out);
        for (const auto& game : document["games"]) EXPECT_NE(game["title"], "");
      } else {
        EXPECT_THAT(result.out, Not(HasSubstr("  \n")));
      }
    }
  }
  // How many changes fall within a run depends on the machine's load: the test holds that none
  // gives a blank game, not that a given number fail.
}

class ImportCommand : public CliTest {};

TEST_F(ImportCommand, TheOriginalRomFilesFindTheImagesSettings) {
  const std::string lake = addRom("lake.smc", makeLoRomFile(32768, 0, 0, 21, true));
  const std::string hill = addRom("hill.smc", makeHiRomFile(65536, 22, false));
  const std::uint32_t lakeCrc = crcOf(readFile(lake), 512), hillCrc = crcOf(readFile(hill));
  {
    TempDir builder;
    writeTextFile(builder.file("tarvos.dat"), hex(lakeCrc, 8) +
                                                  "|Blue Lake|30005|7|7E0010|7E0020|37|FFFFFFF8\r\n" +
                                                  hex(hillCrc, 8) + "|Red Hill|1|0|0|0|64|0\r\n");
    ASSERT_EQ(runTool(builder.path(), {"build", "--no-remember", "-o", work.file("cart.GBA"), lake, hill})
                  .exitStatus,
              0);
  }

  // Without a tarvos.dat: both added.
  const ToolRun first = run({"import", "--engine-size", "332888", "cart.GBA"});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("2 added, 0 kept, 0 replaced"));
  const std::string inspected = runJson({"inspect", "--json", lake, hill}).dump();
  EXPECT_THAT(inspected, HasSubstr("\"BLUE LAKE\""));
  EXPECT_THAT(inspected, HasSubstr("\"RED HILL\""));
  const std::string text = readTextFile(work.file("tarvos.dat"));
  EXPECT_THAT(text, HasSubstr(hex(lakeCrc, 8) + "|BLUE LAKE|30005|7|7E0010|7E0020|37|FFFFFFF8"));
  EXPECT_THAT(text, HasSubstr(hex(hillCrc, 8) + "|RED HILL|1|0|0|0|64|0"));
  const ToolRun built = run({"build", "-o", "again.GBA", lake, hill});
  ASSERT_EQ(built.exitStatus, 0) << built.err;
  EXPECT_TRUE(readFile(work.file("again.GBA")) == readFile(work.file("cart.GBA")));

  // With one of them there already: kept, or replaced with --replace.
  writeTextFile(work.file("tarvos.dat"), hex(lakeCrc, 8) + "|MINE|0|0|0|0|64|0\r\n");
  const ToolRun kept = run({"import", "--engine-size", "332888", "cart.GBA"});
  EXPECT_THAT(kept.out, HasSubstr("1 added, 1 kept, 0 replaced"));
  EXPECT_THAT(readTextFile(work.file("tarvos.dat")), HasSubstr("|MINE|"));
  const ToolRun replaced = run({"import", "--replace", "--engine-size", "332888", "cart.GBA"});
  EXPECT_THAT(replaced.out, HasSubstr("0 added, 0 kept, 2 replaced"));
  EXPECT_THAT(readTextFile(work.file("tarvos.dat")), ::testing::Not(HasSubstr("|MINE|")));
}

// Records sorted in runs outside memory (here of one record each) give the same tarvos.dat and
// the same counts as records sorted in memory: of the games of one CRC the image's first is
// imported, games of one title come in CRC order, a game the file has is kept or replaced.
TEST_F(ImportCommand, RecordsSortedInRunsGiveTheSameFile) {
  std::vector<std::pair<std::string, Bytes>> games;
  for (std::uint8_t n = 0; n < 12; ++n) {
    // Games 0 to 7 in pairs of one title; games 8 to 11 have the data, so the CRC, of games 0
    // to 3 under another title.
    const std::string title = n < 8 ? "GAME " + std::string(1, static_cast<char>('H' - n % 4)) : "LATER";
    games.push_back({title, Bytes(8, static_cast<std::uint8_t>(n % 8))});
  }
  writeFile(work.file("cart.GBA"), smallImage(games));
  const std::uint32_t known = referenceCrc32(games[2].second.data(), games[2].second.size());
  const std::string onDisk = hex(known, 8) + "|MINE|0|0|0|0|64|0\r\n" + "00000001|ZZ OTHER|0\r\n";
  for (const bool replace : {false, true}) {
    std::vector<std::string> command = {"import", "--engine-size", "16", "cart.GBA"};
    if (replace) command.insert(command.begin() + 1, "--replace");
    std::string files[2], outs[2];
    for (const std::size_t runBytes : {std::size_t{0}, std::size_t{1}}) {
      setExternalSortRunBytesForTests(runBytes);
      writeTextFile(work.file("tarvos.dat"), onDisk);
      const ToolRun imported = run(command);
      setExternalSortRunBytesForTests(0);
      ASSERT_EQ(imported.exitStatus, 0) << imported.err;
      files[runBytes] = readTextFile(work.file("tarvos.dat"));
      outs[runBytes] = imported.out;
    }
    EXPECT_EQ(files[1], files[0]) << "replace " << replace;
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_THAT(outs[0], HasSubstr(replace ? "7 added, 0 kept, 1 replaced" : "7 added, 1 kept, 0 replaced"));
    EXPECT_THAT(files[0], ::testing::Not(HasSubstr("LATER")));
    EXPECT_EQ(files[0].find("|MINE|") != std::string::npos, !replace);
  }
}

TEST_F(ImportCommand, AMalformedImageChangesNothing) {
  writeTextFile(work.file("tarvos.dat"), "0000ABCD|KEEP|0|0|0|0|64|0\r\n");
  Bytes image = twoGames();
  image.pop_back();
  writeFile(work.file("cart.GBA"), image);
  const auto before = snapshotDirectory(work.path());
  const ToolRun result = run({"import", "--engine-size", "16", "cart.GBA"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr("Nothing was written."));
  EXPECT_EQ(snapshotDirectory(work.path()), before);
}

}  // namespace
}  // namespace tarvos::test
