// tarvos-cli build: the window's build, driven from the command line.
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/kept_files.h"
#include "arguments.h"
#include "commands.h"
#include "config/settings_file.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "core/make_game_entry.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"
#include "core/rom_archive.h"
#include "core/rom_file.h"
#include "database/database_file.h"
#include "cartridge/assets.h"
#include "cartridge/image_writer.h"
#include "cartridge/stand_in_engine.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli build [-o FILE] [--no-remember] ROM...\n"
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
    "Prints one line per game (position from 0, crc as 8 upper-case hexadecimal digits,\n"
    "romSize in bytes, title), then the image's path and size.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  where the image goes (default: Tarvos.GBA in the current directory)\n"
    "  --no-remember      leave \"tarvos.ini\" untouched: the list the window restores stays\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 built, 1 refused or failed, 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"output", true, 'o'}, {"no-remember", false}};


// The reason in a message "Can't write to <path>: <reason>", or the whole message.
std::string reasonOf(const std::string& message, const std::string& path) {
  const std::string prefix = "Can't write to " + path + ": ";
  if (message.rfind(prefix, 0) != 0) return message;
  std::string reason = message.substr(prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

bool isDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(fileSystemPath(path), error);
}

}  // namespace

int runBuildCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "build", parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& roms = parsed.arguments.operands;
  if (roms.empty()) return usageError(context, "build", "no ROM file given");
  const std::optional<std::string> outputArgument = parsed.arguments.value("output");
  if (outputArgument && outputArgument->empty()) return usageError(context, "build", "empty --output");

  const std::string databasePath = joinPath(context.workingDirectory, "tarvos.dat");
  const std::string settingsPath = joinPath(context.workingDirectory, "tarvos.ini");
  const std::string outputPath = absolutePath(context, outputArgument.value_or("Tarvos.GBA"));

  // The database and the remembered list are saved after the image; neither may be a file the
  // build reads (a tarvos.dat that links onto a ROM, say). That is found out before anything
  // is written, and each save is guarded again when it comes.
  InputFiles inputs;
  for (const std::string& rom : roms) {
    const std::string path = absolutePath(context, rom);
    inputs.emplace_back(path, "the ROM file " + path + " of the list");
  }
  const ProtectedFiles kept = workingFolderFiles(context.workingDirectory);
  SettingsFile settings(settingsPath);
  settings.protect(kept);
  const bool remember = !parsed.arguments.has("no-remember") && settings.readSaveList();
  {
    OutputSet saves(kept);
    for (const auto& [input, what] : inputs) saves.addInput(input, what);
    // A folder in the way is no input; its save fails after the image and says so.
    if (!isDirectory(databasePath)) saves.addTarget(databasePath, OutputSet::Rules{}.keptFile("tarvos.dat"));
    if (remember && !isDirectory(settingsPath)) {
      saves.addTarget(settingsPath, OutputSet::Rules{}.keptFile("tarvos.ini"));
    }
    if (Status guarded = saves.check(); !guarded) {
      return failure(context, guarded.message() + "\nNothing was written.");
    }
  }
  settings.guardAgainst(inputs);

  SettingsDatabase database;
  DatabaseTextReport databaseReport;
  if (Status loaded = loadDatabaseFile(database, databasePath, &databaseReport); !loaded) {
    return failure(context, loaded.message() + "\nNothing was written.");
  }
  if (databaseReport.unreadLines > 0) {
    context.err << "tarvos-cli: warning: "
                << describeUnreadLines(databasePath, databaseReport.unreadLines) << "\n";
  }

  // The games are listed from the files' lengths (an archive's from what it states), and each
  // is read once, as its record is written: that read gives its crc, flags and settings too.
  // The database learns the new games only in memory until the image is complete; only they
  // are saved, so a record another program changed while this build waited stays changed.
  std::vector<std::unique_ptr<GameEntry>> entries;
  // The asset files of the working directory count with the sizes they will take in the image.
  std::uint64_t total = assetBlocksSize(context.workingDirectory);
  const auto refuseSize = [&](std::uint64_t size) {
    return failure(context, "32MB size limit exceeded.\n(remove some games)\nThe image would take " +
                                std::to_string(size) + " bytes or more; the limit is " +
                                std::to_string(kCartridgeCapacity) + ". Nothing was written.");
  };
  if (total >= kCartridgeCapacity) return refuseSize(total);
  const auto listGame = [&](const std::pair<std::string, std::string>& parts, std::uint64_t length,
                            const std::string& member) {
    auto entry = std::make_unique<GameEntry>();
    entry->directory = std::make_shared<const std::string>(parts.first);
    entry->fileName = parts.second;
    entry->member = member;
    const auto rounded = static_cast<std::uint32_t>(roundedToFour(length));
    entry->headerSkip = copierHeaderSkip(rounded);
    entry->settings.romSize = rounded - entry->headerSkip;
    total += entry->settings.romSize + kGameEstimateOverhead;
    entries.push_back(std::move(entry));
  };
  const std::vector<std::uint64_t> engineSizes = knownEngineSizes(context.workingDirectory);
  for (const std::string& rom : roms) {
    const std::string path = absolutePath(context, rom);
    if (const std::string problem = readProblem(path); !problem.empty()) {
      return failure(context, "Can't read ROM " + problem + "\nNothing was written.");
    }
    const auto parts = splitAtLastSeparator(path);
    if (!parts) return failure(context, "Can't read ROM " + path + "\nNothing was written.");
    if (!isArchivePath(path) && isCartridgeImage(path, engineSizes)) {
      return failure(context, cartridgeImageRefusal(path) + "\nNothing was written.");
    }
    if (isArchivePath(path)) {
      const std::size_t first = entries.size();
      const Status listed = forEachRomMember(path, MemberData::WhenNeeded, [&](const RomMember& member) {
        listGame(*parts, member.length, member.name);
        return Status::success();
      });
      if (!listed.ok()) return failure(context, listed.message() + "\nNothing was written.");
      if (entries.size() == first + 1) entries.back()->onlyRomOfArchive = true;
      continue;
    }
    // A file this large could never fit, and from 4 GiB on its size no longer fits in romSize.
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(fileSystemPath(path), error);
    if (error) return failure(context, "Can't read ROM " + describeErrno(path, error.value()) + "\nNothing was written.");
    if (length >= kCartridgeCapacity) {
      return refuseSize(total + length - kCopierHeaderSize + kGameEstimateOverhead);
    }
    listGame(*parts, length, std::string());
  }
  if (total >= kCartridgeCapacity) return refuseSize(total);

  if (remember) {
    // The list is written after the image; what would stop it is found out before.
    if (const Status readable = readFileIfPresent(settingsPath).status; !readable.ok()) {
      return failure(context, readable.message() + "\nNothing was written.");
    }
    for (const auto& entry : entries) {
      if (rememberedPath(*entry).find_first_of("\r\n") != std::string::npos) {
        return failure(context, "Can't remember " + rememberedPath(*entry) +
                                    " in the list: the path holds a line break.\nNothing was written.");
      }
    }
  }

  // One lock for the whole build, taken by buildCartridgeImage before it puts the image in
  // place: the image, the remembered list and the database are written under it, so another
  // program's save never falls between them.
  DirectoryLock lock(context.workingDirectory);

  std::vector<GameEntry*> list;
  for (const auto& entry : entries) list.push_back(entry.get());
  BuildOptions options;
  options.workingDirectory = context.workingDirectory;
  options.kept = kept;
  options.rememberIn = remember ? &settings : nullptr;
  options.lock = &lock;
  options.warnMissingAsset = [&] { context.err << "tarvos-cli: warning: Required file missing.\n"; };
  options.inspectInto = &database;
  const BuildResult result = buildCartridgeImage(outputPath, list, options);
  if (result.failure == BuildFailure::TooLarge) {
    return failure(context, "32MB size limit exceeded.\n(remove some games)\n" + result.message +
                                " Nothing was written.");
  }
  if (result.failure == BuildFailure::CannotOpenOutput) {
    return failure(context, "Can't write to " + outputPath + ".\nReason: " +
                                reasonOf(result.message, outputPath) + "\nNothing was written.");
  }
  if (!result.ok() && result.failure != BuildFailure::RememberList) {
    return failure(context, result.message + "\nNothing was written.");
  }

  // The image is complete; its settings go into the database even if the list was not remembered.
  int status = kExitSuccess;
  if (usesStandInEngine(context.workingDirectory)) {
    context.err << "tarvos-cli: note: the image starts with the built-in stand-in engine, which "
                   "cannot run games; ";
    if (engineFileIsStandIn(context.workingDirectory)) {
      context.err << "the " << engineFileName() << " in " << context.workingDirectory
                  << " is the stand-in itself: replace it with the engine image and build again.\n";
    } else {
      context.err << "put the engine image in " << context.workingDirectory << " as " << engineFileName()
                  << " and build again.\n";
    }
  }
  if (!result.ok()) status = failure(context, result.message);
  if (Status saved = saveDatabaseChanges(database, databasePath, &lock, &kept, inputs); !saved) {
    status = failure(context, "The image " + outputPath +
                                     " was written, but the database was not saved: " + saved.message());
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GameSettings& settingsOfGame = entries[i]->settings;
    context.out << std::setw(3) << i << "  " << crcText(settingsOfGame.crc) << "  " << std::setw(8)
                << settingsOfGame.romSize << "  " << terminalText(titleText(settingsOfGame), context.utf8Terminal)
                << "\n";
  }
  context.out << "Wrote " << outputPath << " (" << result.imageSize << " bytes)\n";
  return status;
}

}  // namespace tarvos::cli
