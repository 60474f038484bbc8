// Pictures of another size fitted to the size asked for: cropped about the middle or padded
// whole, keeping their aspect ratio, with transparency over the matte.
#include <gtest/gtest.h>
#include <png.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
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
std::vector<Rgb> drawn(std::size_t width, std::size_t height,
                       const std::function<Rgb(std::size_t, std::size_t)>& colourAt) {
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
  std::function<Rgb(std::size_t, std::size_t)> file;  // the file's colour at (x, y)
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
  test::writeFile(dir.file("p.png"), encodeRgbPng(fitCase.width, fitCase.height,
                                                  drawn(fitCase.width, fitCase.height, fitCase.file)));
  Picture picture;
  const Status status = readPicture(
      dir.file("p.png"), PictureRequest{240, 160, "a background picture", fitCase.fit, kMatte, {}}, picture);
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
        FitCase{"CropWide",
                960,
                320,
                [](std::size_t x, std::size_t) {
                  return x < 240 || x >= 720 ? kRed : x < 480 ? kGreen : kBlue;
                },
                Fit::Crop,
                {0, 0, 240, 160},
                [](std::size_t x, std::size_t) { return x < 120 ? kGreen : kBlue; }},
        // The 1920 x 1080 of a screen: 1620 x 1080 of its middle.
        FitCase{"CropScreen",
                1920,
                1080,
                [](std::size_t x, std::size_t y) {
                  return x < 150 || x >= 1770 ? kRed : y < 540 ? kWhite : kBlue;
                },
                Fit::Crop,
                {0, 0, 240, 160},
                [](std::size_t, std::size_t y) { return y < 80 ? kWhite : kBlue; }},
        // Three times as high as wide (160 x 480): 160 x 107 rows of its middle show.
        FitCase{"CropTall",
                160,
                480,
                [](std::size_t, std::size_t y) {
                  return y < 160 || y >= 320 ? kRed : y < 240 ? kGreen : kBlue;
                },
                Fit::Crop,
                {0, 0, 240, 160},
                [](std::size_t, std::size_t y) { return y < 80 ? kGreen : kBlue; }},
        // A small picture of the screen's shape is scaled up whole.
        FitCase{"Enlarged",
                120,
                80,
                [](std::size_t x, std::size_t) { return x < 60 ? kWhite : kGreen; },
                Fit::Crop,
                {0, 0, 240, 160},
                [](std::size_t x, std::size_t) { return x < 120 ? kWhite : kGreen; }},
        // Six times as wide as high: 240 x 40 in the middle, matte above and below.
        FitCase{"PadWide",
                480,
                80,
                [](std::size_t x, std::size_t) { return x < 240 ? kWhite : kBlue; },
                Fit::Pad,
                {0, 60, 240, 40},
                [](std::size_t x, std::size_t) { return x < 120 ? kWhite : kBlue; }},
        // Four times as high as wide: 40 x 160 in the middle, matte on the left and right.
        FitCase{"PadTall",
                80,
                320,
                [](std::size_t, std::size_t y) { return y < 160 ? kRed : kGreen; },
                Fit::Pad,
                {100, 0, 40, 160},
                [](std::size_t, std::size_t y) { return y < 80 ? kRed : kGreen; }}),
    [](const testing::TestParamInfo<FitCase>& param) { return param.param.name; });

// The fit of a picture held whole, as this program made it before it fitted pictures as their rows
// come: stb_image_resize in sRGB-correct light over the cropped region (or the whole picture,
// padded). The fit made row by row must give the same pictures.
std::vector<Rgb> wholePictureFit(const std::vector<Rgb>& pixels, std::size_t width, std::size_t height,
                                 Fit fit) {
  const auto scaled = [](std::size_t a, std::size_t b, std::size_t c, std::size_t most) {
    return std::clamp<std::size_t>((2 * a * b + c) / (2 * c), 1, most);
  };
  const bool wider = width * 160 > height * 240;
  std::size_t left = 0, top = 0, regionWidth = width, regionHeight = height, outWidth = 240, outHeight = 160;
  if (fit == Fit::Pad) {
    outWidth = wider ? 240 : scaled(width, 160, height, 240);
    outHeight = wider ? scaled(height, 240, width, 160) : 160;
  } else {
    regionWidth = wider ? scaled(height, 240, 160, width) : width;
    regionHeight = wider ? height : scaled(width, 160, 240, height);
    left = (width - regionWidth) / 2;
    top = (height - regionHeight) / 2;
  }
  std::vector<Rgb> inner(outWidth * outHeight);
  stbir_resize_uint8_srgb(reinterpret_cast<const unsigned char*>(pixels.data() + top * width + left),
                          static_cast<int>(regionWidth), static_cast<int>(regionHeight),
                          static_cast<int>(3 * width), reinterpret_cast<unsigned char*>(inner.data()),
                          static_cast<int>(outWidth), static_cast<int>(outHeight),
                          static_cast<int>(3 * outWidth), 3, STBIR_ALPHA_CHANNEL_NONE, 0);
  std::vector<Rgb> frame(240 * 160, kMatte);
  for (std::size_t y = 0; y < outHeight; ++y) {
    std::copy_n(inner.begin() + static_cast<std::ptrdiff_t>(y * outWidth), outWidth,
                frame.begin() +
                    static_cast<std::ptrdiff_t>(((160 - outHeight) / 2 + y) * 240 + (240 - outWidth) / 2));
  }
  return frame;
}

