// The built-in menu run in an emulator: its first frame is the preview's picture pixel for
// pixel, the keys move the cursor, A shows a game's settings, and a malformed image gets a
// screen that says what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "handheld_host.h"
#include "menu_images.h"
#include "picture/png_writer.h"
#include "support/png_decoding.h"

namespace tarvos::test {
namespace {

// The most frames a menu may take to leave forced blank; after that `runUntilShown` gives -1 and
// the test fails instead of hanging.
constexpr int kFramesToShow = 600;

// Runs a command of tarvos-cli in-process in `directory`; its exit status.
int runTarvosCli(const TempDir& directory, const std::vector<std::string>& args, std::string* err = nullptr) {
  // The command's normal output is dropped; only its error text reaches the caller, for the
  // failure message.
  std::ostringstream out, errors;
  const cli::CommandContext context{out, errors, directory.path().string()};
  const int status = cli::runCli(args, context);
  if (err) *err = errors.str();
  return status;
}

std::vector<Rgb> pixelsOf(const DecodedPng& png) {
  std::vector<Rgb> pixels;
  // Three bytes make a pixel; the bound keeps the reads inside the data even if its length is no
  // multiple of three.
  for (std::size_t i = 0; i + 2 < png.rgb.size(); i += 3)
    pixels.push_back(Rgb{png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]});
  return pixels;
}

// The first difference between two screens, or "" when they are equal.
std::string firstDifference(const std::vector<Rgb>& shown, const std::vector<Rgb>& expected) {
  // Compared first, because the loop indexes `expected` by the length of `shown`.
  if (shown.size() != expected.size()) return "sizes differ";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == expected[i]) continue;
    std::ostringstream text;
    // Turns the index into column and row: 485 is reported as pixel 5,2. The casts to int make the
    // stream print numbers, where a std::uint8_t would print as a character.
    text << "pixel " << i % 240 << "," << i / 240 << " is " << int(shown[i].red) << "," << int(shown[i].green)
         << "," << int(shown[i].blue) << ", not " << int(expected[i].red) << "," << int(expected[i].green)
         << "," << int(expected[i].blue);
    return text.str();
  }
  return "";
}

// Pictures for the assets command: a background of many colours, a font sheet of three.
Bytes backgroundPicture() {
  std::vector<Rgb> pixels(240 * 160);
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      // Red grows along the row, green repeats every 32 rows (row 20 and row 52 both give 160),
      // and blue changes in blocks of 16 pixels. That gives far more colours than the 256 a
      // palette of 512 bytes can hold.
      pixels[y * 240 + x] = Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 8 % 256),
                                static_cast<std::uint8_t>((x ^ y) & 0xF0)};
    }
  }
  return encodeRgbPng(240, 160, pixels);
}

Bytes fontSheetPicture() {
  std::vector<Rgb> pixels(128 * 256, Rgb{0, 0, 0});
  for (std::size_t y = 0; y < 256; ++y) {
    for (std::size_t x = 0; x < 128; ++x) {
      const std::size_t glyphX = x % 8, glyphY = y % 16;
      // Each glyph keeps a margin of two rows above and below and one column at each side. The
      // diagonal gaps shift with the character's column: at glyphX 1, glyphY 2 the sum is 3 in
      // column 0, which stays black, but 4 in column 1, which is coloured. A glyph taken from the
      // column next to the right one therefore shows as a difference.
      if (glyphY >= 2 && glyphY < 14 && glyphX >= 1 && glyphX < 7 && (glyphX + glyphY + x / 8) % 3 != 0) {
        pixels[y * 128 + x] = (glyphY < 8) ? Rgb{255, 200, 0} : Rgb{0, 255, 128};
      }
    }
  }
  return encodeRgbPng(128, 256, pixels);
}

