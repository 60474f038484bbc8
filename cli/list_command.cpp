// tarvos-cli list: reads a cartridge image back, checks its layout and shows what it carries.
#include <cstdint>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "core/utf8.h"
#include "image/image_reader.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli list [--json] [--engine-size N] IMAGE\n"
    "\n"
    "Reads a cartridge image and checks it: the engine image, the four size-prefixed asset\n"
    "blocks, the game count and every game's record, which must end exactly at the end of the\n"
    "file. Shows the asset sizes and, per game, the record's offset, title, romSize, crc, flags,\n"
    "the other settings as the image holds them (scrollScale in 1/256 steps), and dataCrc, the\n"
    "CRC-32 of the data block; it differs from crc when patches were applied or when the ROM\n"
    "file's length is not a multiple of 4 (the block is padded with zero bytes).\n"
    "\n"
    "The engine image takes N bytes; without --engine-size, the rounded size of \"tarvos.bin\"\n"
    "in the current directory when there is one, else the built-in engine's 332888 bytes.\n"
    "\n"
    "With --json, prints one JSON object with the members \"engineSize\", \"assets\" (the four\n"
    "sizes), \"count\" and \"games\", whose objects have the members \"offset\", \"title\",\n"
    "\"romSize\", \"crc\", \"flags\", \"evenMoreSettings\", \"scrollAddress1\", \"scrollAddress2\",\n"
    "\"scrollScale\", \"scrollOffset\" and \"dataCrc\". Numbers are plain decimal; \"crc\" and\n"
    "\"dataCrc\" are strings of 8 upper-case hexadecimal digits; titles are 8-bit text, each\n"
    "byte taken as the character of the same code point (Latin-1).\n"
    "\n"
    "Options:\n"
    "  --json           print JSON\n"
    "  --engine-size N  the engine image's size in bytes (decimal)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 a valid image, 1 unreadable or malformed, 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"json", false}, {"engine-size", true}};

// Members in the order the help gives them.
std::string jsonOf(const ImageContents& image) {
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const ImageGame& game : image.games) {
    const GameSettings& h = game.header;
    games.push_back({{"offset", game.offset},
                     {"title", latin1ToUtf8(titleText(h))},
                     {"romSize", h.romSize},
                     {"crc", crcText(h.crc)},
                     {"flags", h.flags},
                     {"evenMoreSettings", h.evenMoreSettings},
                     {"scrollAddress1", h.scrollAddress1},
                     {"scrollAddress2", h.scrollAddress2},
                     {"scrollScale", h.scrollScale},
                     {"scrollOffset", h.scrollOffset},
                     {"dataCrc", crcText(game.dataCrc)}});
  }
  nlohmann::ordered_json json;
  json["engineSize"] = image.engineSize;
  json["assets"] = image.assetSizes;
  json["count"] = image.count;
  json["games"] = std::move(games);
  return json.dump(2) + "\n";
}

void printText(std::ostream& out, const std::string& path, const ImageContents& image, bool utf8) {
  out << "Image " << path << ": " << image.fileSize << " bytes\n"
      << "Engine image: " << image.engineSize << " bytes\n";
  for (std::size_t i = 0; i < image.assetSizes.size(); ++i) {
    out << "Asset " << kAssetNames[i] << ": " << image.assetSizes[i] << " bytes\n";
  }
  out << "Games: " << image.count << "\n";
  for (std::size_t i = 0; i < image.games.size(); ++i) {
    const ImageGame& game = image.games[i];
    const GameSettings& h = game.header;
    out << "\n"
        << i << "  " << terminalText(titleText(h), utf8) << "\n"
        << "  offset " << game.offset << "  romSize " << h.romSize << "  crc " << crcText(h.crc)
        << "  dataCrc " << crcText(game.dataCrc)
        << (game.dataCrc != h.crc ? " (differs: patched or padded)" : "") << "\n"
        << "  flags " << hexText(h.flags, 8) << " (" << flagNames(h.flags) << ")"
        << "  evenMoreSettings " << hexText(h.evenMoreSettings, 8) << "\n"
        << "  scrollAddress1 " << hexText(h.scrollAddress1, 6) << "  scrollAddress2 "
        << hexText(h.scrollAddress2, 6) << "  scrollScale " << h.scrollScale << "/256  scrollOffset "
        << h.scrollOffset << "\n";
  }
}

}  // namespace

int runListCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "list", parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usageError(context, "list", "no image file given");
  if (operands.size() > 1) return usageError(context, "list", "only one image file can be listed");

  const std::optional<std::uint64_t> engineSize = engineSizeFor(parsed.arguments, context, "list");
  if (!engineSize) return kExitUsage;

  ImageContents image;
  const std::string path = absolutePath(context, operands.front());
  if (Status read = readCartridgeImage(path, *engineSize, image); !read) {
    return failure(context, read.message());
  }
  if (parsed.arguments.has("json")) {
    context.out << jsonOf(image);
  } else {
    printText(context.out, path, image, context.utf8Terminal);
  }
  return kExitSuccess;
}

}  // namespace tarvos::cli
