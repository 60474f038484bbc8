// tarvos-cli preview: the image's own background with its games' titles in its own font, and the
// refusal of images whose graphics do not decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "assets/builtin_assets.h"
#include "cli_fixture.h"
#include "cartridge/handheld_graphics.h"
#include "cartridge/lz77.h"
#include "picture/handheld_colour.h"
#include "picture/picture_file.h"

namespace tarvos::test {
namespace {

using testing::HasSubstr;

struct BuiltInGraphics {
  Bytes picture;
  std::vector<std::uint16_t> palette;
  std::vector<std::uint8_t> sheet;
  std::vector<std::uint16_t> fontPalette;
};

BuiltInGraphics builtInGraphics() {
  GraphicsAssets assets;
  EXPECT_TRUE(decodeGraphicsAssets({builtin::backgroundPicture(), builtin::backgroundPalette(),
                                    builtin::fontGraphics(), builtin::fontPalette()},
                                   assets)
                  .ok());
  return {assets.picture, assets.backgroundPalette, fontSheetFromGraphics(assets.fontGraphics),
          assets.fontPalette};
}

class PreviewCommand : public CliTest {
protected:
  // Builds an image of one small game per title (the file name gives the title).
  void buildGames(const std::vector<std::string>& titles) {
    std::vector<std::string> args = {"build"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
      args.push_back(
          addRom(titles[i] + ".smc", makeLoRomFile(32768, 0, 1, static_cast<std::uint32_t>(i), false)));
    }
    const ToolRun built = run(args);
    ASSERT_EQ(built.exitStatus, 0) << built.err;
  }

  // The pixel the preview shows at (x, y) with these lines of text over the built-in background.
  static Rgb expectedAt(const BuiltInGraphics& graphics, const std::vector<std::string>& lines, std::size_t x,
                        std::size_t y) {
    const Rgb ground = pictureColour(graphics.palette[graphics.picture[y * 240 + x]]);
    const std::size_t line = y / 16;
    if (line >= lines.size()) return ground;
    std::uint8_t index = 0;
    if (x / 8 < lines[line].size()) {
      const auto code = static_cast<unsigned char>(lines[line][x / 8]);
      index = graphics.sheet[(code / 16 * 16 + y % 16) * 128 + code % 16 * 8 + x % 8];
    }
    // The first title is under the built-in menu's cursor: a bar of font colour 1 across the
    // line, the characters cut out of it.
    if (line == 0) return index == 0 ? pictureColour(graphics.fontPalette[1]) : ground;
    return index == 0 ? ground : pictureColour(graphics.fontPalette[index]);
  }

  Picture preview(const std::string& name) {
    Picture picture;
    const Status status = readPicture(work.file(name), 240, 160, "a preview", picture);
    EXPECT_TRUE(status.ok()) << status.message();
    return picture;
  }
};

TEST_F(PreviewCommand, DrawsTheTitlesInTheImagesFontOverItsBackground) {
  buildGames({"Abc", "Zz"});
  const ToolRun result = run({"preview", "Tarvos.GBA", "-o", "p.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("2 of 2 titles"));
  const Picture picture = preview("p.png");
  const BuiltInGraphics graphics = builtInGraphics();

  // The titles stand as the image holds them, upper case: "ABC" on the first line, "ZZ" below.
  const std::vector<std::string> lines = {"ABC", "ZZ"};
  std::size_t ink = 0;
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      ASSERT_EQ(picture.pixels[y * 240 + x], expectedAt(graphics, lines, x, y)) << "pixel " << x << "," << y;
      if (picture.pixels[y * 240 + x] == Rgb{255, 255, 255} && y < 32) ++ink;
    }
  }
  EXPECT_GT(ink, 40u) << "the titles left too few pixels of ink";
}

// A file named in UTF-8 with letters of Latin-1 gives a Latin-1 title: inspect shows it, the
// database keeps it, and the preview draws the font's own accented capitals.
TEST_F(PreviewCommand, DrawsAnAccentedTitleWithTheFontsOwnLetters) {
  const std::string rom = addRom("Pok\xC3\xA9mon Caf\xC3\xA9.sfc", makeLoRomFile(32768, 0, 1, 7, false));
  const ToolRun inspected = run({"inspect", "--json", rom});
  ASSERT_EQ(inspected.exitStatus, 0) << inspected.err;
  EXPECT_EQ(nlohmann::json::parse(inspected.out)[0]["title"], "Pok\xC3\xA9mon Caf\xC3\xA9");
  ASSERT_EQ(run({"build", rom}).exitStatus, 0);
  EXPECT_THAT(readTextFile(work.file("tarvos.dat")), HasSubstr("|Pok\xE9mon Caf\xE9|"));

  ASSERT_EQ(run({"preview", "Tarvos.GBA", "-o", "p.png"}).exitStatus, 0);
  const Picture picture = preview("p.png");
  const BuiltInGraphics graphics = builtInGraphics();
  // The image holds the title upper-cased, the accented letters too.
  const std::vector<std::string> lines = {"POK\xC9MON CAF\xC9"};
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      ASSERT_EQ(picture.pixels[y * 240 + x], expectedAt(graphics, lines, x, y)) << "pixel " << x << "," << y;
    }
  }
  // The built-in font has the letter: its glyph is not empty and not that of a plain e.
  const auto glyph = [&](unsigned char code) {
    std::vector<std::uint8_t> pixels;
    for (std::size_t y = 0; y < 16; ++y) {
      for (std::size_t x = 0; x < 8; ++x)
        pixels.push_back(graphics.sheet[(code / 16 * 16 + y) * 128 + code % 16 * 8 + x]);
    }
    return pixels;
  };
  const std::vector<std::uint8_t> eAcute = glyph(0xC9);
  EXPECT_TRUE(std::any_of(eAcute.begin(), eAcute.end(), [](std::uint8_t i) { return i != 0; }));
  EXPECT_NE(eAcute, glyph('E'));
  EXPECT_NE(eAcute, glyph(0xE9));
}