// The background and font made from pictures by tarvos-cli assets.
AssetBlocks blocksFromPictures() {
  // Both commands run in this directory and leave their results there, so it must live until the
  // four files are read. The failures are EXPECTs because gtest's ASSERT macros cannot be used in
  // a function that returns a value.
  TempDir directory;
  writeFile(directory.file("picture.png"), backgroundPicture());
  writeFile(directory.file("sheet.png"), fontSheetPicture());
  std::string err;
  EXPECT_EQ(runTarvosCli(directory, {"assets", "background", "picture.png"}, &err), 0) << err;
  EXPECT_EQ(runTarvosCli(directory, {"assets", "font", "sheet.png"}, &err), 0) << err;
  // The order must be that of `builtInBlocks`: picture, its palette, font, its palette.
  // `composeImage` writes the blocks by position alone.
  return {readFile(directory.file("background.bin")), readFile(directory.file("background.pal")),
          readFile(directory.file("font.bin")), readFile(directory.file("font.pal"))};
}

std::vector<GameSettings> titled(const std::vector<std::string>& titles) {
  std::vector<GameSettings> games;
  for (const std::string& title : titles) games.push_back(menuGame(title));
  return games;
}

// An image of exactly 32 MiB: the last game's data fills it to the end.
Bytes fullCart() {
  std::vector<GameSettings> games = numberedGames(12);
  // Measures the image with the small last game first, then grows that game by what is missing.
  // Each unit of `romSize` adds one data byte, so the second image ends exactly at 33554432. The
  // last of the 12 games starts with 36 bytes, which count in the measured size and are kept.
  const std::size_t size = composeImage(builtInBlocks(), games).size();
  games.back().romSize += static_cast<std::uint32_t>(33554432 - size);
  return composeImage(builtInBlocks(), games);
}

// The image is a function so that it is built when its test runs, not when the cases are
// registered; one of them is 32 MiB. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct FirstFrameCase {
  const char* name;
  std::function<Bytes()> image;
};

class MenuFirstFrame : public testing::TestWithParam<FirstFrameCase> {};

// One file feeds both sides: the command-line tool draws its preview from cart.gba, and the
// emulator runs the same cart.gba. The expected picture thus comes from the tool itself, not from
// `menuScreen`.
TEST_P(MenuFirstFrame, EqualsThePreviewPixelForPixel) {
  TempDir directory;
  const Bytes image = GetParam().image();
  writeFile(directory.file("cart.gba"), image);
  std::string err;
  ASSERT_EQ(runTarvosCli(directory, {"preview", "cart.gba", "-o", "preview.png"}, &err), 0) << err;
  const std::vector<Rgb> preview = pixelsOf(decodeRgbPng(readFile(directory.file("preview.png"))));

  HandheldHost host(directory.file("cart.gba"));
  // Must stop the test here: a host whose core did not start has no core to run frames on.
  ASSERT_EQ(host.error(), "");
  ASSERT_GT(host.runUntilShown(kFramesToShow), 0) << "the display stays blank";
  EXPECT_EQ(firstDifference(host.picture(), preview), "");
  // The screen stays as it is while no key is pressed.
  for (int i = 0; i < 5; ++i) host.runFrame();
  EXPECT_EQ(firstDifference(host.picture(), preview), "");
}

INSTANTIATE_TEST_SUITE_P(
    Images, MenuFirstFrame,
    testing::Values(
        FirstFrameCase{"NoGames", [] { return composeImage(builtInBlocks(), {}); }},
        FirstFrameCase{"OneGame", [] { return composeImage(builtInBlocks(), numberedGames(1)); }},
        FirstFrameCase{"TenGames", [] { return composeImage(builtInBlocks(), numberedGames(10)); }},
        FirstFrameCase{"ElevenGames", [] { return composeImage(builtInBlocks(), numberedGames(11)); }},
        FirstFrameCase{"FiveHundredGames", [] { return composeImage(builtInBlocks(), numberedGames(500)); }},
        FirstFrameCase{"AccentedTitles",
                       [] {
                         // The escapes are single bytes above 127, which select characters from
                         // the lower half of the sheet: 0xC9 is 201, so row 12, column 9.
                         return composeImage(builtInBlocks(),
                                             titled({"CAF\xC9 \xD1O\xD1O", "\xC0 L'\xC9T\xC9 \xFF\xE7"}));
                       }},
        FirstFrameCase{"LongTitles",
                       [] {
                         // The first title has 31 characters, one more than the 30 columns of a
                         // line; the second fills the line exactly.
                         return composeImage(builtInBlocks(),
                                             titled({"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
                                                     "THIRTY CHARACTERS EXACTLY 0123", "~!@#$%^&*()_+{}"}));
                       }},
        FirstFrameCase{"BackgroundAndFontFromPictures",
                       [] { return composeImage(blocksFromPictures(), numberedGames(12)); }},
        FirstFrameCase{"ExactlyThirtyTwoMebibytes", fullCart}),
    [](const testing::TestParamInfo<FirstFrameCase>& param) { return param.param.name; });

