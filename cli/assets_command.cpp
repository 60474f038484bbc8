// tarvos-cli assets: the built-in graphics as files and pictures, and new background and font
// assets made from pictures, in the formats the image carries.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_support.h"
#include "folder_output.h"
#include "files/path.h"
#include "cartridge/assets.h"
#include "cartridge/handheld_graphics.h"
#include "cartridge/lz77.h"
#include "picture/colour_reduction.h"
#include "picture/handheld_colour.h"
#include "picture/picture_file.h"
#include "picture/png_writer.h"

namespace tarvos::cli {
namespace {

// File names, picture sizes and colour limits are typed out here, so a change to the asset table
// or to the constants used below has to be repeated in this text.
constexpr std::string_view kHelp =
    "Usage: tarvos-cli assets export [--force] [DIR]\n"
    "       tarvos-cli assets background [--force] [--fit[=crop|pad]] [--matte RRGGBB] PICTURE\n"
    "       tarvos-cli assets font [--force] [--matte RRGGBB] SHEET\n"
    "\n"
    "Asset files in the working directory replace the built-in assets in every build made\n"
    "there. These commands make them from pictures.\n"
    "\n"
    "export      writes the five built-in assets into DIR (default: the current directory)\n"
    "            under their own names (tarvos.bin, background.bin, background.pal, font.bin,\n"
    "            font.pal), and two pictures to start from: background.png (240 x 160 pixels\n"
    "            in the background palette's colours) and font.png (the font sheet: 16 x 16\n"
    "            characters of 8 x 16 pixels, code 0 at the top left, codes increasing along\n"
    "            each row, in the font palette's colours).\n"
    "background  reads a PNG or JPEG picture of 240 x 160 pixels (of any size with --fit)\n"
    "            and writes background.bin and background.pal into the current directory,\n"
    "            and background.preview.png: the picture in the colours the handheld shows.\n"
    "font        reads a font sheet laid out as font.png (a PNG or JPEG picture of 128 x 256\n"
    "            pixels, at most 16 colours) and writes font.bin and font.pal into the current\n"
    "            directory.\n"
    "\n"
    "Colours become 15-bit colours (5 bits a channel). A PNG picture drawn in a palette, as\n"
    "the exported ones are, keeps its palette and its order. Any other picture gets its\n"
    "colours in this order: first the colour used most in its left column, then the others\n"
    "as they first appear, reading rows from the top; a background of more than 256 colours\n"
    "is reduced to 256 by median cut. The handheld's pictures have no transparency: a\n"
    "transparent or partly transparent pixel shows as laid over the matte colour (black\n"
    "unless --matte says otherwise). Unused palette entries are black. Compressed files are\n"
    "zero-padded to a multiple of 4 bytes, as the built-ins are. Pictures in other formats\n"
    "(BMP, GIF, ...) are refused: save them as PNG first.\n"
    "An asset file or tarvos.bin that --force replaces is kept under the first free backup\n"
    "name (tarvos.bin.bak, tarvos.bin.1.bak, ...), and the output says where. The files are\n"
    "written under the folder's lock (tarvos.lock).\n"
    "\n"
    "Options:\n"
    "  --force          replace files that exist already, and say which\n"
    "  --fit, --fit=crop\n"
    "                   (background) scale a picture of another size to 240 x 160, keeping\n"
    "                   its aspect ratio: it fills the screen and its middle is kept, what\n"
    "                   sticks out on two sides is cut off\n"
    "  --fit=pad        (background) scale the whole picture into 240 x 160, keeping its\n"
    "                   aspect ratio, and fill the rest with palette colour 0, the matte colour\n"
    "  --matte RRGGBB   the colour under transparent pixels, in hexadecimal (default 000000)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed (nothing is written), 2 usage error.\n";

// The fourth field makes "fit" inline-only: in "--fit photo.png" the picture stays an operand,
// while "--fit=pad" carries a value. "matte" takes the next argument or an inline value.
constexpr OptionSpec kOptions[] = {{"force", false}, {"fit", false, 0, true}, {"matte", true}};

// The picture options given: how to fit a picture of another size and the matte colour.
struct PictureOptions {
  Fit fit = Fit::Exact;
  Rgb matte;
};

// Exactly six digits in either case, without a leading "#"; anything else gives none, which
// pictureOptions turns into a usage message.
std::optional<Rgb> parseColour(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  std::uint8_t channels[3] = {};
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    // Two digits go to each channel, the high one first. For "FF8000" the digits 8 and 0 at i = 2
    // and 3 both fall on channel 1, which becomes 8 and then 8 * 16 + 0 = 128.
    channels[i / 2] = static_cast<std::uint8_t>(channels[i / 2] << 4 | digit);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

// The options' values, or a usage message in `error`.
PictureOptions pictureOptions(const ParsedArguments& arguments, std::string& error) {
  PictureOptions options;
  // The bare flag is looked at first and a written value overrides it, so "--fit=pad --fit" pads
  // in whichever order the two are given.
  if (arguments.has("fit")) options.fit = Fit::Crop;
  if (const std::optional<std::string> fit = arguments.value("fit")) {
    if (*fit == "crop") {
      options.fit = Fit::Crop;
    } else if (*fit == "pad") {
      options.fit = Fit::Pad;
    } else {
      // Checking goes on after this message; a bad matte colour then replaces it, so the user sees
      // one message at a time. The caller must test error before using the options.
      error = "--fit is crop or pad, not '" + *fit + "'";
    }
  }
  if (const std::optional<std::string> matte = arguments.value("matte")) {
    const std::optional<Rgb> colour = parseColour(*matte);
    if (!colour) {
      error = "--matte needs a colour of six hexadecimal digits (RRGGBB), not '" + *matte + "'";
    } else {
      options.matte = *colour;
    }
  }
  return options;
}

int usage(const CommandContext& context, std::string_view message) {
  return usageError(context, "assets", message);
}

std::vector<std::uint8_t> toBytes(std::span<const std::uint8_t> span) {
  return std::vector<std::uint8_t>(span.begin(), span.end());
}

// Order and length are kept, so pixel indices made for the 15-bit palette fit the returned one as
// well.
std::vector<Rgb> pictureColours(std::span<const std::uint16_t> palette) {
  std::vector<Rgb> colours;
  for (std::uint16_t colour : palette) colours.push_back(pictureColour(colour));
  return colours;
}

// Different picture colours can become equal here, as each channel keeps 5 bits. That is why
// colours are counted and indexed after this step and not before.
std::vector<std::uint16_t> handheldColours(std::span<const Rgb> colours) {
  std::vector<std::uint16_t> result;
  for (const Rgb& colour : colours) result.push_back(handheldColour(colour));
  return result;
}

std::size_t distinctColours(std::span<const std::uint16_t> colours) {
  return std::set<std::uint16_t>(colours.begin(), colours.end()).size();
}

// Writes the files into directory all or none (the folder made when it is missing) and says
// what was written; the report follows. Asset files may replace the working directory's own,
// which is what these commands are for; the picture read (input, when given) never.
int writeAndReport(const CommandContext& context, const std::string& directory, std::vector<FolderFile> files,
                   bool force, const std::string& input = {}, const std::string& report = {}) {
  // An empty path names no input.
  const ReadInput picture{input, "the picture " + input + " being read"};
  std::vector<WrittenFile> written;
  // Nothing is printed until the whole write has succeeded, so a refusal is not preceded by lines
  // that claim files were written.
  if (Status status = writeFolderFiles(context.workingDirectory, directory, files, force, picture, written);
      !status) {
    return refused(context, status, NothingWritten::InTheLastLine);
  }
  for (const WrittenFile& file : written) {
    context.out << (file.replaced ? "Replaced " : "Wrote ") << file.path << " (" << file.size << " bytes)\n";
  }
  context.out << keptFilesText(written) << report;
  return kExitSuccess;
}

int exportAssets(const ParsedArguments& arguments, const CommandContext& context) {
  // The action word is operand 0, so two operands mean "export" and one folder.
  if (arguments.operands.size() > 2) return usage(context, "export takes one folder");
  std::string directory = absolutePath(context, arguments.operands.size() == 2 ? arguments.operands[1] : ".");
  // "dir/." normalises to "dir/"; the file names are joined with a separator of their own.
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == kPathSeparator)) {
    // The length test in the loop keeps the root "/" from becoming an empty path.
    directory.pop_back();
  }

