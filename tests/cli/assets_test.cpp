// tarvos-cli assets: the built-ins exported as files and pictures, pictures made into asset files
// that decode to the same graphics, and refusals that write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "assets/builtin_assets.h"
#include "cli_fixture.h"
#include "cartridge/handheld_graphics.h"
#include "cartridge/image_reader.h"
#include "cartridge/lz77.h"
#include "picture/handheld_colour.h"
#include "picture/picture_file.h"
#include "picture/png_writer.h"

namespace tarvos::test {
namespace {

using testing::HasSubstr;

// A function that returns a value cannot use ASSERT, so a broken stream is recorded as a failure
// and the caller goes on with whatever bytes were decoded.
Bytes decompressed(const Bytes& stream) {
  const Lz77Decoded decoded = decompressLz77(stream);
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  return decoded.bytes;
}

// The built-ins are spans; copying one into Bytes selects the overload above, so files and
// built-ins are decoded the same way.
Bytes decompressed(std::span<const std::uint8_t> stream) {
  return decompressed(Bytes(stream.begin(), stream.end()));
}

// A compressed asset file as the built-ins are: one stream, references 2 or more bytes back,
// zero-padded to a multiple of 4.
void expectAssetStream(const Bytes& file, std::size_t length) {
  const Lz77Decoded decoded = decompressLz77(file);
  // The checks below use streamEnd as an index, so they must not run on a stream that failed to
  // decode.
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.bytes.size(), length);
  EXPECT_EQ(file.size() % 4, 0u);
  // Together with the multiple of 4, this allows only the least padding: a stream ending at byte
  // 10 gives a file of 12 bytes, never 16.
  EXPECT_LT(file.size() - decoded.streamEnd, 4u);
  for (std::size_t i = decoded.streamEnd; i < file.size(); ++i) EXPECT_EQ(file[i], 0) << "pad byte " << i;
  // The handheld's BIOS routine for unpacking into video memory stores two bytes at a time, so a
  // reference one byte back would read a byte not yet stored. A smallest distance of 0 is accepted
  // as well.
  EXPECT_TRUE(decoded.smallestDistance == 0 || decoded.smallestDistance >= 2);
}

// An RGBA PNG, through libpng.
Bytes pngOfRgba(std::size_t width, std::size_t height, std::vector<std::uint8_t> rgba) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The address of the output vector travels through libpng as its io pointer. libpng hands over
  // the file in pieces, in order, so the callback has to append and the vector must stay in place
  // until the writing ends.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // A pixel takes four bytes, so row y starts at y * width * 4: in a picture 480 wide, row 1
  // starts at byte 1920.
  for (std::size_t y = 0; y < height; ++y) png_write_row(png, rgba.data() + y * width * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

class AssetsCommand : public CliTest {
protected:
  // Reads from the directory the tool runs in, where relative output names land.
  Bytes workFile(const std::string& name) { return readFile(work.file(name)); }
};

// Checks the export twice: the raw files must match the built-ins byte for byte, still compressed
// where the built-ins are, and the pictures must match them pixel for pixel after decoding.
TEST_F(AssetsCommand, ExportWritesTheBuiltInsAndTheirPictures) {
  const ToolRun result = run({"assets", "export", "out"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::filesystem::path out = work.path() / "out";
  const std::pair<const char*, std::span<const std::uint8_t>> builtIns[] = {
      {"tarvos.bin", builtin::engineImage()},
      {"background.bin", builtin::backgroundPicture()},
      {"background.pal", builtin::backgroundPalette()},
      {"font.bin", builtin::fontGraphics()},
      {"font.pal", builtin::fontPalette()}};
  for (const auto& [name, bytes] : builtIns) {
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full; the name is
    // enough to find the culprit.
    EXPECT_TRUE(readFile((out / name).string()) == Bytes(bytes.begin(), bytes.end())) << name;
    EXPECT_THAT(result.out, HasSubstr("Wrote " + (out / name).string()));
  }

  // The pictures show the built-in graphics in their palettes' colours.
  const Bytes picture = decompressed(builtin::backgroundPicture());
  // The picture holds one palette index per pixel, so its expected colour is found by looking the
  // index up here and widening the 15-bit entry to a picture colour.
  const auto palette = paletteFromBytes(decompressed(builtin::backgroundPalette()));
  Picture background;
  ASSERT_TRUE(readPicture((out / "background.png").string(), 240, 160, "a background", background).ok());
  // ASSERT stops at the first wrong pixel; with EXPECT a wrong palette could report up to 38400
  // failures.
  for (std::size_t i = 0; i < picture.size(); ++i) {
    ASSERT_EQ(background.pixels[i], pictureColour(palette[picture[i]])) << "pixel " << i;
  }
  Picture font;
  ASSERT_TRUE(readPicture((out / "font.png").string(), 128, 256, "a font sheet", font).ok());
  const auto sheet = fontSheetFromGraphics(decompressed(builtin::fontGraphics()));
  // The font palette is stored uncompressed, unlike the other three graphics blocks, so it is read
  // without decompressing.
  const auto fontPalette =
      paletteFromBytes(Bytes(builtin::fontPalette().begin(), builtin::fontPalette().end()));
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    ASSERT_EQ(font.pixels[i], pictureColour(fontPalette[sheet[i]])) << "pixel " << i;
  }
  // Code 'A' (row 4, column 1 of the sheet) has ink; code 0 at the top left has none.
  const auto inkAt = [&](std::size_t code) {
    for (std::size_t y = 0; y < 16; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        // The sheet has 16 cells of 8 x 16 pixels in a row. For 'A', code 65, 65 / 16 * 16 gives
        // pixel row 64 and 65 % 16 * 8 gives column 8. The division must come first, as it drops
        // the column part of the code.
        if (sheet[(code / 16 * 16 + y) * 128 + code % 16 * 8 + x] != 0) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inkAt('A'));
  EXPECT_FALSE(inkAt(0));
}

// A round trip: export, turn the pictures back into asset files, then build with them. The order
// matters, because each step reads what the one before left in the working directory.
TEST_F(AssetsCommand, ExportedPicturesMakeAssetsThatDecodeToTheBuiltInsAndBuildTheSameGraphics) {
  ASSERT_EQ(run({"assets", "export", "exported"}).exitStatus, 0);

  const ToolRun background = run({"assets", "background", "exported/background.png"});
  ASSERT_EQ(background.exitStatus, 0) << background.err;
  EXPECT_THAT(background.out, HasSubstr("23 colours"));
  EXPECT_THAT(background.out, HasSubstr("background.bin: "));
  const ToolRun font = run({"assets", "font", "exported/font.png"});
  ASSERT_EQ(font.exitStatus, 0) << font.err;

  // The lengths are those of the unpacked data: 240 x 160 pixels at one byte, 256 colours at two
  // bytes, and 128 x 256 font pixels at two to a byte.
  expectAssetStream(workFile("background.bin"), 38400);
  expectAssetStream(workFile("background.pal"), 512);
  expectAssetStream(workFile("font.bin"), 16384);
  // Streams are compared after decoding, because the same graphics may be compressed into
  // different bytes. The font palette below is not compressed, so its file must match exactly.
  EXPECT_EQ(decompressed(workFile("background.bin")), decompressed(builtin::backgroundPicture()));
  EXPECT_EQ(decompressed(workFile("background.pal")), decompressed(builtin::backgroundPalette()));
  EXPECT_EQ(decompressed(workFile("font.bin")), decompressed(builtin::fontGraphics()));
  EXPECT_TRUE(workFile("font.pal") == Bytes(builtin::fontPalette().begin(), builtin::fontPalette().end()));

  // The preview is the exported picture again: its colours were 15-bit already.
  Picture preview, exported;
  ASSERT_TRUE(readPicture(work.file("background.preview.png"), 240, 160, "a", preview).ok());
  ASSERT_TRUE(readPicture(work.file("exported/background.png"), 240, 160, "a", exported).ok());
  EXPECT_TRUE(preview.pixels == exported.pixels);

  // A build here takes the files, and its blocks decode to the built-in graphics.
  const std::string rom = addRom("game.smc", makeLoRomFile(32768, 0, 1, 3, false));
  // No asset is named on the command line; the build picks up the files lying in its working
  // directory.
  ASSERT_EQ(run({"build", rom}).exitStatus, 0);
  ImageContents image;
  const Status read = readCartridgeImage(work.file("Tarvos.GBA"), 332888, image);
  ASSERT_TRUE(read.ok()) << read.message();
  std::array<Bytes, 4> blocks;
  ASSERT_TRUE(readAssetBlocks(work.file("Tarvos.GBA"), image, blocks).ok());
  EXPECT_EQ(image.assetSizes[0], workFile("background.bin").size());
  // The decoded graphics are equal either way, so only the compressed size tells the new file from
  // the built-in. The check depends on the two streams having different lengths.
  EXPECT_NE(image.assetSizes[0], builtin::backgroundPicture().size()) << "the build used the built-in";
  GraphicsAssets built, builtIn;
  // The blocks go in the order picture, background palette, font graphics, font palette, the same
  // order as the built-ins in the next call.
  ASSERT_TRUE(decodeGraphicsAssets({blocks[0], blocks[1], blocks[2], blocks[3]}, built).ok());
  ASSERT_TRUE(decodeGraphicsAssets({builtin::backgroundPicture(), builtin::backgroundPalette(),
                                    builtin::fontGraphics(), builtin::fontPalette()},
                                   builtIn)
                  .ok());
  EXPECT_EQ(built.picture, builtIn.picture);
  EXPECT_EQ(built.backgroundPalette, builtIn.backgroundPalette);
  EXPECT_EQ(built.fontGraphics, builtIn.fontGraphics);
  EXPECT_EQ(built.fontPalette, builtIn.fontPalette);
}

TEST_F(AssetsCommand, PhotoOfManyColoursIsReducedTo256AndShownAsTheHandheldWill) {
  std::vector<Rgb> pixels;
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      // Red runs from 0 to 239 and green from 50 to 209, so both fit a byte without wrapping; the
      // product taken modulo 256 scatters the blue and gives far more than 256 different colours.
      pixels.push_back(Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y + 50),
                           static_cast<std::uint8_t>((x * y) % 256)});
    }
  }
  writeFile(work.file("photo.png"), encodeRgbPng(240, 160, pixels));
  const ToolRun result = run({"assets", "background", "photo.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The count of colours kept (at most 256, and far more than a few) and of those the photo had.
  unsigned kept = 0;
  unsigned had = 0;
  const std::size_t line = result.out.find("Background: ");
  ASSERT_NE(line, std::string::npos) << result.out;
  // Both numbers must be read. A background that was not reduced would lack the second part,
  // leaving sscanf with fewer than 2 and the counts below meaningless.
  ASSERT_EQ(std::sscanf(result.out.c_str() + line, "Background: %u colours, reduced from %u", &kept, &had), 2)
      << result.out;
  EXPECT_GE(kept, 200u);
  EXPECT_LE(kept, 256u);
  EXPECT_GT(had, 256u);

  const Bytes indices = decompressed(workFile("background.bin"));
  const auto palette = paletteFromBytes(decompressed(workFile("background.pal")));
  ASSERT_EQ(indices.size(), 38400u);
  ASSERT_EQ(palette.size(), 256u);
  Picture preview;
  ASSERT_TRUE(readPicture(work.file("background.preview.png"), 240, 160, "a", preview).ok());
  int worst = 0;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Colours use 15 bits, five for each channel, so the top bit of every entry in use must be
    // clear.
    ASSERT_EQ(palette[indices[i]] & 0x8000, 0);
    ASSERT_EQ(preview.pixels[i], pictureColour(palette[indices[i]]));
    const Rgb shown = preview.pixels[i];
    // Keeps the largest difference found in a single channel of any pixel. The bytes are promoted
    // to int before subtracting, so a darker result gives a negative number that abs can handle.
    worst = std::max({worst, std::abs(shown.red - pixels[i].red), std::abs(shown.green - pixels[i].green),
                      std::abs(shown.blue - pixels[i].blue)});
  }
  EXPECT_LT(worst, 80) << "a pixel far from its colour";
  // Colour 0 is the colour used most in the left column.
  std::vector<std::size_t> leftColumn(256, 0);
  // Counts the palette indices of the leftmost pixel of each row; row y starts at y * 240.
  for (std::size_t y = 0; y < 160; ++y) ++leftColumn[indices[y * 240]];
  // max_element returns the first of equal maxima, so a tie between colour 0 and another still
  // passes.
  EXPECT_EQ(std::max_element(leftColumn.begin(), leftColumn.end()) - leftColumn.begin(), 0);
}

TEST_F(AssetsCommand, SheetOfColoursGetsTheGroundAsColourZero) {
  // An RGB sheet with no palette: white ground, black and red ink on 'A'.
  std::vector<Rgb> pixels(128 * 256, Rgb{255, 255, 255});
  // The top left pixel of the cell for 'A', code 65: row 4 of cells 16 high gives 64, and column 1
  // of cells 8 wide gives 8.
  const std::size_t top = 4 * 16, left = 1 * 8;
  pixels[(top + 2) * 128 + left + 3] = Rgb{0, 0, 0};
  pixels[(top + 3) * 128 + left + 3] = Rgb{255, 0, 0};
  writeFile(work.file("sheet.png"), encodeRgbPng(128, 256, pixels));
  const ToolRun result = run({"assets", "font", "sheet.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Font: 3 colours"));
  const auto palette = paletteFromBytes(workFile("font.pal"));
  ASSERT_EQ(palette.size(), 16u);
  // Red sits in the lowest five bits of a colour, so white is 0x7FFF, black 0 and pure red 0x001F.
  EXPECT_EQ(palette[0], 0x7FFF);
  EXPECT_EQ(palette[1], 0x0000);
  EXPECT_EQ(palette[2], 0x001F);
  const auto sheet = fontSheetFromGraphics(decompressed(workFile("font.bin")));
  EXPECT_EQ(sheet[(top + 2) * 128 + left + 3], 1);
  EXPECT_EQ(sheet[(top + 3) * 128 + left + 3], 2);
  // All pixels but the two of ink must be index 0, or the ground would be drawn as ink.
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), 0), 128 * 256 - 2);
}

