// tarvos-cli preview: a picture of what an image carries, drawn from its own graphics assets.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "arguments.h"
#include "command_support.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "app/kept_files.h"
#include "app/output_replacement.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"
#include "core/game.h"
#include "cartridge/handheld_graphics.h"
#include "cartridge/image_reader.h"
#include "picture/handheld_colour.h"
#include "picture/png_writer.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli preview [--force] [--engine-size N] IMAGE -o FILE.png\n"
    "\n"
    "Draws a PNG picture of 240 x 160 pixels from a cartridge image: its background picture\n"
    "in its background palette and, over it, the titles of its games in its own font and font\n"
    "palette, one per line from the top left, as many as fit (10 lines of 30 characters), the\n"
    "first under the cursor bar: the first screen of the built-in menu. It shows at a glance\n"
    "which graphics and games an image carries; the real engine lays out its menu its own\n"
    "way. An image whose graphics assets do not decode is refused, naming the\n"
    "asset and why. FILE.png (its name must end in .png) is replaced when it is a PNG picture\n"
    "already or empty, unless it is the image itself or a file the working directory keeps\n"
    "(tarvos.dat and its copies, tarvos.ini, tarvos.lock, the asset files); any other file\n"
    "there is kept unless --force is given. A folder, a named pipe, a socket or a device is\n"
    "never replaced.\n"
    "\n"
    "The engine image takes N bytes; without --engine-size, the rounded size of \"tarvos.bin\"\n"
    "in the current directory when there is one, else the built-in engine's 332888 bytes.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  where the picture goes\n"
    "  --force            replace a file at the output that is not a PNG picture\n"
    "  --engine-size N    the engine image's size in bytes (decimal)\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 drawn, 1 unreadable image or undecodable assets, 2 usage error.\n";

constexpr std::uint32_t kMaxAssetBlock = 1024 * 1024;

constexpr OptionSpec kOptions[] = {{"output", true, 'o'}, {"force", false}, {"engine-size", true}};

// An earlier preview: a file that starts as a PNG picture does.
const OwnOutput kPngPicture{
    "a PNG picture", [](std::FILE* file) {
      constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      std::array<std::uint8_t, 8> start{};
      return std::fread(start.data(), 1, start.size(), file) == start.size() && start == kSignature;
    }};

// Draws the text from (0, top) in the font: pixels of colour 0 leave the picture as it is. On
// the cursor's line, as the built-in menu draws it, the whole line is a bar in font colour 1
// and the characters show the picture through it.
void drawText(std::vector<Rgb>& canvas, const GraphicsAssets& graphics,
              const std::vector<std::uint8_t>& sheet, std::string_view text, std::size_t top, bool cursor) {
  const std::size_t columns = kScreenWidth / kGlyphWidth;
  for (std::size_t column = 0; column < columns; ++column) {
    const bool character = column < text.size();
    if (!character && !cursor) break;
    const auto code = character ? static_cast<std::uint8_t>(text[column]) : std::uint8_t{0};
    const std::size_t sheetLeft = code % 16 * kGlyphWidth;
    const std::size_t sheetTop = code / 16 * kGlyphHeight;
    for (std::size_t y = 0; y < kGlyphHeight; ++y) {
      for (std::size_t x = 0; x < kGlyphWidth; ++x) {
        const std::uint8_t index = character ? sheet[(sheetTop + y) * kFontSheetWidth + sheetLeft + x] : 0;
        Rgb& pixel = canvas[(top + y) * kScreenWidth + column * kGlyphWidth + x];
        if (cursor) {
          if (index == 0) pixel = pictureColour(graphics.fontPalette[1]);
        } else if (index != 0) {
          pixel = pictureColour(graphics.fontPalette[index]);
        }
      }
    }
  }
}

