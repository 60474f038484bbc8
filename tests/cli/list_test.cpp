// tarvos-cli list on images made here byte by byte: what it shows, how it finds the engine
// image's size, and how it rejects images whose blocks do not add up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;

// Appends the low byte first: 0x0BADF00D becomes 0D F0 AD 0B.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// What varies between records. The ROM size is not a field, because makeImage takes it from data.
// A title may have at most 32 bytes, the room makeImage has for it.
struct SyntheticGame {
  std::string title;
  std::uint32_t crc;
  std::uint32_t flags;
  std::int32_t scrollScale;
  Bytes data;
};

// A 16-byte engine image, asset blocks of 8, 4, 12 and 0 bytes, the count and the records.
constexpr std::uint32_t kEngineSize = 16;
// 16 + 16 + 24 + 4 = 60: the engine, four size words, the asset bytes and the count. The count
// itself is thus the word at kFirstRecord - 4 = 56, which the damage cases overwrite.
constexpr std::uint32_t kFirstRecord = kEngineSize + 4 * 4 + 8 + 4 + 12 + 0 + 4;

// Builds an image that adds up, so each malformed case can start from it and break one thing. Each
// asset block is its size word followed by that many bytes.
Bytes makeImage(const std::vector<SyntheticGame>& games) {
  Bytes image(kEngineSize, 0xEE);
  for (std::uint32_t size : {8u, 4u, 12u, 0u}) {
    put32(image, size);
    image.insert(image.end(), size, 0xAA);
  }
  put32(image, static_cast<std::uint32_t>(games.size()));
  for (const SyntheticGame& game : games) {
    // The header starts as zeros, so a title shorter than 32 bytes is padded with them.
    Bytes header(32, 0);
    std::memcpy(header.data(), game.title.data(), game.title.size());
    image.insert(image.end(), header.begin(), header.end());
    // Eight words follow the title, which makes a record header of 64 bytes, with the ROM size at
    // offset 32 in it. Negative values are stored in two's complement: -256 becomes 0xFFFFFF00.
    for (std::uint32_t value :
         {static_cast<std::uint32_t>(game.data.size()), game.crc, game.flags, 0x12u, 0x7E0010u, 0x7E0020u,
          static_cast<std::uint32_t>(game.scrollScale), static_cast<std::uint32_t>(-8)}) {
      put32(image, value);
    }
    image.insert(image.end(), game.data.begin(), game.data.end());
  }
  return image;
}

// The list is static, so a reference or pointer to it stays valid, as the layout test needs. The
// first title has a byte above 0x7F and quotes, which need converting or escaping in JSON, and its
// scroll scale is negative.
const std::vector<SyntheticGame>& twoGames() {
  static const std::vector<SyntheticGame> games = {
      {"CAF\xC9 \"1\"", 0x0BADF00D, 0x00340005, -256, Bytes(40, 0x11)},
      {"SECOND", 0xCAFEBABE, 0, 256, Bytes(8, 0x22)},
  };
  return games;
}

class ListCommand : public CliTest {};

TEST_F(ListCommand, JsonShowsEveryRecordOfAValidImage) {
  writeFile(work.file("cart.GBA"), makeImage(twoGames()));
  const nlohmann::json listed = runJson({"list", "--json", "--engine-size", "16", "cart.GBA"});
  // Parsed objects compare without regard to member order, so this checks values only. The raw
  // string is interrupted twice to insert the checksums computed from the same data bytes
  // makeImage was given.
  EXPECT_EQ(listed, nlohmann::json::parse(R"({
    "engineSize": 16, "assets": [8, 4, 12, 0], "count": 2,
    "games": [
      {"offset": 60, "title": "CAFÉ \"1\"", "romSize": 40, "crc": "0BADF00D", "flags": 3407877,
       "evenMoreSettings": 18, "scrollAddress1": 8257552, "scrollAddress2": 8257568,
       "scrollScale": -256, "scrollOffset": -8, "dataCrc": ")" +
                                          hex8(crcOf(Bytes(40, 0x11))) + R"("},
      {"offset": 164, "title": "SECOND", "romSize": 8, "crc": "CAFEBABE", "flags": 0,
       "evenMoreSettings": 18, "scrollAddress1": 8257552, "scrollAddress2": 8257568,
       "scrollScale": 256, "scrollOffset": -8, "dataCrc": ")" +
                                          hex8(crcOf(Bytes(8, 0x22))) + R"("}
    ]})"));
  // The offsets written out above rest on this: the first record is at 60 and the second at 60 +
  // 64 + 40 = 164.
  static_assert(kFirstRecord == 60);

  // The option and its value are joined by "=" here, while the JSON run passes them as two
  // arguments.
  const ToolRun text = run({"list", "--engine-size=16", "cart.GBA"});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Games: 2"));
  EXPECT_THAT(text.out, HasSubstr("SECOND"));
  EXPECT_THAT(text.out, HasSubstr("CAFEBABE"));
}