TEST_F(AssetsCommand, ForceReplacesExistingFilesAndSaysWhich) {
  writeFile(work.file("font.pal"), Bytes{1, 2, 3});
  // Exporting into a folder of its own leaves the three-byte font.pal in place. As font.bin does
  // not exist yet, one run has to report both a replaced file and a new one.
  ASSERT_EQ(run({"assets", "export", "x"}).exitStatus, 0);
  const ToolRun result = run({"assets", "font", "--force", "x/font.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Replaced " + work.file("font.pal")));
  EXPECT_THAT(result.out, HasSubstr("Wrote " + work.file("font.bin")));
  // Sixteen colours of two bytes; nothing of the old content is left.
  EXPECT_EQ(workFile("font.pal").size(), 32u);
}

// Saves a copy of a picture the program wrote where the developer can look at it, when the
// build asks for it (TARVOS_PREVIEW_DIR).
void keepPreview(const std::string& from, const std::string& name) {
  const char* directory = std::getenv("TARVOS_PREVIEW_DIR");
  // An unset or empty variable means no copies are wanted, so ordinary runs write nothing outside
  // their own directories.
  if (directory == nullptr || *directory == '\0') return;
  std::filesystem::create_directories(directory);
  // Without overwrite_existing, copy_file would throw on the second run, when the picture from the
  // first is still there.
  std::filesystem::copy_file(from, std::filesystem::path(directory) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

// A picture of the screen's shape twice over (480 x 320) behind a 1920 x 1080 frame of red.
std::vector<Rgb> screenPhoto() {
  std::vector<Rgb> pixels;
  for (std::size_t y = 0; y < 1080; ++y) {
    for (std::size_t x = 0; x < 1920; ++x) {
      // Red bands left and right of the middle 1620 x 1080 that a crop keeps; inside, a sky
      // over a field, and a sun.
      const bool outside = x < 150 || x >= 1770;
      // The coordinates are unsigned, so they are made signed before the centre is subtracted;
      // otherwise a pixel left of or above the sun would wrap to a huge distance.
      const long dx = static_cast<long>(x) - 960, dy = static_cast<long>(y) - 400;
      // The order of the choices decides what covers what: the bands win over everything and the
      // sun over the sky. Both gradients stay within a byte, as the sky's red ends at 119 and the
      // field's green at 179.
      pixels.push_back(outside                         ? Rgb{255, 0, 0}
                       : dx * dx + dy * dy < 120 * 120 ? Rgb{255, 220, 40}
                       : y < 600                       ? Rgb{static_cast<std::uint8_t>(60 + y / 10), 140, 230}
                                 : Rgb{40, static_cast<std::uint8_t>(120 + (y - 600) / 8), 50});
    }
  }
  return pixels;
}

TEST_F(AssetsCommand, FitCropsAPictureOfAnotherSizeToTheScreen) {
  writeFile(work.file("screen.png"), encodeRgbPng(1920, 1080, screenPhoto()));
  const ToolRun result = run({"assets", "background", "--fit", "screen.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Fitted: 1920 x 1080 pixels cropped and scaled to 240 x 160\n"));
  keepPreview(work.file("background.preview.png"), "fit-crop.png");
  const Bytes indices = decompressed(workFile("background.bin"));
  const auto palette = paletteFromBytes(decompressed(workFile("background.pal")));
  ASSERT_EQ(indices.size(), 240u * 160u);
  // The red bands are cut off; the sun sits in the middle, the field at the bottom.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const Rgb colour = pictureColour(palette[indices[i]]);
    // The sun is just as red but has much green, so only a remnant of the bands meets all three
    // conditions.
    ASSERT_FALSE(colour.red > 200 && colour.green < 60 && colour.blue < 60) << "red at pixel " << i;
  }
  // The sun's centre at 960, 400 lands at (960 - 150) / 6.75 = 120 across and 400 / 6.75, about
  // 59, down. The loose limits leave room for rounding to 15 bits and for the reduced palette.
  const Rgb sun = pictureColour(palette[indices[59 * 240 + 120]]);
  EXPECT_GT(sun.red, 230);
  EXPECT_GT(sun.green, 200);
  EXPECT_LT(sun.blue, 80);
  // Row 150 comes from about source row 1012, well below the horizon at 600, where green is about
  // 171 and blue 50.
  const Rgb field = pictureColour(palette[indices[150 * 240 + 10]]);
  EXPECT_LT(field.red, 70);
  EXPECT_GT(field.green, field.blue + 60);
}

// Padding is colour 0 in the matte colour; transparent pixels show the matte, not what the file
// holds under them.
TEST_F(AssetsCommand, FitPadsWithColourZeroAndTransparencyShowsTheMatte) {
  // 480 x 160, three times as wide as the screen is high: scaled to 240 x 80 between bands of
  // padding 40 rows high. Its left half is transparent over a hidden red, its right half blue.
  std::vector<std::uint8_t> rgba;
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 480; ++x) {
      if (x < 240) {
        // The hidden red is there to be noticed: if transparency were ignored, the left half would
        // come out red and not in the matte colour.
        rgba.insert(rgba.end(), {255, 0, 0, 0});
      } else {
        rgba.insert(rgba.end(), {0, 0, 255, 255});
      }
    }
  }
  writeFile(work.file("wide.png"), pngOfRgba(480, 160, rgba));
  // The matte is written in mixed case, so both cases of hexadecimal digits have to be accepted.
  const ToolRun result = run({"assets", "background", "--fit=pad", "--matte", "FFcc00", "wide.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Fitted: 480 x 160 pixels scaled whole into 240 x 160\n"));
  EXPECT_THAT(result.out, HasSubstr("and the padding in colour 0"));
  keepPreview(work.file("background.preview.png"), "fit-pad-matte.png");
  const Bytes indices = decompressed(workFile("background.bin"));
  const auto palette = paletteFromBytes(decompressed(workFile("background.pal")));
  // The palette holds 15-bit colours, so the matte is converted the same way before it is
  // compared.
  const std::uint16_t matte = handheldColour(Rgb{0xFF, 0xCC, 0x00});
  EXPECT_EQ(palette[0], matte);
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      const std::uint8_t index = indices[y * 240 + x];
      // The scaled picture is 80 rows high and centred, so it fills rows 40 to 119 and the rest is
      // padding.
      if (y < 40 || y >= 120) {
        ASSERT_EQ(index, 0) << "padding at " << x << "," << y;
      } else if (x < 115) {
        // The matte colour needs two palette entries: index 0 for the padding and another for
        // picture pixels that show it. Comparing colours alone would not notice if the two were
        // merged.
        ASSERT_NE(index, 0) << "the picture is no padding, even where it shows the matte";
        ASSERT_EQ(palette[index], matte) << "transparent at " << x << "," << y;
      } else if (x >= 125) {
        // The halves meet at column 120. Columns 115 to 124 go unchecked, as scaling may blend the
        // two colours there.
        ASSERT_EQ(palette[index], handheldColour(Rgb{0, 0, 255})) << x << "," << y;
      }
    }
  }
}

