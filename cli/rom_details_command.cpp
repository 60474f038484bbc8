// tarvos-cli inspect: what the tool learns from ROM files and the settings they would get.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_support.h"
#include "cartridge/stand_in_engine.h"
#include "core/make_game_entry.h"
#include "files/path.h"
#include "core/rom_archive.h"
#include "core/rom_file.h"
#include "files/utf8.h"
#include "database/database_file.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli inspect [--json] ROM [--patch PATCH]...\n"
    "\n"
    "Shows, for each ROM file (and each ROM of a .zip, .7z or .gz archive, shown as\n"
    "ARCHIVE|MEMBER), its length, rounded size, copier-header skip, romSize, crc, the option\n"
    "bits its internal header gives, and the settings the game would get when added:\n"
    "the record stored in \"tarvos.dat\" of the current directory, or the defaults with a\n"
    "title made from the file name. Writes nothing.\n"
    "\n"
    "With --json, prints one JSON array with one object per ROM, with the members \"path\"\n"
    "(and \"member\" for a ROM of an archive),\n"
    "\"size\", \"roundedSize\", \"headerSkip\", \"romSize\", \"crc\", \"detectedFlags\", \"known\",\n"
    "\"title\", \"flags\", \"evenMoreSettings\", \"scrollAddress1\", \"scrollAddress2\",\n"
    "\"scrollScale\", \"scrollOffset\" and \"patched\". Numbers are plain decimal; \"crc\" is a\n"
    "string of 8 upper-case hexadecimal digits; \"patches\" lists the patches applied (see\n"
    "tarvos-cli build --help), each with its \"path\", \"format\", \"romCrc\" (the data it\n"
    "was applied to) and \"patchedCrc\"; the other members are then those of the patched data.\n"
    "Titles are 8-bit text, each byte taken as the\n"
    "character of the same code point (Latin-1).\n"
    "\n"
    "A ROM that cannot be read is reported on standard error; the others are still shown, and\n"
    "the exit status is 1.\n"
    "\n"
    "Options:\n"
    "  --json         print JSON\n"
    "  --patch PATCH  apply PATCH to the ROM before it, instead of the patches beside it\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 every ROM shown, 1 a ROM or \"tarvos.dat\" could not be read, 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"json", false}, {"patch", true, 0, false, true}};

// One ROM as it will be printed, so that both output forms work from the same data. rom describes
// the bytes inspected, settings what the game would get, and known whether those came from the
// database or from defaultSettings. member is empty for a ROM that is a file of its own.
struct Inspected {
  std::string argument;
  std::string member;  // a ROM of the archive the argument names
  RomInspection rom;
  bool known = false;
  GameSettings settings;
  std::vector<AppliedPatch> patches;
};

// Members in the order the help gives them.
nlohmann::ordered_json jsonOf(const Inspected& item) {
  const GameSettings& s = item.settings;
  // Paths go through pathToUtf8 because the JSON library's dump throws on strings that are not
  // valid UTF-8. ordered_json keeps insertion order, so member, when present, lands between path
  // and size.
  nlohmann::ordered_json json = {{"path", pathToUtf8(item.argument)}};
  if (!item.member.empty()) json["member"] = pathToUtf8(item.member);
  json.update(nlohmann::ordered_json{{"size", item.rom.length},
                                     {"roundedSize", item.rom.roundedSize},
                                     {"headerSkip", item.rom.headerSkip},
                                     {"romSize", item.rom.romSize()},
                                     {"crc", crcText(item.rom.crc)},
                                     {"detectedFlags", item.rom.detectedFlags},
                                     {"known", item.known},
                                     {"title", latin1ToUtf8(titleText(s))},
                                     {"flags", s.flags},
                                     {"evenMoreSettings", s.evenMoreSettings},
                                     {"scrollAddress1", s.scrollAddress1},
                                     {"scrollAddress2", s.scrollAddress2},
                                     {"scrollScale", s.scrollScale},
                                     {"scrollOffset", s.scrollOffset},
                                     {"patched", s.patchText != nullptr}});
  // Started as an array, so that a ROM without patches prints [] and not null, which a
  // default-made value would give.
  nlohmann::ordered_json patches = nlohmann::ordered_json::array();
  for (const AppliedPatch& patch : item.patches) {
    patches.push_back({{"path", pathToUtf8(patch.label)},
                       {"format", std::string(patchFormatName(patch.format))},
                       {"romCrc", crcText(patch.romCrc)},
                       {"patchedCrc", crcText(patch.patchedCrc)}});
  }
  json["patches"] = patches;
  return json;
}

// The form for people: flags and scroll addresses are in hexadecimal, where jsonOf gives plain
// numbers. The path is written as the user typed it; utf8 decides just how the title is converted.
void printText(std::ostream& out, const Inspected& item, bool utf8) {
  const GameSettings& s = item.settings;
  out << item.argument << (item.member.empty() ? "" : "|" + item.member) << "\n"
      << "  size              " << item.rom.length << " (rounded " << item.rom.roundedSize << ")\n"
      << "  headerSkip        " << item.rom.headerSkip << "\n"
      << "  romSize           " << item.rom.romSize() << "\n"
      << "  crc               " << crcText(item.rom.crc) << "\n"
      << "  detected flags    " << hexText(item.rom.detectedFlags, 8) << " ("
      << flagNames(item.rom.detectedFlags) << ")\n"
      << "  known             " << (item.known ? "yes, stored in tarvos.dat" : "no, default settings") << "\n"
      << "  title             " << terminalText(titleText(s), utf8) << "\n"
      << "  flags             " << hexText(s.flags, 8) << " (" << flagNames(s.flags) << ")\n"
      << "  evenMoreSettings  " << hexText(s.evenMoreSettings, 8) << "\n"
      << "  scrollAddress1    " << hexText(s.scrollAddress1, 6) << "\n"
      << "  scrollAddress2    " << hexText(s.scrollAddress2, 6) << "\n"
      << "  scrollScale       " << s.scrollScale << "\n"
      << "  scrollOffset      " << s.scrollOffset << "\n"
      << "  patched           " << (s.patchText ? "yes" : "no") << "\n";
  for (const AppliedPatch& patch : item.patches) {
    out << "  patch             " << patch.label << " (" << patchFormatName(patch.format) << ", "
        << crcText(patch.romCrc) << " -> " << crcText(patch.patchedCrc) << ")\n";
  }
}

}  // namespace