  std::vector<FolderFile> files;
  // Entry 0 of the asset table is the engine image, which is no graphic, so entry i goes to block
  // i - 1. The four places fit a table of five entries; a longer table needs a larger array.
  std::array<std::span<const std::uint8_t>, 4> blocks;
  for (std::size_t i = 0; i < assetTable().size(); ++i) {
    files.push_back({assetTable()[i].fileName, toBytes(assetTable()[i].builtIn)});
    if (i > 0) blocks[i - 1] = assetTable()[i].builtIn;
  }
  GraphicsAssets graphics;
  // Decoding comes before any writing, so a failure here leaves the folder untouched.
  if (Status status = decodeGraphicsAssets(blocks, graphics); !status) {
    return failure(context, "The built-in assets: " + status.message());
  }
  // Both pictures are drawn from the decoded built-in assets, not from asset files in the working
  // directory. They are written in a palette, so that reading them back can keep the palette
  // order.
  files.push_back({"background.png", encodePalettePng(kScreenWidth, kScreenHeight, graphics.picture,
                                                      pictureColours(graphics.backgroundPalette))});
  files.push_back({"font.png", encodePalettePng(kFontSheetWidth, kFontSheetHeight,
                                                fontSheetFromGraphics(graphics.fontGraphics),
                                                pictureColours(graphics.fontPalette))});
  return writeAndReport(context, directory, files, arguments.has("force"));
}

// The picture's palette indices and 15-bit palette (padded with black to `colours` entries).
struct Indexed {
  // One index per pixel, row by row from the top, each pointing into palette.
  std::vector<std::uint8_t> indices;
  std::vector<std::uint16_t> palette;
  std::string description;  // how the colours came about, for the report
};

// Whether the picture is drawn in a palette whose used indices all fit in `colours` entries.
bool keepsFilePalette(const Picture& picture, std::size_t colours) {
  // The test for an empty list must come first: max_element would otherwise return the end, which
  // may not be read. The largest used index decides, not the palette's length: with 16 colours,
  // index 15 fits and 16 does not, while unused entries beyond 16 do no harm.
  return !picture.indices.empty() &&
         *std::max_element(picture.indices.begin(), picture.indices.end()) < colours;
}

// A picture drawn in a palette whose indices all fit keeps them; any other is indexed by colour.
// Padding around a fitted picture is colour 0, whatever the picture's own colours are.
Indexed indexPicture(const Picture& picture, std::size_t colours, Rgb matte) {
  // Three ways lead to the result: the file's own palette, colours indexed inside a padded area,
  // or colours indexed over the whole picture. The file's palette is tried first, since its order
  // may be deliberate and indexing by colour would lose it. Each way sets indices, palette and
  // description.
  Indexed result;
  const PictureArea& area = picture.area;
  // The area is the part covered by the picture itself; if it is smaller than the whole in either
  // direction, the rest is padding.
  const bool padded = area.width != picture.width || area.height != picture.height;
  if (keepsFilePalette(picture, colours)) {
    result.indices = picture.indices;
    // A longer palette is cut to the limit, which keepsFilePalette has shown to drop unused
    // entries only; a shorter one is taken whole and filled up at the end.
    const std::size_t entries = std::min(colours, picture.palette.size());
    result.palette = handheldColours(std::span(picture.palette).first(entries));
    std::vector<std::uint16_t> used;
    // Collects the colour of each pixel, so the report counts the colours in use: unused entries
    // do not count, and two entries that are equal in 15 bits count once.
    for (std::uint8_t index : result.indices) used.push_back(result.palette[index]);
    result.description =
        std::to_string(distinctColours(used)) + " colours, palette order kept from the picture";
  } else if (padded) {
    std::vector<std::uint16_t> inside;
    inside.reserve(area.width * area.height);
    for (std::size_t y = 0; y < area.height; ++y) {
      for (std::size_t x = 0; x < area.width; ++x) {
        // Only pixels inside the area are collected, so the padding neither takes a palette entry
        // nor affects the reduction. With width 240, left 40 and top 0, the pixel x = 0, y = 1 is
        // read from 1 * 240 + 40 = 280.
        inside.push_back(handheldColour(picture.pixels[(area.top + y) * picture.width + area.left + x]));
      }
    }
    // One entry is held back for the padding: of 256 colours, 255 are left for the picture.
    IndexedPicture indexed = indexColours(inside, area.width, colours - 1);
    // The whole picture starts as padding, index 0; the loops below then overwrite the area.
    result.indices.assign(picture.pixels.size(), 0);
    for (std::size_t y = 0; y < area.height; ++y) {
      for (std::size_t x = 0; x < area.width; ++x) {
        // Shifted by one to make room for colour 0. With 255 picture colours the highest index,
        // 254, becomes 255 and still fits a byte.
        result.indices[(area.top + y) * picture.width + area.left + x] =
            static_cast<std::uint8_t>(indexed.indices[y * area.width + x] + 1);
      }
    }
    // The matte colour goes in front, which moves picture colour n to entry n + 1, matching the
    // shifted indices. It stays a separate entry even when the picture uses the same colour.
    result.palette = {handheldColour(matte)};
    result.palette.insert(result.palette.end(), indexed.palette.begin(), indexed.palette.end());
    result.description = std::to_string(indexed.palette.size()) + " colours";
    if (indexed.sourceColours > indexed.palette.size()) {
      result.description += ", reduced from " + std::to_string(indexed.sourceColours);
    }
    result.description += ", and the padding in colour 0";
  } else {
    // Reduced to 15 bits before indexing, so shades that look the same on the handheld share one
    // entry and do not use up the limit.
    const std::vector<std::uint16_t> pixels = handheldColours(picture.pixels);
    IndexedPicture indexed = indexColours(pixels, picture.width, colours);
    result.indices = std::move(indexed.indices);
    result.palette = std::move(indexed.palette);
    result.description = std::to_string(result.palette.size()) + " colours";
    // Compares with result.palette because indexed.palette has been moved from; sourceColours is a
    // plain count and still holds.
    if (indexed.sourceColours > result.palette.size()) {
      result.description += ", reduced from " + std::to_string(indexed.sourceColours);
    }
  }
  // Both kinds of palette leave here at their full fixed length, whichever way was taken; the
  // value 0 is black.
  result.palette.resize(colours, 0);
  return result;
}

// Gives both sizes because padding to a multiple of 4 can add up to three bytes: a stream of 1001
// bytes makes a file of 1004.
std::string streamReport(const std::string& name, std::size_t stream, std::size_t padded) {
  return name + ": " + std::to_string(padded) + " bytes (compressed stream " + std::to_string(stream) + ")\n";
}

// How a picture of another size was fitted, for the report.
std::string fitReport(const Picture& picture, Fit fit) {
  // A picture that already had the wanted size gives no line, even when --fit was given.
  if (picture.fileWidth == picture.width && picture.fileHeight == picture.height) return {};
  return "Fitted: " + std::to_string(picture.fileWidth) + " x " + std::to_string(picture.fileHeight) +
         " pixels " + (fit == Fit::Pad ? "scaled whole into " : "cropped and scaled to ") +
         std::to_string(picture.width) + " x " + std::to_string(picture.height) + "\n";
}

// Reads and fits the picture, reduces it to indices and a palette, compresses each, and hands the
// files over together. All of the work is done in memory first, so a refused picture changes
// nothing on disk.
int makeBackground(const ParsedArguments& arguments, const PictureOptions& options,
                   const CommandContext& context) {
  if (arguments.operands.size() != 2) return usage(context, "background takes one picture");
  Picture picture;
  const std::string path = absolutePath(context, arguments.operands[1]);
  const PictureRequest request{kScreenWidth,           kScreenHeight,
                               "a background picture", options.fit,
                               options.matte,          "--fit crops it to that size, --fit=pad pads it."};
  if (Status status = readPicture(path, request, picture); !status) {
    return refused(context, status, NothingWritten::InTheLastLine);
  }
  const Indexed indexed = indexPicture(picture, kBackgroundColours, options.matte);
  // Indices and palette are compressed as separate streams, one for each file. The unpadded
  // streams are kept because the report names their sizes.
  const std::vector<std::uint8_t> pictureStream = compressLz77(indexed.indices);
  const std::vector<std::uint8_t> paletteStream = compressLz77(paletteBytes(indexed.palette));
  // The order matters: the report below takes the padded sizes from files[0] and files[1]. The
  // preview is drawn from the reduced indices and palette, so it shows what the asset holds and
  // not the source picture.
  const std::vector<FolderFile> files = {
      {"background.bin", padToWord(pictureStream)},
      {"background.pal", padToWord(paletteStream)},
      {"background.preview.png",
       encodePalettePng(kScreenWidth, kScreenHeight, indexed.indices, pictureColours(indexed.palette))},
  };
  const std::string report = fitReport(picture, options.fit) + "Background: " + indexed.description + "\n" +
                             streamReport("background.bin", pictureStream.size(), files[0].bytes.size()) +
                             streamReport("background.pal", paletteStream.size(), files[1].bytes.size());
  // The input's path goes along so that the picture cannot be overwritten by its own result, for
  // example when it is named background.preview.png and lies in the working directory.
  return writeAndReport(context, context.workingDirectory, files, arguments.has("force"), path, report);
}

// Works like makeBackground, with two differences: too many colours are refused instead of
// reduced, and the palette file is not compressed.
int makeFont(const ParsedArguments& arguments, const PictureOptions& options, const CommandContext& context) {
  if (arguments.operands.size() != 2) return usage(context, "font takes one font sheet");
  Picture picture;
  const std::string path = absolutePath(context, arguments.operands[1]);
  // The size must match exactly, since each character is found by its place in the grid. The last
  // text is empty because there is no --fit to suggest for a sheet.
  const PictureRequest request{kFontSheetWidth, kFontSheetHeight, "a font sheet",
                               Fit::Exact,      options.matte,    {}};
  if (Status status = readPicture(path, request, picture); !status) {
    return refused(context, status, NothingWritten::InTheLastLine);
  }
  // A sheet that keeps its own palette has at most 16 used entries already. Otherwise the colours
  // are counted in 15 bits, so 20 close shades in the file may still pass as 16. Without this
  // check indexPicture would reduce the colours and quietly alter the glyphs.
  if (!keepsFilePalette(picture, kFontColours)) {
    const std::size_t colours = distinctColours(handheldColours(picture.pixels));
    if (colours > kFontColours) {
      return refused(context,
                     path + " has " + std::to_string(colours) + " colours; a font sheet may have at most 16.",
                     NothingWritten::InTheLastLine);
    }
  }
  const Indexed indexed = indexPicture(picture, kFontColours, options.matte);
  // The sheet's pixels are rearranged into the font's own layout before compression; the palette
  // needs no such step.
  const std::vector<std::uint8_t> graphicsStream = compressLz77(fontGraphicsFromSheet(indexed.indices));
  // files[0] and files[1] are read by position in the report, so their order must stay.
  const std::vector<FolderFile> files = {
      {"font.bin", padToWord(graphicsStream)},
      {"font.pal", paletteBytes(indexed.palette)},
  };
  const std::string report = "Font: " + indexed.description + "\n" +
                             streamReport("font.bin", graphicsStream.size(), files[0].bytes.size()) +
                             "font.pal: " + std::to_string(files[1].bytes.size()) +
                             " bytes (not compressed)\n";
  return writeAndReport(context, context.workingDirectory, files, arguments.has("force"), path, report);
}

}  // namespace

