#include "make_game_entry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "cartridge_size.h"
#include "files/file.h"
#include "file_name_latin1.h"
#include "files/path.h"
#include "parallel_work.h"
#include "rom_archive.h"

namespace tarvos {
namespace {

std::string crcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace

namespace {

// The name without the tags dump sets put behind a game's name, before the extension: each
// trailing "(...)" or "[...]" with the spaces and underscores before it ("Space Race (USA)
// (Rev 1) [!].sfc" is "Space Race.sfc"). A name that would be left without a character keeps
// them.
std::string withoutDumpTags(std::string name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t baseEnd = dot == std::string::npos ? name.size() : dot;
  std::size_t end = baseEnd;
  while (end > 0 && (name[end - 1] == ')' || name[end - 1] == ']')) {
    const std::size_t open = name.rfind(name[end - 1] == ')' ? '(' : '[', end - 1);
    if (open == std::string::npos) break;
    std::size_t kept = open;
    while (kept > 0 && (name[kept - 1] == ' ' || name[kept - 1] == '_')) --kept;
    if (kept == 0) break;
    end = kept;
  }
  if (end == baseEnd) return name;
  return name.erase(end, baseEnd - end);
}

}  // namespace

Title makeTitleFromFileName(std::string_view fileName) {
  // Titles are Latin-1, the character set of the handheld's font; the rules below count its bytes.
  const std::string name = withoutDumpTags(fileNameToLatin1(fileName));
  Title title{};
  const std::size_t length = std::min(name.size(), kTitleMaxLength);
  std::copy_n(name.begin(), length, title.begin());
  // Text ends at the first zero byte, as a C string would.
  std::size_t end = static_cast<std::size_t>(std::find(title.begin(), title.end(), '\0') - title.begin());
  for (std::size_t i = end; i-- > 0;) {
    if (title[i] == '.') {
      end = i;
      break;
    }
  }
  std::fill(title.begin() + static_cast<std::ptrdiff_t>(end), title.end(), '\0');
  for (std::size_t i = 0; i < end; ++i) {
    if (i >= 1 && title[i] == '_') title[i] = ' ';
    if (!isTitleSafe(title[i])) title[i] = ' ';
  }
  if (end > 0 && title[end - 1] == ' ') title[end - 1] = '\0';
  return title;
}

GameSettings defaultSettings(const RomInspection& inspection, std::string_view fileName) {
  GameSettings settings;
  settings.title = makeTitleFromFileName(fileName);
  settings.crc = inspection.crc;
  settings.flags = inspection.detectedFlags;
  return settings;
}

namespace {

// makeGameEntry's work on the file, opened already, of length bytes.
std::unique_ptr<GameEntry> entryOfFile(FilePtr file, std::uint64_t length,
                                       std::shared_ptr<const std::string> directory,
                                       std::string_view fileName, SettingsStore& store) {
  if (!file || length > kMaxRomFileLength) return nullptr;
  const RomInspection inspection = inspectRom(file.get(), length);
  file.reset();

  auto entry = std::make_unique<GameEntry>();
  entry->directory = std::move(directory);
  entry->fileName = std::string(fileName);
  settleEntry(*entry, inspection, fileName, store);
  return entry;
}

}  // namespace

std::unique_ptr<GameEntry> makeGameEntry(std::shared_ptr<const std::string> directory,
                                         std::string_view fileName, SettingsStore& store) {
  const std::string path = joinPath(directory ? *directory : std::string(), fileName);
  FilePtr file = openRomFile(path);
  const std::uint64_t length = file ? fileLength(file.get()).value_or(0) : 0;
  return entryOfFile(std::move(file), length, std::move(directory), fileName, store);
}

void settleEntry(GameEntry& entry, const RomInspection& inspection, std::string_view titleName,
                 SettingsStore& store) {
  entry.headerSkip = inspection.headerSkip;
  if (const GameSettings* stored = store.findByCrc(inspection.crc)) {
    entry.settings = *stored;
  } else {
    entry.settings = defaultSettings(inspection, titleName);
    store.storeCopy(entry.settings);
  }
  entry.settings.romSize = inspection.romSize();
}

namespace {

constexpr std::uint64_t kImageHeaderSize = 64;

// Reads words at increasing offsets through a window of the file, so a walk over many small
// records reads each part of the file once instead of seeking for every word.
class WordReader {
public:
  explicit WordReader(std::FILE* file) : file_(file) {}