// Gathers first and prints last: each operand adds its ROMs to items or reports an error, and the
// results go out after the loop. A bad command line or database ends the run at once, while a bad
// ROM sets status and the loop goes on. No later success resets status, so one bad ROM out of five
// still shows the other four and gives a failing exit status.
int runInspectCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "inspect", parsed.error);
  // Help is answered before an operand is asked for and before tarvos.dat is opened, so it needs
  // neither.
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  if (parsed.arguments.operands.empty()) return usageError(context, "inspect", "no ROM file given");
  const bool json = parsed.arguments.has("json");

  SettingsDatabase database;
  const std::string databasePath = joinPath(context.workingDirectory, "tarvos.dat");
  if (Status loaded = loadDatabaseFile(database, databasePath); !loaded) {
    return failure(context, loaded.message());
  }

  int status = kExitSuccess;
  std::vector<Inspected> items;
  const std::vector<std::uint64_t> engineSizes = knownEngineSizes(context.workingDirectory);
  // One list per operand, by position and not by path, so the same ROM given twice can have
  // different patches. For A --patch x B --patch y, named[0] holds x and named[1] holds y.
  std::vector<std::vector<PatchSource>> named(parsed.arguments.operands.size());
  for (const AttachedValue& patch : parsed.arguments.attached) {
    named[patch.operand].push_back({absolutePath(context, patch.value), {}});
  }
  for (std::size_t index = 0; index < parsed.arguments.operands.size(); ++index) {
    const std::string& argument = parsed.arguments.operands[index];
    const std::string path = absolutePath(context, argument);
    if (const Status readable = checkReadable(path); !readable) {
      status = failure(context, "Can't read ROM " + readable.message());
      continue;
    }
    // A cart is no ROM: shown as one, it would be one huge game behind a copier header.
    if (!isArchivePath(path) && isCartridgeImage(path, engineSizes)) {
      status = failure(context, path + " is a cartridge image, not a ROM file. tarvos-cli list \"" +
                                    argument + "\" shows the games it holds.");
      continue;
    }
    // Adds one item, for plain files and archive members alike. The record is looked up by the crc
    // of the inspected data, so a renamed ROM still finds its settings; name serves just for the
    // default title.
    const auto show = [&](const RomInspection& inspection, const std::string& member, std::string_view name) {
      Inspected item{argument, member, inspection, false, {}, {}};
      if (const GameSettings* stored = database.findByCrc(inspection.crc)) {
        item.known = true;
        item.settings = *stored;
      } else {
        item.settings = defaultSettings(inspection, name);
      }
      item.settings.romSize = inspection.romSize();
      items.push_back(std::move(item));
    };
    if (isArchivePath(path)) {
      // Members are added while the archive is still being read, so a failure can come after some
      // are in items. first marks where they begin: with 2 items before and 3 members added, the
      // resize goes from 5 back to 2 and keeps the ROMs of earlier operands.
      const std::size_t first = items.size();
      const Status read = forEachRomMember(path, MemberData::Always, [&](const RomMember& member) {
        show(inspectRomData(member.data), member.name, memberFileNameOf(member.name));
        return Status::success();
      });
      if (!read.ok()) {
        // An archive that is refused shows none of its members.
        items.resize(first);
        status = failure(context, read.message());
      }
      continue;
    }
    PatchChoice choice;
    // Left unset when no --patch was given for this ROM, which leaves the choice to the patches
    // beside it. The pointer stays valid because named is not changed once this loop runs.
    if (!named[index].empty()) choice.named = &named[index];
    const ReadGames read = readGames(path, {}, {}, choice);
    // Notes are printed before the status is tested, so they are seen also when the read fails,
    // and on the error stream, so that the JSON output stays parseable.
    for (const std::string& note : read.notes) context.err << "tarvos-cli: note: " << note << "\n";
    if (!read.status.ok()) {
      status = failure(context, read.status.message());
      continue;
    }
    // front() below needs at least one entry, so a read that succeeds with none is reported as a
    // failure too.
    if (read.roms.empty()) {
      status = failure(context, "Can't read ROM " + path);
      continue;
    }
    // The default title is made from the file name alone, so the folders are cut off; a path
    // without a separator is used whole.
    const auto parts = splitAtLastSeparator(path);
    show(read.roms.front().inspection, std::string(), parts ? parts->second : path);
    // show has just appended this ROM, so back() is its item. Adding another item between the two
    // calls would put the patches on the wrong ROM.
    items.back().patches = read.roms.front().applied;
  }

  if (json) {
    // Printed also when items is empty, as [], so that a script gets valid JSON even if no ROM
    // could be read.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Inspected& item : items) array.push_back(jsonOf(item));
    context.out << array.dump(2) << "\n";
  } else {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) context.out << "\n";
      printText(context.out, items[i], context.utf8Terminal);
    }
  }
  return status;
}

}  // namespace tarvos::cli
