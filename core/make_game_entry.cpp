#include "make_game_entry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "files/file.h"
#include "file_name_latin1.h"
#include "files/path.h"
#include "parallel_work.h"
#include "rom_archive.h"

namespace tarvos {

Title makeTitleFromFileName(std::string_view fileName) {
  // Titles are Latin-1, the character set of the handheld's font; the rules below count its bytes.
  const std::string name = fileNameToLatin1(fileName);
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
  if (engineSize > fileSize) return false;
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

ReadGames readGames(const std::string& path, std::string_view onlyMember,
                    std::span<const std::uint64_t> engineSizes) {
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
    if (file && length <= kMaxRomFileLength)
      read.roms.push_back({std::string(), inspectRom(file.get(), length)});
    return read;
  }
  // Every member is read before the store learns any of them, so a refused archive adds nothing.
  read.fromArchive = true;
  read.status = forEachRomMember(path, MemberData::Always, [&](const RomMember& member) {
    if (onlyMember.empty() || member.name == onlyMember) {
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
  forEachIndexInParallel(files.size(), threadsForPieces(files.size()), [&](std::size_t i) {
    const GameFile& file = files[i];
    read[i] = readGames(joinPath(file.directory ? *file.directory : std::string(), file.fileName),
                        file.member, engineSizes);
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