  bool wordAt(std::uint64_t offset, std::uint32_t& word) {
    if (offset < start_ || offset + 4 > start_ + filled_) {
      if (!seekTo(file_, offset)) return false;
      start_ = offset;
      filled_ = std::fread(window_.data(), 1, window_.size(), file_);
      if (filled_ < 4) return false;
    }
    const std::uint8_t* bytes = window_.data() + (offset - start_);
    word = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
  }

private:
  std::FILE* file_;
  std::array<std::uint8_t, 1 << 16> window_{};
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// Whether the file, behind engineSize bytes, holds the four blocks, the count and exactly that
// many records up to its end. Only sizes are read, each checked against what is left.
bool laidOutBehind(std::FILE* file, std::uint64_t fileSize, std::uint64_t engineSize) {
  // No image is larger than a cartridge holds: a larger file is not walked record by record
  // (it is too large to be a game as well).
  if (engineSize > fileSize || fileSize > kCartridgeCapacity) return false;
  const auto reader = std::make_unique<WordReader>(file);
  std::uint64_t position = engineSize;
  std::uint32_t word = 0;
  for (int block = 0; block < 4; ++block) {
    if (fileSize - position < 4 || !reader->wordAt(position, word)) return false;
    position += 4;
    if (word > fileSize - position) return false;
    position += word;
  }
  if (fileSize - position < 4 || !reader->wordAt(position, word)) return false;
  position += 4;
  const std::uint32_t count = word;
  if (std::uint64_t{count} * kImageHeaderSize > fileSize - position) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (fileSize - position < kImageHeaderSize || !reader->wordAt(position + kTitleSize, word)) return false;
    position += kImageHeaderSize;
    if (word > fileSize - position) return false;
    position += word;
  }
  return position == fileSize;
}

}  // namespace

bool isCartridgeImageName(std::string_view fileName) {
  if (fileName.size() < 4) return false;
  std::string extension(fileName.substr(fileName.size() - 4));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".gba";
}

namespace {

// hasCartridgeImageLayout on a file opened already; leaves its position anywhere.
bool fileHasImageLayout(std::FILE* file, std::uint64_t size, std::span<const std::uint64_t> engineSizes) {
  return std::any_of(engineSizes.begin(), engineSizes.end(),
                     [&](std::uint64_t engineSize) { return laidOutBehind(file, size, engineSize); });
}

}  // namespace

bool hasCartridgeImageLayout(const std::string& path, std::span<const std::uint64_t> engineSizes) {
  if (engineSizes.empty()) return false;
  const FilePtr file = openRegularFileForReading(path);
  if (!file) return false;
  // The reader keeps a window of its own; the stream's buffer would only copy it twice.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return hasCartridgeImageLayout(file.get(), engineSizes);
}

bool hasCartridgeImageLayout(std::FILE* file, std::span<const std::uint64_t> engineSizes) {
  const std::optional<std::uint64_t> size = fileLength(file);
  return size && fileHasImageLayout(file, *size, engineSizes);
}

bool isCartridgeImage(const std::string& path, std::span<const std::uint64_t> engineSizes) {
  return isCartridgeImageName(path) || hasCartridgeImageLayout(path, engineSizes);
}

std::string cartridgeImageRefusal(const std::string& path) {
  return path +
         " is a cartridge image, not a ROM file, so nothing was added.\n"
         "To start from the games it holds, take it apart into a working folder with\n"
         "tarvos-cli extract \"" +
         path + "\"";
}

namespace {

// The patches of the ROM file or archive at path, and the notes on those passed over.
std::vector<PatchSource> patchesFor(const std::string& path, PatchChoice choice, ReadGames& read) {
  if (choice.named) {
    read.patchesNamed = true;
    return *choice.named;
  }
  const auto parts = splitAtLastSeparator(path);
  const std::string directory = parts ? parts->first : std::string();
  const std::string fileName = parts ? parts->second : path;
  PatchFolder listed;
  if (!choice.folder) listed = PatchFolder::list(directory);
  FoundPatches found = findPatchesBeside(choice.folder ? *choice.folder : listed, fileName);
  read.notes = std::move(found.notes);
  return std::move(found.patches);
}

}  // namespace

RomVerdict judgeRom(std::uint64_t length, bool headerFound) {
  if (headerFound) return RomVerdict::Plausible;
  const std::uint64_t skip =
      copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(std::min(length, kMaxRomFileLength))));
  constexpr std::uint64_t kBank = 0x8000;
  return length >= skip + kBank ? RomVerdict::NoHeader : RomVerdict::NotARom;
}

