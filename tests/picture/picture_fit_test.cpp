// Pictures of another size fitted to the size asked for: cropped about the middle or padded
// whole, keeping their aspect ratio, with transparency over the matte.
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture/picture_fixtures.h"
#include "picture/png_writer.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

using test::Bytes;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kMatte{40, 50, 60};

// A picture of bands: colourAt(x, y) of the file's pixel.
std::vector<Rgb> drawn(std::size_t width, std::size_t height, const std::function<Rgb(std::size_t, std::size_t)>& colourAt) {
  std::vector<Rgb> pixels;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) pixels.push_back(colourAt(x, y));
  }
  return pixels;
}

struct FitCase {
  std::string name;
  std::size_t width;  // of the file
  std::size_t height;
  std::function<Rgb(std::size_t, std::size_t)> file;      // the file's colour at (x, y)
  Fit fit;
  PictureArea area;                                       // where the picture lies in 240 x 160
  std::function<Rgb(std::size_t, std::size_t)> expected;  // the colour at (x, y) of the result
};

void PrintTo(const FitCase& value, std::ostream* out) { *out << value.name; }

class PictureFitting : public testing::TestWithParam<FitCase> {};

// Pixels more than a few steps from a band's edge must have the band's colour exactly (the
// resampler blends only across edges); padding is the matte everywhere.
TEST_P(PictureFitting, KeepsTheMiddleOrTheWholeInItsAspectRatio) {
  const FitCase& fitCase = GetParam();
  test::TempDir dir;
  test::writeFile(dir.file("p.png"),
                  encodeRgbPng(fitCase.width, fitCase.height, drawn(fitCase.width, fitCase.height, fitCase.file)));
  Picture picture;
  const Status status =
      readPicture(dir.file("p.png"), PictureRequest{240, 160, "a background picture", fitCase.fit, kMatte, {}}, picture);
  ASSERT_TRUE(status.ok()) << status.message();
  ASSERT_EQ(picture.pixels.size(), 240u * 160u);
  EXPECT_EQ(picture.fileWidth, fitCase.width);
  EXPECT_EQ(picture.fileHeight, fitCase.height);
  EXPECT_EQ(picture.area.left, fitCase.area.left);
  EXPECT_EQ(picture.area.top, fitCase.area.top);
  EXPECT_EQ(picture.area.width, fitCase.area.width);
  EXPECT_EQ(picture.area.height, fitCase.area.height);
  EXPECT_TRUE(picture.palette.empty() && picture.indices.empty());
  std::size_t checked = 0;
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      const Rgb got = picture.pixels[y * 240 + x];
      if (!fitCase.area.contains(x, y)) {
        ASSERT_EQ(got, kMatte) << "padding at " << x << "," << y;
        continue;
      }
      // Near an edge of a band the colours blend; the bands' own tests skip those pixels.
      bool nearEdge = false;
      const Rgb want = fitCase.expected(x, y);
      for (int d = -4; d <= 4 && !nearEdge; ++d) {
        const std::size_t nx = x + static_cast<std::size_t>(d), ny = y + static_cast<std::size_t>(d);
        if (fitCase.area.contains(nx, y) && fitCase.expected(nx, y) != want) nearEdge = true;
        if (fitCase.area.contains(x, ny) && fitCase.expected(x, ny) != want) nearEdge = true;
      }
      if (nearEdge) continue;
      ASSERT_EQ(got, want) << "at " << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, fitCase.area.width * fitCase.area.height / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, PictureFitting,
    testing::Values(
        // Three times as wide as high (960 x 320): the middle 480 x 320 shows, halved; the red
        // outer quarters are cut off.
        FitCase{"CropWide", 960, 320, [](std::size_t x, std::size_t) { return x < 240 || x >= 720 ? kRed : x < 480 ? kGreen : kBlue; },
                Fit::Crop, {0, 0, 240, 160}, [](std::size_t x, std::size_t) { return x < 120 ? kGreen : kBlue; }},
        // The 1920 x 1080 of a screen: 1620 x 1080 of its middle.
        FitCase{"CropScreen", 1920, 1080, [](std::size_t x, std::size_t y) { return x < 150 || x >= 1770 ? kRed : y < 540 ? kWhite : kBlue; },
                Fit::Crop, {0, 0, 240, 160}, [](std::size_t, std::size_t y) { return y < 80 ? kWhite : kBlue; }},
        // Three times as high as wide (160 x 480): 160 x 107 rows of its middle show.
        FitCase{"CropTall", 160, 480, [](std::size_t, std::size_t y) { return y < 160 || y >= 320 ? kRed : y < 240 ? kGreen : kBlue; },
                Fit::Crop, {0, 0, 240, 160}, [](std::size_t, std::size_t y) { return y < 80 ? kGreen : kBlue; }},
        // A small picture of the screen's shape is scaled up whole.
        FitCase{"Enlarged", 120, 80, [](std::size_t x, std::size_t) { return x < 60 ? kWhite : kGreen; },
                Fit::Crop, {0, 0, 240, 160}, [](std::size_t x, std::size_t) { return x < 120 ? kWhite : kGreen; }},
        // Six times as wide as high: 240 x 40 in the middle, matte above and below.
        FitCase{"PadWide", 480, 80, [](std::size_t x, std::size_t) { return x < 240 ? kWhite : kBlue; },
                Fit::Pad, {0, 60, 240, 40}, [](std::size_t x, std::size_t) { return x < 120 ? kWhite : kBlue; }},
        // Four times as high as wide: 40 x 160 in the middle, matte on the left and right.
        FitCase{"PadTall", 80, 320, [](std::size_t, std::size_t y) { return y < 160 ? kRed : kGreen; },
                Fit::Pad, {100, 0, 40, 160}, [](std::size_t, std::size_t y) { return y < 80 ? kRed : kGreen; }}),
    [](const testing::TestParamInfo<FitCase>& param) { return param.param.name; });

