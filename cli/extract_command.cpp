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
#include "database/database_file.h"
#include "files/file.h"
#include "files/path.h"
#include "files/utf8.h"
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

// The files of an extraction, in the folder's order: the engine image and the four assets
// under their own names, each game's ROM file, then tarvos.dat and tarvos.ini. Each is made
// when it is written, from the image read again: nothing is held per game but what the
// extraction keeps.
class ExtractedFiles : public FolderFiles {
public:
  ExtractedFiles(ImageExtraction& image, std::string folder, bool force)
      : image_(image), folder_(std::move(folder)), force_(force) {}

  std::size_t count() const override { return kBlocks + image_.gameCount() + 2; }
  std::size_t databaseFile() const { return kBlocks + image_.gameCount(); }

  std::string name(std::size_t index) override {
    if (index < kBlocks) return assetTable()[index].fileName;
    if (index < databaseFile()) return image_.fileName(index - kBlocks);
    return index == databaseFile() ? "tarvos.dat" : "tarvos.ini";
  }

  Status fill(std::size_t index, const FileWrite& write, const ReplacedFile& replaced) override {
    if (index < kBlocks) return image_.copyBlock(index, write);
    if (index < databaseFile()) return image_.copyGameFile(index - kBlocks, write);
    std::uint64_t& size = index == databaseFile() ? databaseSize_ : listSize_;
    const auto put = [&](std::string_view piece) {
      size += piece.size();
      return write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    };
    const Status filled = index == databaseFile() ? database(put, replaced) : list(put);
    // The last file: a header read again that differed fails the set before anything is in place.
    return filled && !image_.status() ? image_.status() : filled;
  }

  std::uint64_t size(std::size_t index) override {
    if (index < kBlocks) return image_.blockSize(index);
    if (index < databaseFile()) return image_.fileSize(index - kBlocks);
    return index == databaseFile() ? databaseSize_ : listSize_;
  }

  // The line of the list that names game 0, none when the folder's path cannot be in the list.
  bool listable() {
    return image_.gameCount() == 0 || rememberedListLine(0, joinPath(folder_, image_.fileName(0)));
  }
  std::string unlistable() const {
    return "Can't remember the games of " + folder_ + " in a list: the path holds a line break.";
  }

private:
  static constexpr std::size_t kBlocks = 5;

  // Every game's record; with --force merged into the folder's database as it is under the
  // lock, the image's records winning where both have a game (without it the file is refused).
  template <typename Put>
  Status database(const Put& put, const ReplacedFile& replaced) {
    ImportedRecords records;
    ExtractedGame game;
    for (std::size_t i = 0; i < image_.gameCount(); ++i) {
      if (Status read = image_.game(i, game); !read) return read;
      if (!game.recordKept) continue;
      if (Status added = records.add(game.record); !added) return added;
    }
    OutputSet::CurrentFile current;
    if (force_) current = replaced();
    if (!current.status) return current.status;
    return mergeIntoDatabaseText(
        current.file.get(), joinPath(folder_, "tarvos.dat"), records,
        [](const GameSettings&, bool) { return true; }, put);
  }

  // The list of the games' files in image order.
  template <typename Put>
  Status list(const Put& put) {
    if (!put(rememberedListHead(image_.gameCount()))) return Status::sinkFailed();
    for (std::size_t i = 0; i < image_.gameCount(); ++i) {
      const std::optional<std::string> line = rememberedListLine(i, joinPath(folder_, image_.fileName(i)));
      if (!line) return Status::failure(unlistable());
      if (!put(*line)) return Status::sinkFailed();
    }
    return Status::success();
  }

  ImageExtraction& image_;
  std::string folder_;
  bool force_;
  std::uint64_t databaseSize_ = 0;
  std::uint64_t listSize_ = 0;
};