std::string notARomRefusal(const std::string& what) {
  return what +
         " is not an SNES ROM: it holds less than one 32 KiB bank and no SNES header, so it was not added.";
}

std::string noHeaderNote(const std::string& what) {
  return what + " has no SNES header where a ROM has one; it was added, but may be no game.";
}

RomVerdict judgeRomFile(const std::string& path, std::uint64_t length) {
  const FilePtr file = openRegularFileForReading(path);
  const std::uint32_t skip =
      copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(std::min(length, kMaxRomFileLength))));
  return judgeRom(length, file && hasPlausibleHeader(file.get(), skip));
}

std::vector<std::string> sameGameNotes(const std::vector<const GameEntry*>& list, std::size_t firstNew) {
  std::vector<std::string> notes;
  // The first game of each crc, by crc: a list holds at most a few thousand games.
  std::vector<std::pair<std::uint32_t, std::size_t>> firsts;
  for (std::size_t i = 0; i < list.size(); ++i) firsts.emplace_back(list[i]->settings.crc, i);
  std::stable_sort(firsts.begin(), firsts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = firstNew; i < list.size(); ++i) {
    const auto first =
        std::lower_bound(firsts.begin(), firsts.end(), std::make_pair(list[i]->settings.crc, std::size_t{0}),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first == firsts.end() || first->second >= i) continue;
    const GameEntry& earlier = *list[first->second];
    notes.push_back(rememberedPath(*list[i]) + " is the same game as " + rememberedPath(earlier) +
                    " (CRC-32 " + crcText(earlier.settings.crc) + "); both are in the list.");
  }
  return notes;
}

ReadGames readGames(const std::string& path, std::string_view onlyMember,
                    std::span<const std::uint64_t> engineSizes, PatchChoice choice) {
  ReadGames read;
  if (!isArchivePath(path)) {
    // One open serves the look for an image's layout and the inspection.
    FilePtr file = openRegularFileForReading(path);
    // Both read in large blocks of their own; the stream's buffer would only copy them twice.
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const std::uint64_t length = file ? openFileSize(file.get()).value_or(0) : 0;
    if (isCartridgeImageName(path) || (file && fileHasImageLayout(file.get(), length, engineSizes))) {
      read.status = Status::failure(cartridgeImageRefusal(path));
      return read;
    }
    // A file that cannot be opened or is too long to be a game gives no game, and no failure.
    if (!file || length > kMaxRomFileLength) return read;
    std::vector<PatchSource> patches = patchesFor(path, choice, read);
    if (patches.empty()) {
      const RomInspection inspection = inspectRom(file.get(), length);
      if (judgeRom(length, inspection.headerFound) == RomVerdict::NotARom) {
        read.status = Status::failure(notARomRefusal(path));
        return read;
      }
      read.roms.push_back({std::string(), inspection});
      return read;
    }
    file.reset();
    ReadGames::Rom rom;
    rom.patches = std::move(patches);
    rom.fileHeaderSkip = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(length)));
    read.status = readPatchedRomFile(path, rom.patches, rom.inspection, rom.applied);
    if (read.status.ok()) read.roms.push_back(std::move(rom));
    return read;
  }
  // Patches beside an archive apply when it holds one ROM and the whole archive is read.
  std::vector<PatchSource> patches;
  if (onlyMember.empty()) patches = patchesFor(path, choice, read);
  std::vector<std::uint8_t> firstRom;
  // Every member is read before the store learns any of them, so a refused archive adds nothing.
  read.fromArchive = true;
  read.status = forEachRomMember(path, MemberData::Always, [&](const RomMember& member) {
    if (onlyMember.empty() || member.name == onlyMember) {
      if (!patches.empty() && read.roms.empty()) firstRom.assign(member.data.begin(), member.data.end());
      read.roms.push_back({member.name, inspectRomData(member.data)});
    }
    return Status::success();
  });
  if (!read.status.ok()) {
    read.roms.clear();
    return read;
  }
  if (read.roms.empty()) {
    read.status = Status::failure("Can't read " + describeMember(path, onlyMember) +
                                  ": it is no longer in the archive, or no ROM.");
    return read;
  }
  read.onlyRomOfArchive = onlyMember.empty() && read.roms.size() == 1;
  if (!patches.empty()) {
    if (!read.onlyRomOfArchive) {
      read.notes.push_back("The patches beside " + path + " are not applied: it holds more than one ROM.");
      if (read.patchesNamed) {
        read.roms.clear();
        read.status = Status::failure("Can't patch " + path + ": it holds more than one ROM.");
      }
      return read;
    }
    ReadGames::Rom& rom = read.roms.front();
    rom.patches = std::move(patches);
    rom.fileHeaderSkip = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(firstRom.size())));
    read.status = applySoftPatches(firstRom, rom.fileHeaderSkip, rom.patches,
                                   describeMember(path, rom.member), &rom.applied);
    if (!read.status.ok()) {
      read.roms.clear();
      return read;
    }
    rom.inspection = inspectPatchedData(firstRom);
  }
  return read;
}

