// tarvos-cli extract: takes a cartridge image apart into a working folder from which a build
// writes the same image again.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_support.h"
#include "folder_output.h"
#include "config/settings_file.h"
#include "files/file.h"
#include "files/path.h"
#include "files/utf8.h"
#include "database/database_file.h"
#include "cartridge/assets.h"
#include "cartridge/image_extraction.h"
#include "text_encoding.h"
#include "text_format.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos-cli extract [--json] [--force] [--engine-size N] IMAGE [DIR]\n"
    "\n"
    "Takes a cartridge image apart into a working folder, DIR, by default a new folder beside\n"
    "the image named after it without its extension. It holds:\n"
    "  tarvos.bin, background.bin, background.pal, font.bin, font.pal\n"
    "      the engine image and the four graphics assets, each as its block holds it;\n"
    "  one ROM file per game, named after its title (made safe for Linux and Windows file\n"
    "      names, unique in the folder, extension .sfc), holding the data as the image holds it;\n"
    "  tarvos.dat with every game's settings, keyed by the CRC-32 of its new ROM file;\n"
    "  tarvos.ini remembering the list of those files in image order.\n"
    "A build in DIR of the ROM files in that order, or the window started in DIR and \"!!\",\n"
    "writes the same image again. A game whose data does not match its header's CRC had\n"
    "patches applied; its file holds the patched data, and a note on standard error says so.\n"
    "Other notes name what a build could not give back the same (a title the settings file\n"
    "cannot hold, a scale no percentage gives). A ROM file gets a blank 512-byte copier header\n"
    "when its size would otherwise make a build skip its first 512 bytes as one.\n"
    "\n"
    "All files are written or none. A folder that holds any of them is refused unless --force\n"
    "is given. The engine image takes N bytes; without --engine-size, the rounded size of\n"
    "\"tarvos.bin\" in the current directory when there is one, else the built-in engine's\n"
    "332888 bytes.\n"
    "With --force, a tarvos.dat in DIR keeps its other games: the image's are merged into it,\n"
    "and win where both have one. Each of the folder's own files that is replaced (tarvos.dat,\n"
    "tarvos.ini, the engine and the assets) is kept under the first free backup name\n"
    "(tarvos.bin.bak, tarvos.bin.1.bak, ...), and the output says where. The files are written\n"
    "under the folder's lock (tarvos.lock); when another program holds it for 10 seconds,\n"
    "nothing is written.\n"
    "\n"
    "With --json, prints one JSON object with the members \"folder\", \"files\" (objects with\n"
    "\"path\" and \"size\"), \"games\" (objects with \"title\", \"file\", \"crc\" of the file,\n"
    "\"headerCrc\", \"patched\" and \"notes\") and \"backups\" (objects with \"path\", a file\n"
    "that was replaced, and \"backup\", where its old bytes are kept).\n"
    "\n"
    "Options:\n"
    "  --json           print JSON\n"
    "  --force          replace files of the same names in DIR\n"
    "  --engine-size N  the engine image's size in bytes (decimal)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 written, 1 unreadable or malformed image or files not written, 2 usage error.\n";

constexpr OptionSpec kOptions[] = {{"json", false}, {"force", false}, {"engine-size", true}};