// Lines of the list: titles of games top to top + 9 of the numbered games.
std::vector<std::string> numberedLines(std::size_t count, std::size_t top) {
  // Stops at the end of the list or after ten lines: 25 games from top 15 give GAME 15 to GAME 24,
  // and 3 games from top 0 give three lines.
  std::vector<std::string> lines;
  for (std::size_t i = top; i < count && i < top + 10; ++i) lines.push_back("GAME " + std::to_string(i));
  return lines;
}

struct NavigationCase {
  const char* name;
  std::size_t count;
  std::vector<HandheldKey> keys;
  std::size_t top;     // the first game on the screen afterwards
  std::size_t cursor;  // the game under the cursor afterwards
};

class MenuNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(MenuNavigation, MovesTheCursorAndTheList) {
  const NavigationCase& c = GetParam();
  TempDir directory;
  writeFile(directory.file("cart.gba"), composeImage(builtInBlocks(), numberedGames(c.count)));
  HandheldHost host(directory.file("cart.gba"));
  ASSERT_EQ(host.error(), "");
  ASSERT_GT(host.runUntilShown(kFramesToShow), 0);
  // `press` releases the key and waits for the picture to settle, so repeating the same key counts
  // as separate presses.
  for (HandheldKey key : c.keys) host.press(key);
  const auto expected =
      menuScreen(builtInBlocks(), numberedLines(c.count, c.top), static_cast<int>(c.cursor - c.top));
  EXPECT_EQ(firstDifference(host.picture(), expected), "");
}

using K = HandheldKey;
// With 25 games the list can start no lower than 15 if ten lines are to stay filled. R twice takes
// the cursor from 0 to 10 to 20, while the top goes to 10 and then stops at 15; Left then takes
// ten off both, giving 5 and 10. A page that would pass the end stops at game 24, and only a
// further one from there wraps to 0. Eleven Downs put the cursor on game 11, and the top follows
// just far enough, to 2, to keep it on the last line.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuNavigation,
    testing::Values(
        NavigationCase{"DownMovesTheCursor", 25, {K::KeyDown, K::KeyDown}, 0, 2},
        NavigationCase{"UpMovesItBack", 25, {K::KeyDown, K::KeyDown, K::KeyUp}, 0, 1},
        NavigationCase{"DownPastTheTenthLineScrolls", 25, std::vector<K>(11, K::KeyDown), 2, 11},
        NavigationCase{"UpAtTheFirstWrapsToTheLast", 25, {K::KeyUp}, 15, 24},
        NavigationCase{"DownAtTheLastWrapsToTheFirst", 25, {K::KeyUp, K::KeyDown}, 0, 0},
        NavigationCase{"RightTurnsAPage", 25, {K::KeyDown, K::KeyRight}, 10, 11},
        NavigationCase{"RTurnsAPage", 25, {K::KeyR, K::KeyR}, 15, 20},
        NavigationCase{"LeftTurnsBack", 25, {K::KeyR, K::KeyR, K::KeyLeft}, 5, 10},
        NavigationCase{"LAtTheFirstWrapsToTheLast", 25, {K::KeyL}, 15, 24},
        NavigationCase{"RightAtTheLastWrapsToTheFirst", 25, {K::KeyUp, K::KeyRight}, 0, 0},
        NavigationCase{"RightOnTheLastPageGoesToTheLast", 25, {K::KeyR, K::KeyR, K::KeyR}, 15, 24},
        NavigationCase{"PagingAShortList", 3, {K::KeyRight}, 0, 2},
        NavigationCase{"OneGameStays", 1, {K::KeyDown, K::KeyUp, K::KeyRight}, 0, 0},
        NavigationCase{
            "BAndOtherKeysDoNothingInTheList", 25, {K::KeyDown, K::KeyB, K::KeyStart, K::KeySelect}, 0, 1}),
    [](const testing::TestParamInfo<NavigationCase>& param) { return param.param.name; });

