// tarvos-cli build: the window's build, driven from the command line.
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/build_use_case.h"
#include "app/kept_files.h"
#include "arguments.h"
#include "cartridge/assets.h"
#include "cartridge/stand_in_engine.h"
#include "command_support.h"
#include "config/settings_file.h"
#include "core/make_game_entry.h"
#include "core/rom_archive.h"
#include "core/rom_file.h"
#include "core/soft_patches.h"
#include "database/database_file.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/path.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli build [-o FILE] [--force] [--no-remember] ROM [--patch PATCH]...\n"
    "\n"
    "Builds one cartridge image from the ROM files, in the order given, as the window's build\n"
    "does. A .zip, .7z or .gz archive gives every ROM it holds, in its own order (texts and\n"
    "pictures in it are passed over). The current directory is the working directory:\n"
    "\"tarvos.dat\" gives the settings of games seen before, asset files found there replace\n"
    "the built-in ones, and the image goes to \"Tarvos.GBA\" there unless --output names another\n"
    "file (relative to the current directory). While [config] savelist in \"tarvos.ini\" is 1 or\n"
    "missing, the list is remembered there (a ROM of an archive of several as\n"
    "\"ARCHIVE|MEMBER\"), unless --no-remember is given. \"tarvos.dat\" is saved after the image,\n"
    "with every new game added.\n"
    "\n"
    "Without \"tarvos.bin\" in the current directory, the image starts with the built-in\n"
    "stand-in engine, which cannot run games; a note on standard error says so.\n"
    "\n"
    "Nothing is written when a ROM cannot be read, when the estimated size (the five assets'\n"
    "sizes, 359196 bytes for the built-in ones, plus romSize + 68 per game) reaches 33554432\n"
    "bytes or the image itself would be larger (32 MiB), when the output cannot be written, when\n"
    "it is a ROM of the list or a file the working directory keeps (tarvos.dat and its copies,\n"
    "tarvos.ini, tarvos.lock, the asset files), or when another program holds \"tarvos.lock\"\n"
    "for 10 seconds.\n"
    "\n"
    "A file already at the output is replaced when it is a cartridge image (an earlier build's)\n"
    "or empty; any other file (a ROM, a text, a picture) only with --force. A folder, a named\n"
    "pipe, a socket or a device is never replaced.\n"
    "\n"
    "Patches (IPS, UPS, BPS) are applied to a game's data in the image, never to its file:\n"
    "GAME.bps, GAME.ups or GAME.ips beside GAME.sfc (any letter case; BPS before UPS before\n"
    "IPS, a note names those passed over), then GAME.bps1 (.ups1, .ips1) up to 9 as a chain,\n"
    "and beside an archive of one ROM those of the archive's name. --patch PATCH after a ROM\n"
    "names its patches instead, applied in the order given. A patch that is damaged, made\n"
    "for another ROM or of another format (xdelta) is refused, and nothing is written.\n"
    "\n"
    "Prints one line per game (position from 0, crc as 8 upper-case hexadecimal digits,\n"
    "romSize in bytes, title), then the image's path and size.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  where the image goes (default: Tarvos.GBA in the current directory)\n"
    "  --force            replace a file at the output that is not a cartridge image\n"
    "  --patch PATCH      apply PATCH to the ROM before it (again for a chain)\n"
    "  --no-remember      leave \"tarvos.ini\" untouched: the list the window restores stays\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 built, 1 refused or failed, 2 usage error.\n";

// A --patch comes back in the attached list with the index of the ROM it belongs to, while the
// other options are read by name through value() and has().
constexpr OptionSpec kOptions[] = {
    {"output", true, 'o'}, {"force", false}, {"no-remember", false}, {"patch", true, 0, false, true}};

// "32MB size limit exceeded." with the size the image would take at least.
int refuseSize(const CommandContext& context, const std::string& sizeSentence) {
  // The size sentence goes last because the closing "Nothing was written." is put behind it on the
  // same line.
  return refused(context, "32MB size limit exceeded.\n(remove some games)\n" + sizeSentence,
                 NothingWritten::InTheLastLine);
}

// The size is a lower bound, hence "or more": callers pass the assets alone, the sum up to one
// oversized file, or the sum of the whole list.
int refuseEstimate(const CommandContext& context, std::uint64_t size) {
  return refuseSize(context, "The image would take " + std::to_string(size) +
                                 " bytes or more; the limit is " + std::to_string(kCartridgeCapacity) + ".");
}

}  // namespace

