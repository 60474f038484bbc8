// tarvos-cli list: reads a cartridge image back, checks its layout and shows what it carries.
#include <cstdint>
#include <optional>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>

#include "arguments.h"
#include "command_support.h"
#include "files/utf8.h"
#include "cartridge/image_reader.h"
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

// One game's object, members in the order the help gives them.
nlohmann::ordered_json jsonOf(const ImageGame& game) {
  const GameSettings& h = game.header;
  // Each inner list is a pair that starts with a string, so the library builds an object and not
  // an array, and the ordered type keeps the members as listed. The title is converted first
  // because dump throws on a string that is not valid UTF-8.
  return {{"offset", game.offset},
          {"title", latin1ToUtf8(titleText(h))},
          {"romSize", h.romSize},
          {"crc", crcText(h.crc)},
          {"flags", h.flags},
          {"evenMoreSettings", h.evenMoreSettings},
          {"scrollAddress1", h.scrollAddress1},
          {"scrollAddress2", h.scrollAddress2},
          {"scrollScale", h.scrollScale},
          {"scrollOffset", h.scrollOffset},
          {"dataCrc", crcText(game.dataCrc)}};
}

// The document as nlohmann's dump with an indent of 2 lays it out, written a game at a time
// so that no image holds more than one game's object in memory.
class JsonListing {
public:
  // Writes everything up to the opening bracket of the games at once, so the image must already be
  // filled in. The count is copied: later changes to the image do not move the place where the
  // list is closed. The stream is only referenced and must outlive this object.
  JsonListing(std::ostream& out, const ImageContents& image) : out_(out), count_(image.count) {
    nlohmann::ordered_json head;
    head["engineSize"] = image.engineSize;
    head["assets"] = image.assetSizes;
    head["count"] = image.count;
    std::string text = head.dump(2);
    // The dump ends in a newline and the brace, so cutting from the last newline leaves the text
    // ending right after the count, ready for a comma and the next member.
    text.erase(text.rfind('\n'));  // the closing brace; the games follow
    out_ << text << ",\n  \"games\": [";
    // Without games add is not called, so the list and the document are closed here.
    if (count_ == 0) out_ << "]\n}\n";
  }

  // Needs the games in order, numbered from 0 without gaps, since the index alone decides what
  // goes around each object: index 0 gets no comma before it, and the last one closes the
  // document.
  void add(std::uint32_t index, const ImageGame& game) {
    const std::string object = jsonOf(game).dump(2);
    out_ << (index == 0 ? "\n    " : ",\n    ");
    for (char c : object) {
      out_ << c;
      // The object sits two levels deep at 2 spaces each, so each of its lines after the first is
      // moved in by 4. Newlines inside strings are escaped by dump, so the ones met here are
      // layout only.
      if (c == '\n') out_ << "    ";
    }
    // With a count of 3 this holds at index 2.
    if (index + 1 == count_) out_ << "\n  ]\n}\n";
  }

private:
  std::ostream& out_;
  std::uint32_t count_;
};

void printHead(std::ostream& out, const std::string& path, const ImageContents& image) {
  out << "Image " << path << ": " << image.fileSize << " bytes\n"
      << "Engine image: " << image.engineSize << " bytes\n";
  // Names and sizes are matched by position, so kAssetNames needs an entry for each size, in the
  // same order.
  for (std::size_t i = 0; i < image.assetSizes.size(); ++i) {
    out << "Asset " << kAssetNames[i] << ": " << image.assetSizes[i] << " bytes\n";
  }
  out << "Games: " << image.count << "\n";
}

void printGame(std::ostream& out, std::uint32_t index, const ImageGame& game, bool utf8) {
  const GameSettings& h = game.header;
  // The index is printed as the reader gives it, the same number the JSON listing counts from 0.
  // The scale is shown as stored, over 256: a value of 128 reads 128/256, which is one half.
  out << "\n"
      << index << "  " << terminalText(titleText(h), utf8) << "\n"
      << "  offset " << game.offset << "  romSize " << h.romSize << "  crc " << crcText(h.crc) << "  dataCrc "
      << crcText(game.dataCrc) << (game.dataCrc != h.crc ? " (differs: patched or padded)" : "") << "\n"
      << "  flags " << hexText(h.flags, 8) << " (" << flagNames(h.flags) << ")"
      << "  evenMoreSettings " << hexText(h.evenMoreSettings, 8) << "\n"
      << "  scrollAddress1 " << hexText(h.scrollAddress1, 6) << "  scrollAddress2 "
      << hexText(h.scrollAddress2, 6) << "  scrollScale " << h.scrollScale << "/256  scrollOffset "
      << h.scrollOffset << "\n";
}

}  // namespace

int runListCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "list", parsed.error);
  // Help is answered before the operands are counted, so it works without an image.
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usageError(context, "list", "no image file given");
  if (operands.size() > 1) return usageError(context, "list", "only one image file can be listed");

  const std::optional<std::uint64_t> engineSize = engineSizeFor(parsed.arguments, context, "list");
  // Both the check and the read below take the engine size, so nothing is opened without one.
  if (!engineSize) return kExitUsage;

  ImageContents image;
  const std::string path = absolutePath(context, operands.front());
  // The layout is checked whole first, so that a malformed image shows nothing; the records are
  // then shown as they are read.
  if (Status checked = checkCartridgeImage(path, *engineSize, image); !checked) {
    return failure(context, checked.message());
  }
  ImageGameVisitor show;
  // Declared outside the branch because the visitor refers to it and runs only later, in the read
  // below. It stays empty for plain text.
  std::optional<JsonListing> json;
  if (parsed.arguments.has("json")) {
    // Creating the listing already prints the head, which is why this comes after the check.
    json.emplace(context.out, image);
    // The captures are references to locals, which is enough because the visitor is used only
    // within this function. It returns success for each game, so showing one does not stop the
    // read.
    show = [&](std::uint32_t index, const ImageGame& game) {
      json->add(index, game);
      return Status::success();
    };
  } else {
    printHead(context.out, path, image);
    show = [&](std::uint32_t index, const ImageGame& game) {
      printGame(context.out, index, game, context.utf8Terminal);
      return Status::success();
    };
  }
  // Only a file changed since the check fails here; what was shown before then stays shown.
  const std::uint32_t checkedCount = image.count;
  // The same image structure is passed in again, which is why its count was saved beforehand for
  // the comparison that follows.
  if (Status read = readCartridgeImage(path, *engineSize, image, show); !read) {
    return failure(context, read.message());
  }
  // A read can succeed with another number of games than the head announced. With 5 checked and 3
  // read, the JSON listing would still wait for index 4 to close its list, so the command ends as
  // failed.
  if (image.count != checkedCount) return failure(context, path + " changed while it was read.");
  return kExitSuccess;
}

}  // namespace tarvos::cli