AddedGames settleGames(const ReadGames& read, const std::shared_ptr<const std::string>& directory,
                       std::string_view fileName, SettingsStore& store) {
  AddedGames added;
  added.status = read.status;
  if (!read.status.ok()) return added;
  for (const ReadGames::Rom& rom : read.roms) {
    auto entry = std::make_unique<GameEntry>();
    entry->directory = directory;
    entry->fileName = std::string(fileName);
    entry->member = rom.member;
    entry->onlyRomOfArchive = read.onlyRomOfArchive;
    // A game of an archive is titled after its member's own name, a ROM file after the file's.
    settleEntry(*entry, rom.inspection, read.fromArchive ? memberFileNameOf(rom.member) : fileName, store);
    if (!rom.patches.empty()) {
      entry->patches = rom.patches;
      entry->patchesNamed = read.patchesNamed;
      entry->headerSkip = rom.fileHeaderSkip;  // where the ROM data starts in the file
    }
    added.entries.push_back(std::move(entry));
  }
  return added;
}

AddedGames makeGameEntries(const std::shared_ptr<const std::string>& directory, std::string_view fileName,
                           SettingsStore& store, std::string_view onlyMember,
                           std::span<const std::uint64_t> engineSizes) {
  const std::string path = joinPath(directory ? *directory : std::string(), fileName);
  return settleGames(readGames(path, onlyMember, engineSizes), directory, fileName, store);
}

std::vector<ReadGames> readGamesOfFiles(const std::vector<GameFile>& files,
                                        std::span<const std::uint64_t> engineSizes) {
  std::vector<ReadGames> read(files.size());
  // Each folder is listed once for the patches of all its files, before the threads start.
  std::map<std::string, PatchFolder> folders;
  for (const GameFile& file : files) {
    const std::string& directory = file.directory ? *file.directory : std::string();
    if (!file.patchesNamed && file.member.empty() && !folders.count(directory)) {
      folders.emplace(directory, PatchFolder::list(directory));
    }
  }
  forEachIndexInParallel(files.size(), threadsForPieces(files.size()), [&](std::size_t i) {
    const GameFile& file = files[i];
    const std::string& directory = file.directory ? *file.directory : std::string();
    PatchChoice choice;
    if (file.patchesNamed) choice.named = &file.patches;
    if (const auto found = folders.find(directory); found != folders.end()) choice.folder = &found->second;
    read[i] = readGames(joinPath(directory, file.fileName), file.member, engineSizes, choice);
  });
  return read;
}

std::vector<AddedGames> settleGamesOfFiles(const std::vector<ReadGames>& read,
                                           const std::vector<GameFile>& files, SettingsStore& store) {
  std::vector<AddedGames> added;
  added.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    added.push_back(settleGames(read[i], files[i].directory, files[i].fileName, store));
  }
  return added;
}

std::vector<AddedGames> makeGameEntriesOfFiles(const std::vector<GameFile>& files, SettingsStore& store,
                                               std::span<const std::uint64_t> engineSizes) {
  return settleGamesOfFiles(readGamesOfFiles(files, engineSizes), files, store);
}

}  // namespace tarvos