TEST(MenuNavigation, KeysOnAnEmptyListChangeNothing) {
  TempDir directory;
  writeFile(directory.file("cart.gba"), composeImage(builtInBlocks(), {}));
  HandheldHost host(directory.file("cart.gba"));
  ASSERT_GT(host.runUntilShown(kFramesToShow), 0);
  // 0 means that the picture did not change in any of the frames `press` ran, so even a brief
  // flicker fails the test.
  for (K key : {K::KeyDown, K::KeyA, K::KeyRight, K::KeyUp}) EXPECT_EQ(host.press(key), 0);
  EXPECT_EQ(firstDifference(host.picture(), menuScreen(builtInBlocks(), {}, -1)), "");
}

// `lines` is the whole details screen from the top. Its first line must be the title as the list
// shows it, since the test uses it again for the list after B.
struct DetailsCase {
  const char* name;
  GameSettings game;
  std::vector<std::string> lines;
};

// The scale is given in percent, while the menu shows it in 256ths: 150 is expected as 384/256,
// that is 150 * 256 / 100.
GameSettings withSettings(const std::string& title, std::uint32_t romSize, std::uint32_t flags,
                          std::int32_t scale, std::int32_t offset) {
  GameSettings game = menuGame(title, romSize);
  game.flags = flags;
  game.scrollScale = scale;
  game.scrollOffset = offset;
  return game;
}

class MenuDetails : public testing::TestWithParam<DetailsCase> {};

// The game under test goes in at index 1, between GAME 0 and GAME 1, so a single Down reaches it.
// After B the cursor must be on that line again, not back at the top.
TEST_P(MenuDetails, AShowsTheGamesSettingsAndBGoesBack) {
  const DetailsCase& c = GetParam();
  TempDir directory;
  std::vector<GameSettings> games = numberedGames(3);
  games.insert(games.begin() + 1, c.game);
  writeFile(directory.file("cart.gba"), composeImage(builtInBlocks(), games));
  HandheldHost host(directory.file("cart.gba"));
  ASSERT_GT(host.runUntilShown(kFramesToShow), 0);
  host.press(K::KeyDown);
  // The picture must change, so an ignored A fails here, before the screens are compared.
  EXPECT_GT(host.press(K::KeyA), 0);
  EXPECT_EQ(firstDifference(host.picture(), menuScreen(builtInBlocks(), c.lines, -1)), "");
  // Only B leaves it.
  host.press(K::KeyDown);
  EXPECT_EQ(firstDifference(host.picture(), menuScreen(builtInBlocks(), c.lines, -1)), "");
  host.press(K::KeyB);
  // Takes the title from the expected lines, not from the game: "Super Game" is listed as "SUPER
  // GAME", and a title of 31 characters shows its first 30.
  const std::vector<std::string> list = {"GAME 0", c.lines.front(), "GAME 1", "GAME 2"};
  EXPECT_EQ(firstDifference(host.picture(), menuScreen(builtInBlocks(), list, 1)), "");
}

// Broken by hand into lines of at most 30 characters, the width of the screen.
const std::vector<std::string> kStandInNote = {"This cart holds the stand-in",
                                               "engine, which runs no games:", "put the engine image in the",
                                               "working folder as tarvos.bin"};