TEST_F(AssetsCommand, TransparentFontPixelsShowTheMatte) {
  // An RGBA sheet: transparent ground (over hidden green), one opaque black ink pixel on 'A'.
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < 128 * 256; ++i) rgba.insert(rgba.end(), {0, 255, 0, 0});
  // The index counts pixels: row 66 and column 11 give 66 * 128 + 11 = 8459. Each pixel has four
  // bytes, so its green is at 4 * ink + 1 and its alpha at 4 * ink + 3.
  const std::size_t ink = (4 * 16 + 2) * 128 + 8 + 3;
  rgba[4 * ink + 1] = 0;
  rgba[4 * ink + 3] = 255;
  writeFile(work.file("sheet.png"), pngOfRgba(128, 256, rgba));
  const ToolRun result = run({"assets", "font", "--matte", "ffffff", "sheet.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Font: 2 colours"));
  const auto palette = paletteFromBytes(workFile("font.pal"));
  // White shows that the matte was used; the hidden green would have given 0x03E0.
  EXPECT_EQ(palette[0], 0x7FFF);
  EXPECT_EQ(palette[1], 0x0000);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Refusal {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // a part of what is said on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// It makes a failure show the case's name and not a dump of the struct's bytes.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class AssetsRefusal : public CliTest, public testing::WithParamInterface<Refusal> {
protected:
  // Every case starts from this same set of files, so the pictures can serve several refusals:
  // busy.png has the wrong size for a background and too many colours for a font.
  void SetUp() override {
    writeFile(work.file("small.png"), encodeRgbPng(200, 100, std::vector<Rgb>(200 * 100)));
    // 17 colours on a font sheet: a grey ramp in the top row.
    std::vector<Rgb> sheet(128 * 256);
    // The steps of 15 go up to 16 * 15 = 240 and stay distinct even at five bits a channel. The
    // first step is black like the rest of the sheet, so there are exactly 17 colours, one above
    // the limit.
    for (std::uint8_t i = 0; i < 17; ++i) sheet[i] = Rgb{static_cast<std::uint8_t>(i * 15), 0, 0};
    writeFile(work.file("busy.png"), encodeRgbPng(128, 256, sheet));
    writeTextFile(work.file("notes.png"), "not a picture\n");
    std::filesystem::create_directory(work.path() / "folder.png");
    // Both plain pictures have a valid size and a single colour, so as input for their own kind
    // they can only be refused because of an existing output.
    writeFile(work.file("fine.png"), encodePalettePng(240, 160, Bytes(240 * 160, 0), std::vector<Rgb>(1)));
    writeFile(work.file("sheet.png"), encodePalettePng(128, 256, Bytes(128 * 256, 0), std::vector<Rgb>(1)));
    // Outputs that are there already: one of the background's, one of the font's.
    writeFile(work.file("background.pal"), Bytes{9, 9, 9, 9});
    writeFile(work.file("font.bin"), Bytes{9, 9, 9, 9});
    std::filesystem::create_directory(work.path() / "out");
    writeFile(work.file("out/font.png"), Bytes{1});
  }
};