TEST_F(PreviewCommand, DrawsAsManyTitlesAsFitAndCutsLongOnes) {
  std::vector<std::string> titles;
  for (char c = 'a'; c < 'a' + 11; ++c) titles.push_back(std::string(1, c));
  titles.back() = std::string(31, 'w');  // 31 characters, one more than a line holds
  std::swap(titles.front(), titles.back());
  buildGames(titles);
  const ToolRun result = run({"preview", "--output", "p.png", "Tarvos.GBA"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("10 of 11 titles"));
  const Picture picture = preview("p.png");
  EXPECT_EQ(picture.pixels.size(), 240u * 160u);

  // Ten lines: the long title cut to the 30 characters a line holds, then "B" to "J"; the
  // eleventh title is left out. A 31st character would spill into the line below.
  std::vector<std::string> lines = {std::string(30, 'W')};
  for (char c = 'B'; c <= 'J'; ++c) lines.push_back(std::string(1, c));
  const BuiltInGraphics graphics = builtInGraphics();
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      ASSERT_EQ(picture.pixels[y * 240 + x], expectedAt(graphics, lines, x, y)) << "pixel " << x << "," << y;
    }
  }
}

// The picture replaces its output whole: an output naming the image itself, by whatever
// spelling, is refused before anything is read or written.
TEST_F(PreviewCommand, RefusesToWriteOverTheImageItDraws) {
  buildGames({"game"});
  // An image named as a picture, as only such a name passes for the output.
  std::filesystem::rename(work.path() / "Tarvos.GBA", work.path() / "image.png");
  struct Case {
    const char* what;
    std::string output;
    std::string shown;  // in the working directory: how the message names the output
  };
  std::vector<Case> cases = {
      {"the same name", "image.png", "image.png"},
      {"another spelling", "./sub/../image.png", "image.png"},
      {"the full path", work.file("image.png"), "image.png"},
      {"a hard link", "linked.png", "linked.png"},
  };
  std::filesystem::create_directory(work.path() / "sub");
  std::filesystem::create_hard_link(work.path() / "image.png", work.path() / "linked.png");
#ifdef _WIN32
  cases.push_back({"other letter case", "IMAGE.PNG", "IMAGE.PNG"});
#else
  std::filesystem::create_symlink(work.path() / "image.png", work.path() / "cart.png");
  cases.push_back({"a symbolic link", "cart.png", "cart.png"});
#endif
  const auto before = snapshotDirectory(work.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun refused = run({"preview", "image.png", "-o", c.output});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "tarvos-cli: Can't write to " + work.file(c.shown) +
                               ": it is the image being drawn.\nNothing was written.\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(snapshotDirectory(work.path()), before) << "every file byte for byte as it was";
  }
  // The image still draws: it was left whole.
  EXPECT_EQ(run({"preview", "image.png", "-o", "p.png"}).exitStatus, 0);
}

struct BrokenAsset {
  std::string name;
  std::string file;  // asset file in the working directory at build time
  Bytes contents;
  std::string message;
};

void PrintTo(const BrokenAsset& value, std::ostream* out) { *out << value.name; }

class PreviewRefusal : public PreviewCommand, public testing::WithParamInterface<BrokenAsset> {};

