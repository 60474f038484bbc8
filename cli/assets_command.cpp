// tarvos-cli assets: the built-in graphics as files and pictures, and new background and font
// assets made from pictures, in the formats the image carries.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "core/output_set.h"
#include "core/path.h"
#include "image/assets.h"
#include "image/colour_reduction.h"
#include "image/handheld_graphics.h"
#include "image/lz77.h"
#include "image/picture_file.h"
#include "image/png_palette.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli assets export [--force] [DIR]\n"
    "       tarvos-cli assets background [--force] PICTURE\n"
    "       tarvos-cli assets font [--force] SHEET\n"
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
    "background  reads a PNG, JPEG, BMP or GIF picture of 240 x 160 pixels and writes\n"
    "            background.bin and background.pal into the current directory, and\n"
    "            background.preview.png: the picture in the colours the handheld shows.\n"
    "font        reads a font sheet laid out as font.png (128 x 256 pixels, at most 16\n"
    "            colours) and writes font.bin and font.pal into the current directory.\n"
    "\n"
    "Colours become 15-bit colours (5 bits a channel). A PNG picture drawn in a palette, as\n"
    "the exported ones are, keeps its palette and its order. Any other picture gets its\n"
    "colours in this order: first the colour used most in its left column, then the others\n"
    "as they first appear, reading rows from the top; a background of more than 256 colours\n"
    "is reduced to 256 by median cut. Transparency is ignored. Unused palette entries are\n"
    "black. Compressed files are zero-padded to a multiple of 4 bytes, as the built-ins are.\n"
    "\n"
    "Options:\n"
    "  --force     replace files that exist already, and say which\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed (nothing is written), 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"force", false}};

int usage(const CommandContext& context, std::string_view message) {
  return usageError(context, "assets", message);
}

std::vector<std::uint8_t> toBytes(std::span<const std::uint8_t> span) {
  return std::vector<std::uint8_t>(span.begin(), span.end());
}

std::vector<Rgb> pictureColours(std::span<const std::uint16_t> palette) {
  std::vector<Rgb> colours;
  for (std::uint16_t colour : palette) colours.push_back(pictureColour(colour));
  return colours;
}

std::vector<std::uint16_t> handheldColours(std::span<const Rgb> colours) {
  std::vector<std::uint16_t> result;
  for (const Rgb& colour : colours) result.push_back(handheldColour(colour));
  return result;
}

std::size_t distinctColours(std::span<const std::uint16_t> colours) {
  return std::set<std::uint16_t>(colours.begin(), colours.end()).size();
}

// One file a command makes, named within its folder.
struct OutputFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Writes the files into directory all or none (the folder made when it is missing) and says
// what was written; the report follows. Asset files may replace the working directory's own,
// which is what these commands are for; the picture read (input, when given) never.
int writeAndReport(const CommandContext& context, const std::string& directory,
                   const std::vector<OutputFile>& files, bool force, const std::string& input = {},
                   const std::string& report = {}) {
  OutputSet set(context.workingDirectory);
  if (!input.empty()) set.addInput(input, "the picture " + input + " being read");
  for (const OutputFile& file : files) {
    const bool asset = std::any_of(assetTable().begin(), assetTable().end(),
                                   [&](const AssetRow& row) { return file.name == row.fileName; });
    set.addTarget(joinPath(directory, file.name),
                  OutputSet::Rules{}.replacing(force).keptFile(asset ? file.name : std::string()).makingFolders());
  }
  Status status = set.open();
  if (status) {
    for (std::size_t i = 0; i < files.size(); ++i) set.write(i, files[i].bytes);
    status = set.commit();
  }
  if (!status) return failure(context, status.message() + " Nothing was written.");
  for (std::size_t i = 0; i < files.size(); ++i) {
    context.out << (set.replaced(i) ? "Replaced " : "Wrote ") << set.path(i) << " ("
                << files[i].bytes.size() << " bytes)\n";
  }
  context.out << report;
  return kExitSuccess;
}

int exportAssets(const ParsedArguments& arguments, const CommandContext& context) {
  if (arguments.operands.size() > 2) return usage(context, "export takes one folder");
  std::string directory =
      absolutePath(context, arguments.operands.size() == 2 ? arguments.operands[1] : ".");
  // "dir/." normalises to "dir/"; the file names are joined with a separator of their own.
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == kPathSeparator)) {
    directory.pop_back();
  }

  std::vector<OutputFile> files;
  std::array<std::span<const std::uint8_t>, 4> blocks;
  for (std::size_t i = 0; i < assetTable().size(); ++i) {
    files.push_back({assetTable()[i].fileName, toBytes(assetTable()[i].builtIn)});
    if (i > 0) blocks[i - 1] = assetTable()[i].builtIn;
  }
  GraphicsAssets graphics;
  if (Status status = decodeGraphicsAssets(blocks, graphics); !status) {
    return failure(context, "The built-in assets: " + status.message());
  }
  files.push_back({"background.png",
                   encodePalettePng(kScreenWidth, kScreenHeight, graphics.picture,
                                    pictureColours(graphics.backgroundPalette))});
  files.push_back({"font.png", encodePalettePng(kFontSheetWidth, kFontSheetHeight,
                                                fontSheetFromGraphics(graphics.fontGraphics),
                                                pictureColours(graphics.fontPalette))});
  return writeAndReport(context, directory, files, arguments.has("force"));
}