TEST_P(AssetsRefusal, FailsNamingTheReasonAndWritesNothing) {
  // Taken after SetUp and before the run, so it holds the prepared files and a later difference
  // can only come from the command.
  const auto before = snapshotDirectory(work.path());
  const ToolRun result = run(GetParam().args);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_THAT(result.err, HasSubstr("Nothing was written."));
  // Standard output must stay empty too, so no file is announced as written before the refusal.
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(snapshotDirectory(work.path()) == before) << "files changed";
}

// Each message is only a part of the full text, so two cases may run the same command and check
// different halves of it, as the two for small.png do.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsRefusal,
    testing::Values(
        Refusal{"BackgroundOfWrongSize",
                {"assets", "background", "small.png"},
                "small.png is 200 x 100 pixels; a background picture must be 240 x 160"},
        Refusal{"FontSheetAsBackground", {"assets", "background", "busy.png"}, "is 128 x 256 pixels"},
        Refusal{"FontOfWrongSize", {"assets", "font", "fine.png"}, "a font sheet must be 128 x 256"},
        Refusal{"FontOfTooManyColours",
                {"assets", "font", "busy.png"},
                "busy.png has 17 colours; a font sheet may have at most 16"},
        Refusal{"NotAPicture",
                {"assets", "background", "notes.png"},
                "notes.png is not a PNG or JPEG picture; pictures are read from PNG and JPEG files only"},
        Refusal{"BackgroundOfWrongSizeSaysHowToFitIt",
                {"assets", "background", "small.png"},
                "must be 240 x 160. --fit crops it to that size, --fit=pad pads it."},
        Refusal{"Folder", {"assets", "font", "folder.png"}, "folder.png: it is a directory"},
        Refusal{"Missing", {"assets", "background", "absent.png"}, "absent.png"},
        Refusal{"ExistingBackgroundOutput",
                {"assets", "background", "fine.png"},
                "background.pal exists already; use --force to replace it"},
        Refusal{"ExistingFontOutput", {"assets", "font", "sheet.png"}, "font.bin exists already"},
        Refusal{"ExportOverExistingFile",
                {"assets", "export", "out"},
                "font.png exists already; use --force to replace it"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvos::test