TEST_P(PreviewRefusal, NamesTheAssetAndWhyAndDrawsNothing) {
  writeFile(work.file(GetParam().file), GetParam().contents);
  buildGames({"game"});
  const ToolRun result = run({"preview", "Tarvos.GBA", "-o", "p.png"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr("Can't draw " + work.file("Tarvos.GBA")));
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_FALSE(std::filesystem::exists(work.path() / "p.png"));
}

Bytes cutShort(std::span<const std::uint8_t> stream) { return Bytes(stream.begin(), stream.begin() + 100); }

INSTANTIATE_TEST_SUITE_P(
    Assets, PreviewRefusal,
    testing::Values(
        BrokenAsset{"BackgroundNotCompressed", "background.bin", Bytes(38400, 1),
                    "background picture cannot be decoded: it does not start with the LZ77 header"},
        BrokenAsset{"BackgroundLargerThanAnyPicture", "background.bin", Bytes(2 * 1024 * 1024, 0),
                    "background picture cannot be decoded: it takes 2097152 bytes, more than 1048576"},
        BrokenAsset{"PaletteOfOtherLength", "background.pal", compressLz77(Bytes(500, 0)),
                    "background palette cannot be decoded: it holds 500 bytes, not 512"},
        BrokenAsset{"FontCutShort", "font.bin", cutShort(builtin::fontGraphics()),
                    "font graphics cannot be decoded: the stream ends after"},
        BrokenAsset{"FontPaletteShort", "font.pal", Bytes(16, 0),
                    "font palette cannot be decoded: it holds 16 bytes, not 32"}),
    [](const testing::TestParamInfo<BrokenAsset>& param) { return param.param.name; });

TEST_F(PreviewCommand, RefusesAFileThatIsNoImageAndNeedsAnOutput) {
  writeTextFile(work.file("notes.GBA"), "hello");
  ToolRun result = run({"preview", "notes.GBA", "-o", "p.png"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr("is not a valid cartridge image"));
  EXPECT_FALSE(std::filesystem::exists(work.path() / "p.png"));

  result = run({"preview", "notes.GBA"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr("no output picture given"));
}

// The picture is PNG data whatever its name; a name in any case of .png is taken.
TEST_F(PreviewCommand, TakesOnlyAPngNameInAnyCase) {
  buildGames({"game"});
  for (const std::string name : {"p.PNG", "q.Png"}) {
    const ToolRun result = run({"preview", "Tarvos.GBA", "-o", name});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes file = readFile(work.file(name));
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
  }
  const ToolRun result = run({"preview", "Tarvos.GBA", "-o", "p.jpg"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_FALSE(std::filesystem::exists(work.path() / "p.jpg"));
}

// Preview does not read the games' data, but still checks that every record fits the file
// exactly: an image cut short or with bytes behind its last game is no image.
TEST_F(PreviewCommand, RefusesAnImageWhoseRecordsDoNotEndTheFile) {
  buildGames({"game"});
  const Bytes built = readFile(work.file("Tarvos.GBA"));
  const struct {
    const char* what;
    Bytes image;
    const char* message;
  } cases[] = {
      {"cut short", Bytes(built.begin(), built.end() - 4), "the ROM data of game 0 of 1 needs 32768 bytes"},
      {"bytes behind",
       [&] {
         Bytes longer = built;
         longer.resize(built.size() + 4, 0);
         return longer;
       }(),
       "4 bytes follow the last of the 1 games"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(work.file("cart.GBA"), c.image);
    const ToolRun result = run({"preview", "cart.GBA", "-o", "p.png"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, HasSubstr(work.file("cart.GBA") + " is not a valid cartridge image"));
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "p.png"));
  }
}

TEST_F(PreviewCommand, DrawsAnImageOfTheRealRoms) {
  const std::filesystem::path directory = realRomsDirectory();
  if (directory.empty()) GTEST_SKIP() << "no real ROMs here";
  std::vector<std::string> args = {"build"};
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    if (item.path().extension() == ".sfc") args.push_back(item.path().string());
  }
  std::sort(args.begin() + 1, args.end());
  ASSERT_EQ(run(args).exitStatus, 0);
  const ToolRun result = run({"preview", "Tarvos.GBA", "-o", "p.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("10 of 12 titles"));
  // Every line is written on: each holds ink, white in the built-in font's palette.
  const Picture picture = preview("p.png");
  for (std::size_t line = 0; line < 10; ++line) {
    std::size_t ink = 0;
    for (std::size_t y = line * 16; y < line * 16 + 16; ++y) {
      for (std::size_t x = 0; x < 240; ++x) ink += picture.pixels[y * 240 + x] == Rgb{255, 255, 255};
    }
    EXPECT_GT(ink, 20u) << "line " << line;
  }
}

}  // namespace
}  // namespace tarvos::test
