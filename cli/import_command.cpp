// tarvos-cli import: takes the settings of every game of a cartridge image into the working
// directory's settings database, so that adding the original ROM files finds them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/kept_files.h"
#include "arguments.h"
#include "command_support.h"
#include "files/output_set.h"
#include "files/path.h"
#include "database/database_file.h"
#include "cartridge/image_extraction.h"
#include "cartridge/image_reader.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli import [--replace] [--engine-size N] IMAGE\n"
    "\n"
    "Takes the settings of every game of a cartridge image into \"tarvos.dat\" in the current\n"
    "directory: its title, flags, more and even more settings, scroll addresses, scale (as the\n"
    "smallest percentage that gives the image's value) and offset, keyed by the CRC in its\n"
    "header, which is that of the original ROM file. Adding the original ROM files afterwards\n"
    "finds these settings. A game the file already has is kept as it is unless --replace is\n"
    "given. The file is read and saved under the working directory's lock. Says how many games\n"
    "were added, kept and replaced.\n"
    "\n"
    "The engine image takes N bytes; without --engine-size, the rounded size of \"tarvos.bin\"\n"
    "in the current directory when there is one, else the built-in engine's 332888 bytes.\n"
    "\n"
    "Options:\n"
    "  --replace        replace the settings of games the file already has\n"
    "  --engine-size N  the engine image's size in bytes (decimal)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 imported, 1 unreadable or malformed image or file not saved, 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"replace", false}, {"engine-size", true}};

}  // namespace

int runImportCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "import", parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usageError(context, "import", "no image file given");
  if (operands.size() > 1) return usageError(context, "import", "only one image can be imported");
  const std::optional<std::uint64_t> engineSize = engineSizeFor(parsed.arguments, context, "import");
  if (!engineSize) return kExitUsage;

  const std::string path = absolutePath(context, operands.front());
  // Only the headers are read, each game's record as it comes; the whole image is checked first.
  ImageContents layout;
  if (Status checked = checkCartridgeImage(path, *engineSize, layout); !checked) {
    return refused(context, checked);
  }
  // The records are gathered as they come, sorted outside memory when there are more than it
  // should hold: an image's games can be far more than a store of records would hold.
  ImportedRecords fromImage;
  std::size_t withoutCrc = 0;
  const auto take = [&](std::uint32_t, const ImageGame& game) {
    if (game.header.crc == 0) {
      ++withoutCrc;  // the database cannot hold a record without a CRC
      return Status::success();
    }
    bool exact = true;  // an inexact scale is the nearest a record holds
    // Of the games with one CRC, the first in the image is the one imported.
    return fromImage.add(recordForHeader(game.header, game.header.crc, exact));
  };
  if (Status read = readCartridgeImage(path, *engineSize, layout, take, DataCrcs::Skipped); !read) {
    return refused(context, read);
  }

  const bool replace = parsed.arguments.has("replace");
  std::size_t added = 0, kept = 0, replaced = 0;
  const std::string databasePath = joinPath(context.workingDirectory, std::string(kDatabaseFileName));
  const ProtectedFiles keptFiles = workingFolderFiles(context.workingDirectory);
  const std::string what = "the image " + path + " being imported";
  // A tarvos.dat that is the image read (a link onto it, say) is refused before even the lock
  // file is made; the save is guarded again under the lock.
  {
    OutputSet save(keptFiles);
    save.addInput(path, what);
    save.addTarget(databasePath, OutputSet::Rules{}.keptFile(std::string(kDatabaseFileName)));
    if (Status guarded = save.check(); !guarded) return refused(context, guarded);
  }
  const Status saved = mergeIntoDatabaseFile(databasePath, fromImage,
                                             [&](const GameSettings&, bool inFile) {
                                               if (!inFile) {
                                                 ++added;
                                                 return true;
                                               }
                                               if (replace) {
                                                 ++replaced;
                                                 return true;
                                               }
                                               ++kept;
                                               return false;
                                             },
                                             &keptFiles, {{path, what}});
  if (!saved) return refused(context, saved);
  if (withoutCrc > 0) {
    context.err << "tarvos-cli: note: " << withoutCrc << (withoutCrc == 1 ? " game has" : " games have")
                << " no CRC in its header and " << (withoutCrc == 1 ? "was" : "were") << " not imported.\n";
  }
  context.out << "Imported " << path << " into " << databasePath << ": " << added << " added, " << kept
              << " kept, " << replaced << " replaced.\n";
  return kExitSuccess;
}

}  // namespace tarvos::cli