int runBuildCommand(std::span<const std::string> args, const CommandContext& context) {
  ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "build", parsed.error);
  // Help is answered before the operands are looked at, so "build --help" works without a ROM.
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  // This is a reference into parsed, whose operands are emptied further down to free memory. Past
  // that point roms is empty too, so later code has to use romPaths.
  const std::vector<std::string>& roms = parsed.arguments.operands;
  if (roms.empty()) return usageError(context, "build", "no ROM file given");
  const std::optional<std::string> outputArgument = parsed.arguments.value("output");
  // An --output given as an empty text is a usage error; only one that is not given at all takes
  // the default name.
  if (outputArgument && outputArgument->empty()) return usageError(context, "build", "empty --output");

  const std::string settingsPath = joinPath(context.workingDirectory, std::string(kSettingsFileName));
  const std::string outputPath = absolutePath(context, outputArgument.value_or("Tarvos.GBA"));

  SettingsFile settings(settingsPath);
  settings.protect(workingFolderFiles(context.workingDirectory));
  // With --no-remember the savelist setting is not even read, as the left side already decides.
  const bool remember = !parsed.arguments.has("no-remember") && settings.readSaveList();
  SettingsDatabase database;
  BuildSetup setup;
  setup.workingDirectory = context.workingDirectory;
  // The setup holds plain pointers to settings and database. Both are declared before the job, so
  // they are destroyed after it and stay valid for as long as it can use them.
  setup.settings = &settings;
  setup.rememberList = remember;
  setup.replaceAnyFile = parsed.arguments.has("force");
  setup.database = &database;
  // The games are listed from the files' lengths (an archive's from what it states), and each
  // is read once, as its record is written: that read gives its crc, flags and settings too.
  // The database learns the new games only in memory until the image is complete; only they
  // are saved, so a record another program changed while this build waited stays changed.
  setup.inspectEntries = true;
  setup.warnMissingAsset = [&] { context.err << "tarvos-cli: warning: Required file missing.\n"; };
  // The setup is moved from here, so any further choice has to be set above this line.
  BuildUseCase job(std::move(setup));

  std::vector<std::string> romPaths;
  romPaths.reserve(roms.size());
  for (const std::string& rom : roms) romPaths.push_back(absolutePath(context, rom));
  // The patches named for each ROM, in order.
  std::vector<std::vector<PatchSource>> named(roms.size());
  // Starts as a copy of the ROM paths and gains every named patch, so checkSaves is given all the
  // files named on the command line for reading. Patches found beside a ROM are looked up later
  // and are not in it.
  std::vector<std::string> readPaths = romPaths;
  for (const AttachedValue& patch : parsed.arguments.attached) {
    if (patch.value.empty()) return usageError(context, "build", "empty --patch");
    // Order is kept, as a chain depends on it: "a.sfc --patch x.ips --patch y.ips b.sfc" gives
    // named[0] the patches x and y and leaves named[1] empty. The operand must be an index into
    // the ROM list, which named was sized from.
    named[patch.operand].push_back({absolutePath(context, patch.value), {}});
    readPaths.push_back(named[patch.operand].back().path);
  }
  // A list of many games holds each path only where it is needed from here on.
  std::vector<std::string>().swap(parsed.arguments.operands);
  if (Status guarded = job.checkSaves(readPaths); !guarded) return refused(context, guarded);

  DatabaseTextReport databaseReport;
  if (Status loaded = job.loadDatabase(&databaseReport); !loaded) return refused(context, loaded);
  // Whatever the report says about the loaded database is only a warning or a note: the build goes
  // on, and the exit status is not changed by it.
  if (const std::string said = describeDatabaseReport(job.databasePath(), databaseReport); !said.empty()) {
    context.err << "tarvos-cli: warning: " << said << "\n";
  }
  if (databaseReport.utf8Titles > 0) {
    context.err << "tarvos-cli: note: " << describeUtf8Titles(job.databasePath(), databaseReport.utf8Titles)
                << "\n";
  }

  std::vector<std::unique_ptr<GameEntry>> entries;
  // A lower bound, since an archive can add several games. The entries are held by pointer, so
  // growing the vector does not move a GameEntry.
  entries.reserve(romPaths.size());
  // The asset files of the working directory count with the sizes they will take in the image.
  std::uint64_t total = assetBlocksSize(context.workingDirectory);
  // Asset files from the working directory can reach the limit by themselves; then no ROM needs to
  // be looked at.
  if (estimateRefused(total)) return refuseEstimate(context, total);
  // Games from one folder share its text, as a batch's entries do: a list of many games takes one
  // copy of a folder instead of one a game.
  std::shared_ptr<const std::string> directory;
  std::uint64_t lastLength = 0;  // of the file or member listGame listed last
  // Adds one game and its share of the total. The length is rounded first, and the copier header
  // is found from the rounded length: where one of 512 bytes is skipped, a file of 524800 bytes
  // gives a romSize of 524288.
  const auto listGame = [&](const std::pair<std::string, std::string>& parts, std::uint64_t length,
                            const std::string& member) {
    auto entry = std::make_unique<GameEntry>();
    // Only the last folder is remembered, so games share a text when they follow each other:
    // folders A, A, B, A make three copies, not two.
    if (!directory || *directory != parts.first) directory = std::make_shared<const std::string>(parts.first);
    entry->directory = directory;
    entry->fileName = parts.second;
    entry->member = member;
    // The length is kept unrounded, because patchGame needs the real length of the data and
    // romSize no longer tells it.
    lastLength = length;
    const auto rounded = static_cast<std::uint32_t>(roundedToFour(length));
    entry->headerSkip = copierHeaderSkip(rounded);
    entry->settings.romSize = rounded - entry->headerSkip;
    // With the built-in assets, a first game of 524288 bytes brings the total to 359196 + 524288 +
    // 68 = 883552.
    total += gameEstimate(entry->settings.romSize);
    entries.push_back(std::move(entry));
  };
  const std::vector<std::uint64_t> engineSizes = knownEngineSizes(context.workingDirectory);
  std::map<std::string, PatchFolder> folders;  // each folder listed once for patches
  // Gives the last game listed its patches and their data's length; notes those passed over.
  const auto patchGame = [&](const std::string& path, std::size_t index, const std::string& folder,
                             const std::string& fileName) -> Status {
    GameEntry& entry = *entries.back();
    // Named patches replace the search: when there is one, the files beside the ROM are neither
    // looked for nor mentioned in a note.
    if (!named[index].empty()) {
      entry.patches = named[index];
      entry.patchesNamed = true;
    } else {
      auto found = folders.find(folder);
      if (found == folders.end()) found = folders.emplace(folder, PatchFolder::list(folder)).first;
      FoundPatches beside = findPatchesBeside(found->second, fileName);
      for (const std::string& note : beside.notes) context.err << "tarvos-cli: note: " << note << "\n";
      entry.patches = std::move(beside.patches);
    }
    if (entry.patches.empty()) return Status::success();
    // The estimate listGame added is taken out and the patched one put in, so the game counts
    // once. If a patch grows 524288 bytes to 1048576, the total rises by 524288. A failure in
    // between leaves the total short, which does no harm as the callers then refuse the build.
    total -= gameEstimate(entry.settings.romSize);
    std::uint64_t length = 0;
    if (Status sized = softPatchedLength(lastLength, entry.headerSkip, entry.patches, path, length);
        !sized.ok()) {
      return sized;
    }
    // No copier header is taken off here, unlike in listGame: the length is already that of the
    // patched data.
    entry.settings.romSize = static_cast<std::uint32_t>(roundedToFour(length));
    total += gameEstimate(entry.settings.romSize);
    return Status::success();
  };
  // Each path passes its checks in a fixed order: readable, not a cartridge image, then either an
  // archive's members or a plain file's size and content. The first refusal ends the command, and
  // no output has been written by then.
  for (std::size_t index = 0; index < romPaths.size(); ++index) {
    const std::string& path = romPaths[index];
    if (const Status readable = checkReadable(path); !readable) {
      return refused(context, "Can't read ROM " + readable.message());
    }
    const auto parts = splitAtLastSeparator(path);
    if (!parts) return refused(context, "Can't read ROM " + path);
    if (!isArchivePath(path) && isCartridgeImage(path, engineSizes)) {
      return refused(context, cartridgeImageRefusal(path));
    }
    if (isArchivePath(path)) {
      const std::size_t first = entries.size();
      // Only names and lengths are taken from the members here. If the walk fails midway, the
      // games already listed do not matter, since the whole build is refused.
      const Status listed = forEachRomMember(path, MemberData::WhenNeeded, [&](const RomMember& member) {
        listGame(*parts, member.length, member.name);
        return Status::success();
      });
      if (!listed.ok()) return refused(context, listed);
      // Comparing with the count from before the walk tells whether this archive gave exactly one
      // game. Only then is it clear which ROM a named patch, or one that bears the archive's name,
      // is meant for.
      if (entries.size() == first + 1) {
        entries.back()->onlyRomOfArchive = true;
        if (Status patched = patchGame(path, index, parts->first, parts->second); !patched.ok()) {
          return refused(context, patched);
        }
      } else if (!named[index].empty()) {
        return refused(context, "Can't patch " + path + ": it holds more than one ROM.");
      }
      continue;
    }
    // A file this large could never fit, and from 4 GiB on its size no longer fits in romSize.
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(fileSystemPath(path), error);
    // The error has to be tested before the length: a failed file_size returns the largest
    // possible value, which would otherwise be reported as a file that is too large.
    if (error) return refused(context, "Can't read ROM " + describeErrno(path, error.value()));
    if (length >= kCartridgeCapacity) {
      // The file may carry a copier header that would not go into the image, so its size is taken
      // off to keep the figure a true minimum. The length is at least the capacity here, so the
      // subtraction cannot wrap.
      return refuseEstimate(context, total + gameEstimate(length - kCopierHeaderSize));
    }
    // What cannot be a ROM is refused; what has no header is built, with a note.
    const RomVerdict verdict = judgeRomFile(path, length);
    if (verdict == RomVerdict::NotARom) return refused(context, notARomRefusal(path));
    if (verdict == RomVerdict::NoHeader) context.err << "tarvos-cli: note: " << noHeaderNote(path) << "\n";
    // The empty member name marks a game that is a file of its own and not part of an archive.
    listGame(*parts, length, std::string());
    if (Status patched = patchGame(path, index, parts->first, parts->second); !patched.ok()) {
      return refused(context, patched);
    }
  }
  // The sum is compared only once all games are in, with their patched sizes. It is held in 64
  // bits, so it can run past the limit on the way without wrapping.
  if (estimateRefused(total)) return refuseEstimate(context, total);

  if (remember) {
    // The list is written after the image; what would stop it is found out before.
    if (const Status readable = SettingsFile(settingsPath).readable(); !readable.ok()) {
      return refused(context, readable);
    }
    for (const auto& entry : entries) {
      // The remembered path includes the member's name for an archive of several ROMs, so a line
      // break in either part is caught. One such game refuses the whole build.
      if (rememberedPath(*entry).find_first_of("\r\n") != std::string::npos) {
        return refused(context, "Can't remember " + rememberedPath(*entry) +
                                    " in the list: the path holds a line break.");
      }
    }
  }

  // Swapping with an empty vector gives the memory back before the build, which clear() need not
  // do.
  std::vector<std::string>().swap(romPaths);
  std::vector<GameEntry*> list;
  list.reserve(entries.size());
  // The list only borrows the entries. The build fills in each game's crc and settings through
  // these pointers, and the table printed at the end reads them from entries.
  for (const auto& entry : entries) list.push_back(entry.get());
  const BuildOutcome outcome = job.build(outputPath, list);
  const BuildResult& result = outcome.image;
  // The estimate can pass and the image still come out too large; the message then brings the size
  // sentence from the build.
  if (result.failure == BuildFailure::TooLarge) return refuseSize(context, result.message);
  if (result.failure == BuildFailure::CannotOpenOutput) {
    // A failure that names no reason apart is given whole.
    const std::string reason = !result.reason.empty() ? result.reason : result.message;
    return refused(context, "Can't write to " + outputPath + ".\nReason: " + reason);
  }
  if (result.failure == BuildFailure::NotReplaceable) {
    return refused(context, notReplacedMessage(result.file, result.reason));
  }
  // The failures above have wordings of their own, and this catches the rest. From here on the
  // image exists, so later trouble is reported with failure() and not refused(), whose "Nothing
  // was written." would be false.
  if (!outcome.written()) return refused(context, result.message);
  // Each game's crc is known once it was read into the image.
  for (const std::string& note : sameGameNotes(std::vector<const GameEntry*>(list.begin(), list.end()), 0)) {
    context.err << "tarvos-cli: note: " << note << "\n";
  }

  // The image is complete; its settings went into the database even if the list was not
  // remembered.
  int status = kExitSuccess;
  if (outcome.standIn != StandInEngine::None) {
    context.err << "tarvos-cli: note: the image starts with the built-in stand-in engine, which "
                   "cannot run games; ";
    if (outcome.standIn == StandInEngine::FileIsStandIn) {
      context.err << "the " << engineFileName() << " in " << context.workingDirectory
                  << " is the stand-in itself: replace it with the engine image and build again.\n";
    } else {
      context.err << "put the engine image in " << context.workingDirectory << " as " << engineFileName()
                  << " and build again.\n";
    }
  }
  // Neither this failure nor the next returns: both can be reported in one run, and the table and
  // the image's size are still printed, with exit status 1 at the end.
  if (!result.ok()) status = failure(context, result.message);
  if (const Status& saved = outcome.databaseSaved; !saved) {
    status = failure(context, "The image " + outputPath +
                                  " was written, but the database was not saved: " + saved.message());
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GameSettings& settingsOfGame = entries[i]->settings;
    // setw holds for the next value only, so it is set again for each column. A larger number
    // widens its line and is not cut.
    context.out << std::setw(3) << i << "  " << crcText(settingsOfGame.crc) << "  " << std::setw(8)
                << settingsOfGame.romSize << "  "
                << terminalText(titleText(settingsOfGame), context.utf8Terminal) << "\n";
  }
  context.out << "Wrote " << outputPath << " (" << result.imageSize << " bytes)\n";
  return status;
}

}  // namespace tarvos::cli