// The image's name without its extension, beside it; a name without one gets "-extracted".
std::string defaultFolder(const std::string& imagePath) {
  const auto parts = splitAtLastSeparator(imagePath);
  const std::string directory = parts ? parts->first : std::string(".");
  const std::string name = parts ? parts->second : imagePath;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name + "-extracted";
  return joinPath(directory, stem);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

int runExtractCommand(std::span<const std::string> args, const CommandContext& context) {
  const ParseOutcome parsed = parseArguments(args, kOptions);
  if (!parsed.ok()) return usageError(context, "extract", parsed.error);
  if (parsed.arguments.help) {
    context.out << kHelp;
    return kExitSuccess;
  }
  const std::vector<std::string>& operands = parsed.arguments.operands;
  if (operands.empty()) return usageError(context, "extract", "no image file given");
  if (operands.size() > 2) return usageError(context, "extract", "give one image and at most one folder");
  const std::optional<std::uint64_t> engineSize = engineSizeFor(parsed.arguments, context, "extract");
  if (!engineSize) return kExitUsage;

  const std::string path = absolutePath(context, operands[0]);
  std::string folder = operands.size() > 1 ? absolutePath(context, operands[1]) : defaultFolder(path);
  // "dir/." normalises to "dir/"; the file names are joined with a separator of their own.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kPathSeparator)) folder.pop_back();
  ExtractedImage image;
  if (Status read = extractCartridgeImage(path, *engineSize, image); !read) {
    return refused(context, read);
  }

  // The asset files under their own names, the games' files, then the settings.
  std::vector<FolderFile> files;
  files.reserve(1 + image.assets.size() + image.games.size() + 2);
  files.push_back({assetTable()[0].fileName, image.engine});
  for (std::size_t i = 0; i < image.assets.size(); ++i) {
    files.push_back({assetTable()[i + 1].fileName, image.assets[i]});
  }
  const bool force = parsed.arguments.has("force");
  // The records in one block, sorted once (a store filled record by record costs a tree node
  // each); the list's text made and its paths let go before the files are written.
  SettingsDatabase database;
  {
    std::vector<GameSettings> records;
    records.reserve(image.games.size());
    std::vector<std::string> list;
    list.reserve(image.games.size());
    for (ExtractedGame& game : image.games) {
      if (game.recordKept) records.push_back(game.record);
      list.push_back(joinPath(folder, game.fileName));
      files.emplace_back(game.fileName, game.fileSize(),
                         [&image, &game](const auto& write) { return copyGameFile(image, game, write); });
    }
    database.adoptRecords(std::move(records));
    std::optional<std::string> settings = rememberedListText(list);
    if (!settings) {
      return refused(context,
                     "Can't remember the games of " + folder + " in a list: the path holds a line break.");
    }
    list = {};
    files.push_back({"tarvos.dat", bytesOf(formatDatabaseText(database))});
    files.push_back({"tarvos.ini", bytesOf(*settings)});
  }
  const std::size_t databaseFile = files.size() - 2;
  // Without --force only the text is needed; with it, the records are merged under the lock.
  if (!force) database = SettingsDatabase{};
  // With --force, a folder that has a database keeps its other games: the cart's records are
  // merged into the file as it is under the folder's lock, and win where both have a game.
  // (Without it the file is refused.)
  const auto mergeDatabase = [&](std::vector<FolderFile>& toWrite, const CurrentContents& contents) {
    if (!force) return Status::success();
    const FileText current = contents(databaseFile);
    if (!current.status) return current.status;
    if (current.text) toWrite[databaseFile].bytes = bytesOf(mergeDatabaseText(database, *current.text));
    return Status::success();
  };

  std::vector<WrittenFile> written;
  // The image read is never one of the files; the folder's own kept files (tarvos.dat,
  // tarvos.ini, the engine and the assets) are what this command exists to write, there or,
  // when the folder is the working directory, over them only with --force.
  const ReadInput input{path, "the image " + path + " being taken apart"};
  if (Status status =
          writeFolderFiles(context.workingDirectory, folder, files, force, input, written, mergeDatabase);
      !status) {
    return refused(context, status, NothingWritten::InTheLastLine);
  }

  for (std::size_t i = 0; i < image.games.size(); ++i) {
    const ExtractedGame& game = image.games[i];
    for (const std::string& note : game.notes) {
      context.err << "tarvos-cli: note: game " << i << " ("
                  << terminalText(titleText(game.game.header), context.utf8Terminal) << "): " << note << "\n";
    }
  }
  if (parsed.arguments.has("json")) {
    nlohmann::ordered_json json;
    json["folder"] = pathToUtf8(folder);
    json["files"] = nlohmann::ordered_json::array();
    for (const WrittenFile& file : written) {
      json["files"].push_back({{"path", pathToUtf8(file.path)}, {"size", file.size}});
    }
    json["games"] = nlohmann::ordered_json::array();
    for (const ExtractedGame& game : image.games) {
      json["games"].push_back({{"title", latin1ToUtf8(titleText(game.game.header))},
                               {"file", pathToUtf8(game.fileName)},
                               {"crc", crcText(game.fileCrc)},
                               {"headerCrc", crcText(game.game.header.crc)},
                               {"patched", game.patched},
                               {"notes", game.notes}});
    }
    // What --force kept: each replaced file of the folder's own and the backup holding its old bytes.
    json["backups"] = nlohmann::ordered_json::array();
    for (const WrittenFile& file : written) {
      if (!file.backup.empty()) {
        json["backups"].push_back({{"path", pathToUtf8(file.path)}, {"backup", pathToUtf8(file.backup)}});
      }
    }
    context.out << json.dump(2) << "\n";
  } else {
    for (std::size_t i = 0; i < image.games.size(); ++i) {
      const ExtractedGame& game = image.games[i];
      context.out << i << "  " << crcText(game.fileCrc) << "  " << game.fileName
                  << (game.patched ? "  (patched)" : "") << "\n";
    }
    context.out << "Wrote " << written.size() << " files to " << folder << "\n";
  }
  // Which files --force kept under backup names: after the JSON document, on standard error.
  (parsed.arguments.has("json") ? context.err : context.out) << keptFilesText(written);
  return kExitSuccess;
}

}  // namespace tarvos::cli