// Checks run from the general to the particular: argument form, help, action given, option values,
// then whether the options suit the action. Each failure returns before any file is touched.
int runAssetsCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  // Comes before help, so "--help" beside an unknown option gives the usage error.
  if (!parsed.ok()) return usage(context, parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usage(context, "no action given (export, background or font)");
  const std::string& action = operands.front();
  std::string error;
  // Option values are checked before the action is known to use them: "export --matte zz"
  // complains about the colour, not about --matte being out of place.
  const PictureOptions options = pictureOptions(parsed.arguments, error);
  if (!error.empty()) return usage(context, error);
  // The parser files "--fit" under flags and "--fit=pad" under values, so both places have to be
  // asked.
  const bool fitGiven = parsed.arguments.has("fit") || parsed.arguments.value("fit").has_value();
  if (action == "export") {
    // Options without effect are refused, not ignored, so that nobody believes they were applied.
    if (fitGiven || parsed.arguments.value("matte"))
      return usage(context, "export reads no picture: --fit and --matte do not apply");
    return exportAssets(parsed.arguments, context);
  }
  if (action == "background") return makeBackground(parsed.arguments, options, context);
  if (action == "font") {
    // A sheet is a grid of characters: scaled, its glyphs would blur into more than 16 colours
    // and leave their cells.
    if (fitGiven) return usage(context, "a font sheet is not fitted: --fit applies to background pictures");
    // The options still matter here: --matte applies to a sheet with transparent pixels.
    return makeFont(parsed.arguments, options, context);
  }
  return usage(context, "unknown action '" + action + "' (export, background or font)");
}

}  // namespace tarvos::cli