// The screen has ten lines. Usually five lines of settings, a blank one and the four of the note
// fill it. A title of 31 characters takes two lines, which makes six lines of settings, so that
// case passes false to leave out the blank line and keep the note's last line on the screen.
std::vector<std::string> detailLines(std::vector<std::string> lines, bool blank = true) {
  if (blank) lines.push_back("");
  lines.insert(lines.end(), kStandInNote.begin(), kStandInNote.end());
  return lines;
}

// Flag 2 alone is expected to show as PAL and flag 4 alone as SRAM. The offsets cover a negative
// value and 2147483647, the largest a signed 32-bit number holds, to check the sign and all ten
// digits.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuDetails,
    testing::Values(
        DetailsCase{"NoFlags", withSettings("PLAIN GAME", 1048576, 0, 0, 0),
                    detailLines({"PLAIN GAME", "Size 1048576 bytes", "Mode 21 no  PAL no  SRAM no",
                                 "Scale 0/256", "Offset 0"})},
        DetailsCase{"AllFlagsAndAScale", withSettings("Super Game", 4194304, 7 | 8 | 16 | 0x30000, 100, -12),
                    detailLines({"SUPER GAME", "Size 4194304 bytes", "Mode 21 yes  PAL yes  SRAM yes",
                                 "Scale 256/256", "Offset -12"})},
        DetailsCase{"PalOnlyAndALargeOffset", withSettings("Euro", 32768, 2, 150, 2147483647),
                    detailLines({"EURO", "Size 32768 bytes", "Mode 21 no  PAL yes  SRAM no", "Scale 384/256",
                                 "Offset 2147483647"})},
        DetailsCase{"TitleOfThirtyOneCharacters",
                    withSettings("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 64, 4, 0, 0),
                    detailLines({"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "4", "Size 64 bytes",
                                 "Mode 21 no  PAL no  SRAM yes", "Scale 0/256", "Offset 0"},
                                false)}),
    [](const testing::TestParamInfo<DetailsCase>& param) { return param.param.name; });

// Images the menu must refuse, each with the screen that says why.
struct MalformedCase {
  const char* name;
  std::function<Bytes()> image;
  std::vector<std::string> reason;
};

class MenuMalformedImage : public testing::TestWithParam<MalformedCase> {};

// The emulator itself must accept the file, hence the empty error; the refusal has to come from
// the menu program. Each case lists only its reason, as the heading and the blank line are the
// same for all of them.
TEST_P(MenuMalformedImage, ShowsWhatIsWrongAndIgnoresTheKeys) {
  const MalformedCase& c = GetParam();
  TempDir directory;
  writeFile(directory.file("cart.gba"), c.image());
  HandheldHost host(directory.file("cart.gba"));
  ASSERT_EQ(host.error(), "");
  ASSERT_GT(host.runUntilShown(kFramesToShow), 0) << "the display stays blank";
  std::vector<std::string> lines = {"This cart image is damaged.", ""};
  lines.insert(lines.end(), c.reason.begin(), c.reason.end());
  // `errorScreen` draws with the built-in font, even for the cases whose own font or palette block
  // is damaged.
  EXPECT_EQ(firstDifference(host.picture(), errorScreen(lines)), "");
  for (K key : {K::KeyDown, K::KeyA}) EXPECT_EQ(host.press(key), 0);
}

// Overwrites four bytes, lowest first, as `putWord` writes them. The image is taken by value, so
// the caller's copy stays as it was; `at` + 3 must still lie inside it.
Bytes withWord(Bytes image, std::size_t at, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
  return image;
}

// Where the game count is in an image of the built-in blocks.
std::size_t countOffset() { return composeImage(builtInBlocks(), {}).size() - 4; }

// Meant for a size below the image's own; a larger one would append zeros instead.
Bytes truncated(Bytes image, std::size_t size) {
  image.resize(size);
  return image;
}