// The JSON is written a game at a time; it keeps the layout of a whole document dumped at once.
TEST_F(ListCommand, JsonIsLaidOutAsOneDocumentWithAnIndentOfTwo) {
  const std::vector<SyntheticGame> none;
  for (const auto* games : {&none, &twoGames()}) {
    writeFile(work.file("cart.GBA"), makeImage(*games));
    const ToolRun listed = run({"list", "--json", "--engine-size", "16", "cart.GBA"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    // ordered_json keeps the members in the order they were read. The plain json type would sort
    // them, and the dump could then differ from the output.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(listed.out);
    EXPECT_EQ(listed.out, document.dump(2) + "\n");
    EXPECT_EQ(document["games"].size(), games->size());
  }
}

TEST_F(ListCommand, EngineSizeComesFromTarvosBinInTheWorkingDirectory) {
  // This image is 236 bytes long: 60 before the records, then 64 + 40 and 64 + 8.
  writeFile(work.file("cart.GBA"), makeImage(twoGames()));
  // Without tarvos.bin the built-in engine's size is far larger than this image.
  const ToolRun withoutFile = run({"list", "cart.GBA"});
  EXPECT_EQ(withoutFile.exitStatus, 1);
  EXPECT_THAT(withoutFile.err, HasSubstr("332888"));

  writeFile(work.file("tarvos.bin"), Bytes(13, 0));  // rounded to 16
  const nlohmann::json listed = runJson({"list", "--json", "cart.GBA"});
  // The rounding matters to the walk: from offset 13 the first asset size would be read as EE EE
  // EE 08, or 0x08EEEEEE, far past the end of the image.
  EXPECT_EQ(listed["engineSize"], 16);
  EXPECT_EQ(listed["count"], 2);
}

// Titles are 8-bit text; a UTF-8 terminal gets them converted, others get the bytes.
TEST_F(ListCommand, TextShowsTitlesInTheTerminalsEncoding) {
#ifdef _WIN32
  GTEST_SKIP() << "On Windows the encoding follows the console, not the locale; output to a file, "
                  "as here, is the title's bytes";
#else
  writeFile(work.file("cart.GBA"), makeImage(twoGames()));
  // The same title byte, 0xC9, is expected as the two bytes C3 89 under a UTF-8 locale and
  // unchanged under "C".
  const struct {
    const char* locale;
    const char* title;
  } cases[] = {{"C.UTF-8", "CAF\xC3\x89 \"1\""}, {"C", "CAF\xC9 \"1\""}};
  const char* previous = std::getenv("LC_ALL");
  // The value is copied because a later setenv may invalidate the pointer getenv returned.
  const std::string saved = previous ? previous : "";
  for (const auto& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    const ToolRun text = run({"list", "--engine-size=16", "cart.GBA"});
    // A failed ASSERT would leave the test here and skip restoring LC_ALL below, so this is an
    // EXPECT.
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr(std::string("\n0  ") + c.title + "\n")) << c.locale;
  }
  // An unset variable is not the same as an empty one, so it is removed again if it was not there
  // before.
  if (previous) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
#endif
}

// One way to spoil a valid image: damage changes the bytes in place, and engineSize is what the
// command is told, so that a case can also leave the image alone and give a wrong size. PrintTo
// makes GoogleTest show the name instead of the object's raw bytes.
struct MalformedCase {
  const char* name;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(Bytes&)> damage;
  std::uint64_t engineSize;
  const char* detail;
};

class MalformedImage : public CliTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedImage, IsRejectedWithAMessageNamingTheFile) {
  Bytes image = makeImage(twoGames());
  GetParam().damage(image);
  writeFile(work.file("cart.GBA"), image);
  const ToolRun result =
      run({"list", "--json", "--engine-size", std::to_string(GetParam().engineSize), "cart.GBA"});
  EXPECT_EQ(result.exitStatus, 1);
  // Nothing may be printed even when the fault lies in the last game, so the whole image has to be
  // checked before the first game is written out.
  EXPECT_EQ(result.out, "");
  // The command was given only the bare name, but the message must contain the path that work.file
  // gives.
  EXPECT_THAT(result.err, HasSubstr(work.file("cart.GBA")));
  EXPECT_THAT(result.err, HasSubstr(GetParam().detail));
}