// The picture's palette indices and 15-bit palette (padded with black to `colours` entries).
struct Indexed {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint16_t> palette;
  std::string description;  // how the colours came about, for the report
};

// Whether the picture is drawn in a palette whose used indices all fit in `colours` entries.
bool keepsFilePalette(const Picture& picture, std::size_t colours) {
  return !picture.indices.empty() &&
         *std::max_element(picture.indices.begin(), picture.indices.end()) < colours;
}

// A picture drawn in a palette whose indices all fit keeps them; any other is indexed by colour.
Indexed indexPicture(const Picture& picture, std::size_t colours) {
  Indexed result;
  if (keepsFilePalette(picture, colours)) {
    result.indices = picture.indices;
    const std::size_t entries = std::min(colours, picture.palette.size());
    result.palette = handheldColours(std::span(picture.palette).first(entries));
    std::vector<std::uint16_t> used;
    for (std::uint8_t index : result.indices) used.push_back(result.palette[index]);
    result.description = std::to_string(distinctColours(used)) + " colours, palette order kept from the picture";
  } else {
    const std::vector<std::uint16_t> pixels = handheldColours(picture.pixels);
    IndexedPicture indexed = indexColours(pixels, picture.width, colours);
    result.indices = std::move(indexed.indices);
    result.palette = std::move(indexed.palette);
    result.description = std::to_string(result.palette.size()) + " colours";
    if (indexed.sourceColours > result.palette.size()) {
      result.description += ", reduced from " + std::to_string(indexed.sourceColours);
    }
  }
  result.palette.resize(colours, 0);
  return result;
}

std::string streamReport(const std::string& name, std::size_t stream, std::size_t padded) {
  return name + ": " + std::to_string(padded) + " bytes (compressed stream " +
         std::to_string(stream) + ")\n";
}

int makeBackground(const ParsedArguments& arguments, const CommandContext& context) {
  if (arguments.operands.size() != 2) return usage(context, "background takes one picture");
  Picture picture;
  const std::string path = absolutePath(context, arguments.operands[1]);
  if (Status status = readPicture(path, kScreenWidth, kScreenHeight, "a background picture", picture);
      !status) {
    return failure(context, status.message() + " Nothing was written.");
  }
  const Indexed indexed = indexPicture(picture, kBackgroundColours);
  const std::vector<std::uint8_t> pictureStream = compressLz77(indexed.indices);
  const std::vector<std::uint8_t> paletteStream = compressLz77(paletteBytes(indexed.palette));
  const std::vector<OutputFile> files = {
      {"background.bin", padToWord(pictureStream)},
      {"background.pal", padToWord(paletteStream)},
      {"background.preview.png", encodePalettePng(kScreenWidth, kScreenHeight, indexed.indices,
                                                  pictureColours(indexed.palette))},
  };
  const std::string report = "Background: " + indexed.description + "\n" +
                             streamReport("background.bin", pictureStream.size(), files[0].bytes.size()) +
                             streamReport("background.pal", paletteStream.size(), files[1].bytes.size());
  return writeAndReport(context, context.workingDirectory, files, arguments.has("force"), path, report);
}

int makeFont(const ParsedArguments& arguments, const CommandContext& context) {
  if (arguments.operands.size() != 2) return usage(context, "font takes one font sheet");
  Picture picture;
  const std::string path = absolutePath(context, arguments.operands[1]);
  if (Status status = readPicture(path, kFontSheetWidth, kFontSheetHeight, "a font sheet", picture);
      !status) {
    return failure(context, status.message() + " Nothing was written.");
  }
  if (!keepsFilePalette(picture, kFontColours)) {
    const std::size_t colours = distinctColours(handheldColours(picture.pixels));
    if (colours > kFontColours) {
      return failure(context, path + " has " + std::to_string(colours) +
                                  " colours; a font sheet may have at most 16. Nothing was written.");
    }
  }
  const Indexed indexed = indexPicture(picture, kFontColours);
  const std::vector<std::uint8_t> graphicsStream = compressLz77(fontGraphicsFromSheet(indexed.indices));
  const std::vector<OutputFile> files = {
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

int runAssetsCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usage(context, parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usage(context, "no action given (export, background or font)");
  const std::string& action = operands.front();
  if (action == "export") return exportAssets(parsed.arguments, context);
  if (action == "background") return makeBackground(parsed.arguments, context);
  if (action == "font") return makeFont(parsed.arguments, context);
  return usage(context, "unknown action '" + action + "' (export, background or font)");
}

}  // namespace tarvos::cli