// The reasons count games from 0: with the count set to 3 over two records, game 2 is the first
// without a header. The offset 332888 must equal the length of `menuEngine()`, because
// `composeImage` puts the background's size word right behind the program. A menu program of
// another length needs the number changed in both cases that use it.
INSTANTIATE_TEST_SUITE_P(
    Images, MenuMalformedImage,
    testing::Values(
        MalformedCase{"CountTheCartCannotHold",
                      [] {
                        // The largest 32-bit count.
                        return withWord(composeImage(builtInBlocks(), numberedGames(2)), countOffset(),
                                        0xFFFFFFFF);
                      },
                      {"The game count 4294967295", "needs more records than the", "cart holds."}},
        MalformedCase{
            "CountLargerThanTheRecords",
            [] { return withWord(composeImage(builtInBlocks(), numberedGames(2)), countOffset(), 3); },
            {"The header of game 2 of 3 lies", "past the end of the cart."}},
        MalformedCase{"RomSizeBeyondTheCart",
                      [] {
                        // Skips the count word (4 bytes) and goes 32 bytes into the first record's
                        // header, to its ROM size. The data behind it stays as it was, so only the
                        // stated size is wrong.
                        return withWord(composeImage(builtInBlocks(), numberedGames(1)),
                                        countOffset() + 4 + 32, 0x7FFFFFF0);
                      },
                      {"The ROM data of game 0 of 1", "runs past the end of the cart."}},
        // The emulator fills the cartridge up with zeros: a size word cut short reads as its
        // bytes and zeros, and the blocks behind it as zeros. The palette is decoded (and
        // refused) before the picture, which is decoded into its colours.
        MalformedCase{
            "ImageEndsAfterTheEngine",
            [] { return truncated(composeImage(builtInBlocks(), {}), 332888 + 2); },
            {"The background palette cannot", "be decoded: it does not start", "with the LZ77 header."}},
        MalformedCase{
            "BackgroundRunsPastTheEnd",
            [] { return withWord(composeImage(builtInBlocks(), numberedGames(1)), 332888, 0x01FF0000); },
            {"The background picture runs", "past the end of the cart."}},
        MalformedCase{
            "BackgroundIsNoLz77Stream",
            [] {
              AssetBlocks blocks = builtInBlocks();
              // An LZ77 stream starts with the byte 0x10, so zeros fail at the header.
              // `composeImage` writes 100 as the block's size, which keeps the rest of the image
              // in place and leaves the decoding as the only error.
              blocks[0] = Bytes(100, 0);
              return composeImage(blocks, numberedGames(2));
            },
            {"The background picture cannot", "be decoded: it does not start", "with the LZ77 header."}},
        MalformedCase{"FontOfTheWrongLength",
                      [] {
                        AssetBlocks blocks = builtInBlocks();
                        // Byte 0 of the stream is its type and bytes 1 to 3 are the length, lowest
                        // first, so index 2 is the middle byte: 0x40 there means 16384, and 0x20
                        // means 8192.
                        blocks[2][2] = 0x20;  // the stated length 0x004000 becomes 0x002000
                        return composeImage(blocks, numberedGames(2));
                      },
                      {"The font graphics cannot be", "decoded: it holds 8192 bytes,", "not 16384."}},
        MalformedCase{"PaletteStreamCutShort",
                      [] {
                        AssetBlocks blocks = builtInBlocks();
                        // Only the stream is cut: its header still states 512 bytes, while the
                        // size word in the image says 40, so the block itself lies within the
                        // cart.
                        blocks[1].resize(40);
                        return composeImage(blocks, numberedGames(2));
                      },
                      {"The background palette cannot", "be decoded: the stream ends",
                       "short of its stated length of", "512 bytes."}},
        MalformedCase{"FontPaletteOfThirtyBytes",
                      [] {
                        AssetBlocks blocks = builtInBlocks();
                        // 30 bytes are 15 colours of two bytes each, one short of the font's 16.
                        blocks[3].resize(30);
                        return composeImage(blocks, numberedGames(2));
                      },
                      {"The font palette cannot be", "decoded: it holds 30 bytes,", "not 32."}}),
    [](const testing::TestParamInfo<MalformedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvos::test