// The largest difference of one channel between two pictures of the same size, and the mean.
struct Difference {
  int largest = 0;
  double mean = 0;
};
Difference differenceOf(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  Difference difference;
  long total = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (const int d : {a[i].red - b[i].red, a[i].green - b[i].green, a[i].blue - b[i].blue}) {
      difference.largest = std::max(difference.largest, std::abs(d));
      total += std::abs(d);
    }
  }
  difference.mean = static_cast<double>(total) / (3.0 * static_cast<double>(a.size()));
  return difference;
}

// Noise over gradients: every step of the filters shows in it.
std::vector<Rgb> noisyPicture(std::size_t width, std::size_t height, unsigned seed) {
  std::mt19937 engine(seed);
  std::vector<Rgb> pixels;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const auto noise = [&](std::size_t base) {
        return static_cast<std::uint8_t>((base + engine() % 96) % 256);
      };
      pixels.push_back(Rgb{noise(x * 160 / width), noise(y * 160 / height), noise((x + y) % 160)});
    }
  }
  return pixels;
}

struct SameFitCase {
  std::string name;
  std::size_t width;
  std::size_t height;
  Fit fit;
};

void PrintTo(const SameFitCase& value, std::ostream* out) { *out << value.name; }

class FitAsTheRowsCome : public testing::TestWithParam<SameFitCase> {};

TEST_P(FitAsTheRowsCome, GivesThePictureTheWholePictureFitGave) {
  const SameFitCase& fitCase = GetParam();
  const std::vector<Rgb> pixels = noisyPicture(fitCase.width, fitCase.height, 7);
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), encodeRgbPng(fitCase.width, fitCase.height, pixels));
  Picture picture;
  const Status status =
      readPicture(dir.file("p.png"), PictureRequest{240, 160, "a picture", fitCase.fit, kMatte, {}}, picture);
  ASSERT_TRUE(status.ok()) << status.message();
  // Rounding in another order may move a channel by one step, never more.
  const Difference difference =
      differenceOf(picture.pixels, wholePictureFit(pixels, fitCase.width, fitCase.height, fitCase.fit));
  EXPECT_LE(difference.largest, 1);
  EXPECT_LT(difference.mean, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitAsTheRowsCome,
                         testing::Values(SameFitCase{"CropWideAndSmaller", 700, 300, Fit::Crop},
                                         SameFitCase{"CropTallAndLarger", 90, 200, Fit::Crop},
                                         SameFitCase{"CropNearlyTheFrame", 243, 161, Fit::Crop},
                                         SameFitCase{"PadTallAndSmaller", 150, 400, Fit::Pad},
                                         SameFitCase{"PadWideAndLarger", 100, 40, Fit::Pad},
                                         SameFitCase{"PadOneRow", 500, 1, Fit::Pad}),
                         [](const testing::TestParamInfo<SameFitCase>& param) { return param.param.name; });

// A large JPEG is decoded smaller by the library itself (here by half to crop it, by a quarter to
// pad it) before it is fitted; the result must still look as the fit of the whole picture:
// squares of colour over a gradient, whose edges show any shift of the region.
TEST(PictureFitting, AJpegDecodedSmallerLooksAsTheWholePictureFitted) {
  const std::size_t width = 1920, height = 1080;
  test::Bytes samples;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const bool square = (x / 160 + y / 160) % 2 == 0;
      samples.push_back(static_cast<std::uint8_t>(square ? 230 : x * 200 / width));
      samples.push_back(static_cast<std::uint8_t>(square ? 40 : y * 200 / height));
      samples.push_back(static_cast<std::uint8_t>(square ? 90 : 120));
    }
  }
  test::TempDir dir;
  test::writeFile(dir.file("photo.jpg"), test::jpegFile(width, height, samples, 3));
  Picture whole;
  ASSERT_TRUE(readPicture(dir.file("photo.jpg"), width, height, "a picture", whole).ok());
  for (const Fit fit : {Fit::Crop, Fit::Pad}) {
    Picture fitted;
    const Status status =
        readPicture(dir.file("photo.jpg"), PictureRequest{240, 160, "a picture", fit, kMatte, {}}, fitted);
    ASSERT_TRUE(status.ok()) << status.message();
    // Only at the squares' edges does a pixel differ by more than a step or two (by 10 here).
    const Difference difference =
        differenceOf(fitted.pixels, wholePictureFit(whole.pixels, width, height, fit));
    EXPECT_LE(difference.largest, 12);
    EXPECT_LT(difference.mean, 0.5);
  }
}