// Overwrites four bytes, low byte first as put32 writes them. The image must already reach to
// offset + 4.
void setWord(Bytes& image, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The undamaged image has 236 bytes, 176 of them records. Cutting one byte shortens game 1, whose
// data ends at 236. A count of 1 leaves that game's 72 bytes over. A ROM size of 0x1000 exceeds
// the 112 bytes after game 0's header. The huge count times 64 does not fit in 32 bits. An engine
// size of 20 makes the first asset's AA bytes its size. The empty image is read with engine size
// 0, so that the missing size word is what fails.
INSTANTIATE_TEST_SUITE_P(
    Damage, MalformedImage,
    ::testing::Values(
        MalformedCase{"TruncatedByOneByte", [](Bytes& image) { image.pop_back(); }, kEngineSize,
                      "ROM data of game 1"},
        MalformedCase{"TrailingBytes", [](Bytes& image) { image.insert(image.end(), 4, 0); }, kEngineSize,
                      "4 bytes follow the last"},
        // Room for three headers, but the third runs past the end.
        MalformedCase{"CountTooLarge",
                      [](Bytes& image) {
                        setWord(image, kFirstRecord - 4, 3);
                        // Three headers need 192 bytes and 176 + 20 = 196 are there, so the count
                        // passes. Game 2's header would then start at 236 with only 20 bytes left.
                        image.insert(image.end(), 20, 0);
                      },
                      kEngineSize, "header of game 2"},
        // Refused from the count alone, before any record is read.
        MalformedCase{"CountTheFileCannotHold", [](Bytes& image) { setWord(image, kFirstRecord - 4, 3); },
                      kEngineSize, "the game count 3 needs at least 192 bytes of records at offset 60"},
        MalformedCase{"HugeCount", [](Bytes& image) { setWord(image, kFirstRecord - 4, 0xFFFFFFFF); },
                      kEngineSize, "the game count 4294967295 needs at least 274877906880 bytes"},
        MalformedCase{"CountTooSmall", [](Bytes& image) { setWord(image, kFirstRecord - 4, 1); }, kEngineSize,
                      "bytes follow the last"},
        MalformedCase{"AssetRunsPastTheEnd", [](Bytes& image) { setWord(image, kEngineSize, 0x10000000); },
                      kEngineSize, "background picture"},
        MalformedCase{"RomSizeRunsPastTheEnd",
                      [](Bytes& image) { setWord(image, kFirstRecord + 32, 0x1000); }, kEngineSize,
                      "ROM data of game 0"},
        MalformedCase{"ShorterThanTheEngineImage", [](Bytes& image) { image.resize(10); }, kEngineSize,
                      "fewer than the engine image"},
        MalformedCase{"WrongEngineSize", [](Bytes&) {}, kEngineSize + 4, "background picture"},
        MalformedCase{"Empty", [](Bytes& image) { image.clear(); }, 0, "size of the background picture"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ListCommand, UnreadableImageIsAFailureThatSaysWhy) {
  std::filesystem::create_directory(work.path() / "folder.GBA");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {work.file("nothing.GBA"), "No such file or directory"},
      {work.file("folder.GBA"), "is a directory"},
#ifdef _WIN32
      {"NUL", "not a regular file"},
#else
      {"/dev/null", "not a regular file"},
#endif
  };
  for (const auto& c : cases) {
    // No engine size is given, so the message must be about the path itself, with the reason right
    // after it.
    const ToolRun result = run({"list", c.path});
    EXPECT_EQ(result.exitStatus, 1) << c.path;
    EXPECT_EQ(result.out, "") << c.path;
    EXPECT_THAT(result.err, HasSubstr(c.path + ": " + c.reason));
  }
}

}  // namespace
}  // namespace tarvos::test