// Transparent pixels are laid over the matte before scaling, so their hidden colours never show
// nor bleed into their neighbours.
TEST(PictureFitting, TransparentPixelsShowTheMatteAfterScaling) {
  test::PngSpec spec{480, 320, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
  for (std::size_t y = 0; y < 320; ++y) {
    for (std::size_t x = 0; x < 480; ++x) {
      // The left half transparent with red hidden under it, the right half opaque white.
      const bool left = x < 240;
      spec.samples.insert(spec.samples.end(), {255, static_cast<std::uint8_t>(left ? 0 : 255),
                                               static_cast<std::uint8_t>(left ? 0 : 255), static_cast<std::uint8_t>(left ? 0 : 255)});
    }
  }
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), test::pngFile(spec));
  Picture picture;
  const Status status =
      readPicture(dir.file("p.png"), PictureRequest{240, 160, "a background picture", Fit::Crop, kMatte, {}}, picture);
  ASSERT_TRUE(status.ok()) << status.message();
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      const Rgb got = picture.pixels[y * 240 + x];
      if (x < 116) {
        ASSERT_EQ(got, kMatte) << x << "," << y;
      }
      if (x >= 124) {
        ASSERT_EQ(got, kWhite) << x << "," << y;
      }
      // Between the two no red: a blend of the matte and white only.
      ASSERT_LE(got.red, got.green + 1) << x << "," << y;
    }
  }
}

// A picture of the size asked for is not resampled: its colours and palette stay exact.
TEST(PictureFitting, APictureOfTheSizeAskedForStaysAsItIs) {
  std::vector<Rgb> palette;
  for (int i = 0; i < 4; ++i) palette.push_back(Rgb{static_cast<std::uint8_t>(i * 60), 7, 9});
  Bytes indices(240 * 160);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7 % 4);
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), encodePalettePng(240, 160, indices, palette));
  for (const Fit fit : {Fit::Crop, Fit::Pad}) {
    Picture picture;
    const Status status = readPicture(dir.file("p.png"), PictureRequest{240, 160, "a picture", fit, kMatte, {}}, picture);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(picture.indices, indices);
    EXPECT_EQ(picture.palette, palette);
    EXPECT_EQ(picture.area.width, 240u);
    EXPECT_EQ(picture.area.height, 160u);
  }
}

// The size is checked from the header: a picture beyond the largest read is refused before any
// of it is decoded, naming its size.
TEST(PictureFitting, APictureBeyondTheLargestReadIsRefusedByItsSize) {
  test::TempDir dir;
  test::writeFile(dir.file("big.jpg"), test::jpegFile(8, 8, Bytes(64, 0), 1));
  Bytes jpeg = test::readFile(dir.file("big.jpg"));
  // The start-of-frame's height and width: 60000 x 60000.
  for (std::size_t at = 2; at + 8 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      jpeg[at + 5] = 0xEA; jpeg[at + 6] = 0x60; jpeg[at + 7] = 0xEA; jpeg[at + 8] = 0x60;
      break;
    }
  }
  test::writeFile(dir.file("big.jpg"), jpeg);
  Picture picture;
  const Status status = readPicture(dir.file("big.jpg"), PictureRequest{240, 160, "a picture", Fit::Crop, kMatte, {}}, picture);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(dir.file("big.jpg") + " is 60000 x 60000 pixels; the largest picture read has 16384 pixels a side"),
            std::string::npos)
      << status.message();
}

}  // namespace
}  // namespace tarvos