// Transparent pixels are laid over the matte before scaling, so their hidden colours never show
// nor bleed into their neighbours.
TEST(PictureFitting, TransparentPixelsShowTheMatteAfterScaling) {
  test::PngSpec spec{480, 320, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
  for (std::size_t y = 0; y < 320; ++y) {
    for (std::size_t x = 0; x < 480; ++x) {
      // The left half transparent with red hidden under it, the right half opaque white.
      const bool left = x < 240;
      spec.samples.insert(spec.samples.end(), {255, static_cast<std::uint8_t>(left ? 0 : 255),
                                               static_cast<std::uint8_t>(left ? 0 : 255),
                                               static_cast<std::uint8_t>(left ? 0 : 255)});
    }
  }
  test::TempDir dir;
  test::writeFile(dir.file("p.png"), test::pngFile(spec));
  Picture picture;
  const Status status = readPicture(
      dir.file("p.png"), PictureRequest{240, 160, "a background picture", Fit::Crop, kMatte, {}}, picture);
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
    const Status status =
        readPicture(dir.file("p.png"), PictureRequest{240, 160, "a picture", fit, kMatte, {}}, picture);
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
      jpeg[at + 5] = 0xEA;
      jpeg[at + 6] = 0x60;
      jpeg[at + 7] = 0xEA;
      jpeg[at + 8] = 0x60;
      break;
    }
  }
  test::writeFile(dir.file("big.jpg"), jpeg);
  Picture picture;
  const Status status =
      readPicture(dir.file("big.jpg"), PictureRequest{240, 160, "a picture", Fit::Crop, kMatte, {}}, picture);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(
      status.message().find(dir.file("big.jpg") +
                            " is 60000 x 60000 pixels; the largest picture read has 16384 pixels a side"),
      std::string::npos)
      << status.message();
}

// A file of several scans (progressive) is decoded from coefficients held for the whole
// picture, whatever size it is decoded to: one whose coefficients would take more than 48 MiB
// is refused from its header, before they are allocated; one within it, or of a single scan,
// goes on to be decoded (these files, whose size was changed in their header, then end early).
TEST(PictureFitting, AProgressiveJpegIsRefusedWhenItsCoefficientsExceedTheBound) {
  struct Case {
    std::uint16_t side;
    int components;
    bool progressive;
    bool refused;
  };
  const Case cases[] = {
      {4096, 3, true, true},    // 96 MiB
      {2900, 3, true, true},    // 363 x 363 blocks of three components: 48.3 MiB
      {2800, 3, true, false},   // 44.9 MiB
      {4096, 1, true, false},   // grey: 32 MiB
      {4096, 3, false, false},  // a single scan, decoded row by row
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " pixels a side, " + std::to_string(c.components) + " components" +
                 (c.progressive ? ", progressive" : ""));
    const auto components = static_cast<std::size_t>(c.components);
    Bytes jpeg = test::jpegFile(8, 8, Bytes(64 * components, 90), c.components, c.progressive);
    // The start-of-frame's height and width.
    const std::uint8_t frame = c.progressive ? 0xC2 : 0xC0;
    bool patched = false;
    for (std::size_t at = 2; at + 8 < jpeg.size() && !patched; ++at) {
      if (jpeg[at] == 0xFF && jpeg[at + 1] == frame) {
        for (std::size_t k : {at + 5, at + 7}) {
          jpeg[k] = static_cast<std::uint8_t>(c.side >> 8);
          jpeg[k + 1] = static_cast<std::uint8_t>(c.side & 0xFF);
        }
        patched = true;
      }
    }
    ASSERT_TRUE(patched);
    const std::string path = dir.file("photo.jpg");
    test::writeFile(path, jpeg);
    Picture picture;
    const Status status =
        readPicture(path, PictureRequest{240, 160, "a picture", Fit::Crop, kMatte, {}}, picture);
    ASSERT_FALSE(status.ok());
    const std::string side = std::to_string(c.side);
    const bool refused =
        status.message().find(path + " can't be read as a JPEG picture: it is a progressive JPEG of " + side +
                              " x " + side + " pixels, which takes ") != std::string::npos &&
        status.message().find("more than 48 MiB; save it as a baseline JPEG or a PNG, or smaller.") !=
            std::string::npos;
    EXPECT_EQ(refused, c.refused) << status.message();
  }
}

}  // namespace
}  // namespace tarvos