// Whether the name ends in ".png", in any case: the picture is always PNG data.
bool hasPngName(std::string_view name) {
  constexpr std::string_view kSuffix = ".png";
  if (name.size() <= kSuffix.size()) return false;
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace

int runPreviewCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "preview", parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usageError(context, "preview", "no image file given");
  if (operands.size() > 1) return usageError(context, "preview", "only one image file can be drawn");
  const std::optional<std::string> output = parsed.arguments.value("output");
  if (!output || output->empty())
    return usageError(context, "preview", "no output picture given (-o FILE.png)");
  if (!hasPngName(*output)) {
    return usageError(context, "preview",
                      "the picture is written as PNG: its name must end in .png, not '" + *output + "'");
  }

  const std::optional<std::uint64_t> engineSize = engineSizeFor(parsed.arguments, context, "preview");
  if (!engineSize) return kExitUsage;

  const std::string path = absolutePath(context, operands.front());
  const std::string outputPath = absolutePath(context, *output);
  // The picture replaces its file whole: never the image it is drawn from, nor a file the
  // working directory keeps.
  OutputSet set(workingFolderFiles(context.workingDirectory));
  set.addInput(path, "the image being drawn");
  const std::size_t picture = set.addTarget(outputPath);
  if (Status checked = set.check(); !checked) {
    return refused(context, checked);
  }
  // An existing file is replaced only when it is a PNG picture, an earlier preview: a ROM or
  // any other file named by mistake stays, unless --force.
  if (Status replaceable = checkReplaceable(set, picture, kPngPicture, parsed.arguments.has("force"));
      !replaceable) {
    if (replaceable.reason().empty()) return refused(context, replaceable);
    return refused(context, notReplacedMessage(replaceable.file(), replaceable.reason()));
  }
  ImageContents image;
  // Only the titles that fit on the screen are kept. The games' data is not drawn: its CRCs
  // would only cost a read of the whole image.
  constexpr std::size_t kLines = kScreenHeight / kGlyphHeight;
  std::vector<std::string> titles;
  const auto keepTitle = [&](std::uint32_t, const ImageGame& game) {
    if (titles.size() < kLines) titles.push_back(titleText(game.header));
    return Status::success();
  };
  if (Status read = readCartridgeImage(path, *engineSize, image, keepTitle, DataCrcs::Skipped); !read) {
    return failure(context, read.message());
  }
  // A picture's stream, even uncompressed and padded, is far smaller; a larger block is not read.
  for (std::size_t i = 0; i < image.assetSizes.size(); ++i) {
    if (image.assetSizes[i] > kMaxAssetBlock) {
      return failure(context, "Can't draw " + path + ": The " + kAssetNames[i] +
                                  " cannot be decoded: it takes " + std::to_string(image.assetSizes[i]) +
                                  " bytes, more than " + std::to_string(kMaxAssetBlock) + ".");
    }
  }
  std::array<std::vector<std::uint8_t>, 4> blocks;
  if (Status read = readAssetBlocks(path, image, blocks); !read) return failure(context, read.message());
  GraphicsAssets graphics;
  if (Status decoded = decodeGraphicsAssets({blocks[0], blocks[1], blocks[2], blocks[3]}, graphics);
      !decoded) {
    return failure(context, "Can't draw " + path + ": " + decoded.message());
  }

  std::vector<Rgb> canvas;
  canvas.reserve(graphics.picture.size());
  for (std::uint8_t index : graphics.picture)
    canvas.push_back(pictureColour(graphics.backgroundPalette[index]));
  const std::vector<std::uint8_t> sheet = fontSheetFromGraphics(graphics.fontGraphics);
  std::size_t drawn = 0;
  for (; drawn < titles.size(); ++drawn) {
    drawText(canvas, graphics, sheet, titles[drawn], drawn * kGlyphHeight, drawn == 0);
  }

  const std::vector<std::uint8_t> png = encodeRgbPng(kScreenWidth, kScreenHeight, canvas);
  // A picture written into the working directory is written under its lock, as every file there.
  std::optional<DirectoryLock> lock;
  std::error_code error;
  if (std::filesystem::equivalent(fileSystemPath(directoryOf(outputPath)),
                                  fileSystemPath(context.workingDirectory), error)) {
    lock.emplace(context.workingDirectory);
    if (Status locked = lock->acquireFor(outputPath); !locked) {
      return refused(context, locked, NothingWritten::InTheLastLine);
    }
  }
  Status written = set.open();
  if (written) {
    set.write(picture, png);
    written = set.commit();
  }
  if (!written) return refused(context, written, NothingWritten::InTheLastLine);
  context.out << "Wrote " << outputPath << " (" << kScreenWidth << " x " << kScreenHeight << " pixels, "
              << drawn << " of " << image.count << " titles)\n";
  return kExitSuccess;
}

}  // namespace tarvos::cli