// A JSON array as a member of the top-level object, as nlohmann::ordered_json::dump(2) lays
// it out, made element by element: the document of many games is never held whole. An element
// that cannot be made (none given) ends the document there: false.
template <typename Element>
bool printMember(std::ostream& out, std::string_view name, std::size_t count, const Element& element,
                 bool last) {
  out << "  " << nlohmann::ordered_json(name).dump() << ": ";
  if (count == 0) {
    out << "[]";
  } else {
    out << "[\n";
    std::string indented;
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<nlohmann::ordered_json> made = element(i);
      if (!made) return false;
      // Two levels deeper than the element alone: its text holds no line break but its own.
      const std::string text = made->dump(2);
      indented = "    ";
      for (const char c : text) {
        indented += c;
        if (c == '\n') indented += "    ";
      }
      indented += i + 1 < count ? ",\n" : "\n";
      out << indented;
    }
    out << "  ]";
  }
  out << (last ? "\n" : ",\n");
  return true;
}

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
  ImageExtraction image;
  if (Status read = image.open(path, *engineSize); !read) return refused(context, read);

  const bool force = parsed.arguments.has("force");
  ExtractedFiles files(image, folder, force);
  if (!files.listable())
    return refused(context, image.status() ? files.unlistable() : image.status().message());

  std::vector<WrittenFile> kept;
  // The image read is never one of the files; the folder's own kept files (tarvos.dat,
  // tarvos.ini, the engine and the assets) are what this command exists to write, there or,
  // when the folder is the working directory, over them only with --force.
  const ReadInput input{path, "the image " + path + " being taken apart"};
  if (Status status =
          writeFolderFiles(context.workingDirectory, folder, files, force, input, kept, Listed::KeptOnly);
      !status) {
    // A header that could not be read again is why the names or the files failed.
    return refused(context, image.status() ? status : image.status(), NothingWritten::InTheLastLine);
  }

  // What is said of each game is made again from the image, game by game; an image changed
  // meanwhile fails the command rather than showing a game blank.
  ExtractedGame game;
  Status gameRead = Status::success();
  const auto readFailure = [&] {
    return failure(context, "The files were written to " + folder + ", but " + gameRead.message());
  };
  for (std::size_t i = 0; i < image.gameCount(); ++i) {
    if (gameRead = image.game(i, game); !gameRead) return readFailure();
    for (const std::string& note : game.notes) {
      context.err << "tarvos-cli: note: game " << i << " ("
                  << terminalText(titleText(game.game.header), context.utf8Terminal) << "): " << note << "\n";
    }
  }
  if (parsed.arguments.has("json")) {
    context.out << "{\n"
                << "  \"folder\": " << nlohmann::ordered_json(pathToUtf8(folder)).dump() << ",\n";
    printMember(
        context.out, "files", files.count(),
        [&](std::size_t i) {
          return nlohmann::ordered_json{{"path", pathToUtf8(joinPath(folder, files.name(i)))},
                                        {"size", static_cast<std::size_t>(files.size(i))}};
        },
        false);
    const bool listed = printMember(
        context.out, "games", image.gameCount(),
        [&](std::size_t i) -> std::optional<nlohmann::ordered_json> {
          if (gameRead = image.game(i, game); !gameRead) return std::nullopt;
          return nlohmann::ordered_json{{"title", latin1ToUtf8(titleText(game.game.header))},
                                        {"file", pathToUtf8(game.fileName)},
                                        {"crc", crcText(game.fileCrc)},
                                        {"headerCrc", crcText(game.game.header.crc)},
                                        {"patched", game.patched},
                                        {"notes", game.notes}};
        },
        false);
    if (!listed) return readFailure();
    // What --force kept: each replaced file of the folder's own and the backup holding its old bytes.
    printMember(
        context.out, "backups", kept.size(),
        [&](std::size_t i) {
          return nlohmann::ordered_json{{"path", pathToUtf8(kept[i].path)},
                                        {"backup", pathToUtf8(kept[i].backup)}};
        },
        true);
    context.out << "}\n";
  } else {
    for (std::size_t i = 0; i < image.gameCount(); ++i) {
      if (gameRead = image.game(i, game); !gameRead) return readFailure();
      context.out << i << "  " << crcText(game.fileCrc) << "  " << game.fileName
                  << (game.patched ? "  (patched)" : "") << "\n";
    }
    context.out << "Wrote " << files.count() << " files to " << folder << "\n";
  }
  // Which files --force kept under backup names: after the JSON document, on standard error.
  (parsed.arguments.has("json") ? context.err : context.out) << keptFilesText(kept);
  return kExitSuccess;
}

}  // namespace tarvos::cli
