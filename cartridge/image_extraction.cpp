#include "cartridge/image_extraction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "files/file.h"
#include "files/name_hash.h"
#include "core/rom_file.h"
#include "files/utf8.h"
#include "cartridge/image_writer.h"

namespace tarvos {
namespace {

Status readFailure(const std::string& path, std::FILE* file) {
  if (std::ferror(file)) return Status::failure(describeErrno("Can't read " + path, errno));
  return Status::failure("Can't read " + path + ": the file ended early.");
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A UTF-8 name with the letters Windows takes as one whatever their case folded: A to Z, and
// the Latin-1 capitals U+00C0 to U+00DE but U+00D7 (two bytes, C3 80 to C3 9E).
std::string foldedName(std::string_view utf8) {
  std::string folded(utf8);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folded[i]);
    if (byte >= 'A' && byte <= 'Z') folded[i] = static_cast<char>(byte + 0x20);
    if (byte == 0xC3 && i + 1 < folded.size()) {
      const auto next = static_cast<unsigned char>(folded[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) folded[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return folded;
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

bool isReservedDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = upperAscii(base);
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kNames) {
    if (base == reserved) return true;
  }
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

// The same settings would give the same header.
bool sameSettings(const GameSettings& a, const GameSettings& b) {
  return a.title == b.title && a.flags == b.flags && a.evenMoreSettings == b.evenMoreSettings &&
         a.scrollAddress1 == b.scrollAddress1 && a.scrollAddress2 == b.scrollAddress2 &&
         a.scrollScale == b.scrollScale && a.scrollOffset == b.scrollOffset;
}

constexpr std::size_t kCopyBlockSize = 1 << 16;

// A data block's checksums, read in blocks: those of the block less 0 to 3 trailing bytes,
// which a build's padding to a multiple of 4 may have added.
struct DataChecksums {
  std::uint64_t size = 0;
  std::array<std::uint32_t, 4> crcLessPad{};  // [pad]: of the first size - pad bytes
  std::array<std::uint8_t, 3> tail{};         // the last min(size, 3) bytes
};

Status readChecksums(const std::string& path, std::FILE* file, std::uint64_t offset, std::uint64_t size,
                     std::vector<std::uint8_t>& block, DataChecksums& sums) {
  sums = DataChecksums{};
  sums.size = size;
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, 3);
  std::uint32_t crc = 0;
  errno = 0;
  if (!seekTo(file, offset)) return readFailure(path, file);
  // As large as the largest data block so far, up to its most: small games need no more.
  const auto most = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kCopyBlockSize));
  if (block.size() < most) block.resize(most);
  for (std::uint64_t done = 0, head = size - tailSize; done < size;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
    if (std::fread(block.data(), 1, step, file) != step) return readFailure(path, file);
    // The part before the tail goes into the running checksum; the tail is kept apart.
    const auto before =
        static_cast<std::size_t>(done < head ? std::min<std::uint64_t>(step, head - done) : 0);
    crc = crc32(block.data(), before, crc);
    for (std::size_t i = before; i < step; ++i)
      sums.tail[static_cast<std::size_t>(done + i - head)] = block[i];
    done += step;
  }
  // The checksums of the data less each count of tail bytes, from all of them down to none.
  for (std::uint64_t kept = 0; kept <= tailSize; ++kept) {
    if (kept > 0) crc = crc32(&sums.tail[static_cast<std::size_t>(kept - 1)], 1, crc);
    sums.crcLessPad[static_cast<std::size_t>(tailSize - kept)] = crc;
  }
  return Status::success();
}

// The ROM file for a game's data block, and the CRC a build takes of it.
void makeRomFile(KeptGame& kept, std::uint32_t headerCrc, const DataChecksums& data) {
  const std::uint64_t size = data.size;
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, 3);
  // A build pads a file to a multiple of 4 with zero bytes and takes the CRC of the file alone:
  // the data is the file unpadded when one of those lengths gives the header's CRC.
  std::uint64_t length = size;
  kept.patched = true;
  for (std::uint64_t pad = 0; pad < 4 && pad <= size; ++pad) {
    if (pad > 0 && data.tail[static_cast<std::size_t>(tailSize - pad)] != 0) break;
    if (data.crcLessPad[static_cast<std::size_t>(pad)] == headerCrc) {
      length = size - pad;
      kept.patched = false;
      break;
    }
  }
  // A file whose size leaves 512 bytes or more over a multiple of 32 KiB loses its first 512
  // bytes as a copier header; a blank one in front keeps the data whole.
  kept.blankHeader = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(size))) != 0 ? 1 : 0;
  kept.padding = static_cast<std::uint32_t>(size - length) & 3u;
  kept.fileCrc = data.crcLessPad[kept.padding];
}

// Why the ROM file would not give the data block back.
void addRomFileNotes(const GameSettings& header, const KeptGame& kept, std::vector<std::string>& notes) {
  const std::uint64_t size = header.romSize;
  if (kept.patched) {
    notes.push_back("its data does not match its header's CRC " + hex8(header.crc) +
                    ": patches were applied, and the file holds the patched data");
  }
  if (size % 4 != 0) {
    notes.push_back("its data takes " + std::to_string(size) +
                    " bytes, not a multiple of 4, which no ROM file gives");
  }
  const auto rounded = static_cast<std::uint32_t>(roundedToFour(size));
  if (kept.blankHeader && copierHeaderSkip(rounded + kCopierHeaderSize) != kCopierHeaderSize) {
    notes.push_back("no ROM file gives a data block of " + std::to_string(size) + " bytes");
  }
}

// The settings record that gives the header back, with notes where none can.
GameSettings makeRecord(const GameSettings& header, std::uint32_t fileCrc, std::vector<std::string>* notes) {
  bool exact = true;
  GameSettings record = recordForHeader(header, fileCrc, exact);
  if (!notes) return record;
  const auto zero = std::find(header.title.begin(), header.title.end(), '\0');
  const std::string text(header.title.begin(), zero);
  if (text.size() > kTitleMaxLength) {
    notes->push_back("its title has no terminating zero; the first 31 characters are kept");
  } else if (std::any_of(zero, header.title.end(), [](char c) { return c != '\0'; })) {
    notes->push_back("its title is followed by bytes other than zero, which are not kept");
  }
  if (!std::all_of(text.begin(), text.end(), isTitleSafe)) {
    notes->push_back("its title holds '|' or a line break, which become spaces");
  }
  if (upperAscii(text) != text) {
    notes->push_back("its title has lower-case letters, which a build makes upper case");
  }
  if (!exact) {
    notes->push_back("its scale " + std::to_string(header.scrollScale) + "/256 is given by no percentage; " +
                     std::to_string(record.scrollScale) + "% comes nearest above it");
  }
  if (record.crc == 0) notes->push_back("its data's CRC is 0, which the settings database cannot hold");
  return record;
}

std::string titleOf(const GameSettings& header) {
  return std::string(header.title.begin(), std::find(header.title.begin(), header.title.end(), '\0'));
}

std::string numberedName(const std::string& base, std::uint32_t copy) {
  return copy == 0 ? base + ".sfc" : base + " (" + std::to_string(copy) + ").sfc";
}

// What the header holds, to tell when it is read again that the image changed meanwhile.
std::uint32_t hashOfHeader(const GameSettings& header) {
  std::string bytes(header.title.begin(), header.title.end());
  for (const std::uint32_t number :
       {header.romSize, header.crc, header.flags, header.evenMoreSettings, header.scrollAddress1,
        header.scrollAddress2, static_cast<std::uint32_t>(header.scrollScale),
        static_cast<std::uint32_t>(header.scrollOffset)}) {
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
  }
  return static_cast<std::uint32_t>(nameHash(bytes) >> 32);
}

// Game numbers found again by the hash of a text each has (a folded file name): the texts are
// made again and compared only where hashes match. Made for as many numbers as it will hold,
// at most half of its slots taken; 8 bytes a slot.
class NumberTable {
public:
  explicit NumberTable(std::size_t most) {
    std::size_t slots = 16;
    while (slots < 2 * most) slots *= 2;
    slots_.resize(slots);
  }

  // The number stored under hash of which same(number) holds; none when there is none.
  template <typename Same>
  std::optional<std::uint32_t> find(std::uint64_t hash, const Same& same) const {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = start(hash); slots_[at].number != 0; at = next(at)) {
      if (slots_[at].tag == tag && same(slots_[at].number - 1)) return slots_[at].number - 1;
    }
    return std::nullopt;
  }

  void insert(std::uint64_t hash, std::uint32_t number) {
    std::size_t at = start(hash);
    while (slots_[at].number != 0) at = next(at);
    slots_[at] = {static_cast<std::uint32_t>(hash >> 32), number + 1};
  }

private:
  struct Slot {
    std::uint32_t tag = 0;     // the hash's high half
    std::uint32_t number = 0;  // plus one; 0: free
  };
  std::size_t start(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & (slots_.size() - 1); }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<Slot> slots_;
};

}  // namespace

std::string fileNameForTitle(std::string_view title, std::size_t position) {
  std::string name;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    const bool forbidden = byte < 0x20 || byte == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr;
    name += forbidden ? '_' : c;
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) name = "game " + std::to_string(position + 1);
  if (isReservedDeviceName(name)) name = "_" + name;
  return latin1ToUtf8(name);
}

GameSettings recordForHeader(const GameSettings& header, std::uint32_t crc, bool& exactScale) {
  GameSettings record;
  const auto zero = std::find(header.title.begin(), header.title.end(), '\0');
  setTitle(record, std::string(header.title.begin(), zero));
  record.crc = crc;
  record.flags = header.flags;
  record.evenMoreSettings = header.evenMoreSettings;
  record.scrollAddress1 = header.scrollAddress1;
  record.scrollAddress2 = header.scrollAddress2;
  record.scrollScale = percentForHeaderScale(header.scrollScale, exactScale);
  record.scrollOffset = header.scrollOffset;
  return record;
}

std::int32_t percentForHeaderScale(std::int32_t headerValue, bool& exact) {
  if (headerValue <= 0) {
    exact = headerValue == 0;
    return 0;
  }
  const std::int64_t percent = (std::int64_t{headerValue} * 100 + 255) / 256;
  const auto result = static_cast<std::int32_t>(percent);
  exact = headerScale(result) == headerValue;
  return result;
}

ImageExtraction::ImageExtraction() = default;
ImageExtraction::~ImageExtraction() = default;

Status ImageExtraction::open(const std::string& path, std::uint64_t engineSize) {
  path_ = path;
  file_.reset();
  games_.clear();
  status_ = Status::success();
  const auto openFile = [&] {
    if (!file_) {
      file_ = openRegularFileForReading(path);
      // Every read goes to a block of the extraction's own: the stream keeps no copy of the
      // image that a later read could be given instead of what the file holds then.
      if (file_) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    }
    return file_ != nullptr;
  };

  // The names given, folded as Windows compares them, and for each name stem that came twice
  // the copy number to try next: a title that comes back a thousand times is numbered without
  // trying the numbers already given again. Both hold game numbers; the names are made again
  // from the games' headers where hashes match.
  std::optional<NumberTable> takenNames;
  std::optional<NumberTable> stems;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nextCopy;  // of each stem: its game, the next number
  std::vector<std::uint8_t> block;
  DataChecksums sums;
  const auto visit = [&](std::uint32_t index, const ImageGame& game) -> Status {
    if (index == 0) {
      // The walk refuses a file larger than a cartridge holds before its first record: where a
      // record starts fits in the 32 bits kept of it.
      if (!openFile()) return Status::failure("Can't read " + checkReadable(path).message());
      games_.reserve(layout_.count);
      takenNames.emplace(layout_.count);
    }
    KeptGame kept;
    kept.offset = static_cast<std::uint32_t>(game.offset);
    kept.headerHash = hashOfHeader(game.header);
    if (Status read =
            readChecksums(path, file_.get(), game.offset + kRomHeaderSize, game.header.romSize, block, sums);
        !read) {
      return read;
    }
    makeRomFile(kept, game.header.crc, sums);

    const std::string base = fileNameForTitle(titleOf(game.header), index);
    const auto taken = [&](const std::string& name) {
      const std::string folded = foldedName(name);
      return takenNames->find(
          nameHash(folded), [&](std::uint32_t other) { return foldedName(nameOf(other, false)) == folded; });
    };
    std::string name = base + ".sfc";
    if (taken(name)) {
      // Names differ from their stem's fold only in ASCII " (n).sfc": the fold of the stem
      // keys every numbered name made from it.
      const std::string stem = foldedName(base);
      const std::uint64_t stemHash = nameHash(stem);
      if (!stems) stems.emplace(layout_.count);
      const std::optional<std::uint32_t> known = stems->find(stemHash, [&](std::uint32_t number) {
        const std::uint32_t other = nextCopy[number].first;
        GameSettings header;
        return readHeader(other, header, false) &&
               foldedName(fileNameForTitle(titleOf(header), other)) == stem;
      });
      std::uint32_t number = known ? *known : static_cast<std::uint32_t>(nextCopy.size());
      if (!known) {
        nextCopy.emplace_back(index, 2);
        stems->insert(stemHash, number);
      }
      do {
        kept.copy = nextCopy[number].second++ & 0xFFFFFu;
        name = numberedName(base, kept.copy);
      } while (taken(name));
    }
    if (!status_) return status_;
    takenNames->insert(nameHash(foldedName(name)), index);
    games_.push_back(kept);
    return Status::success();
  };
  if (Status read = readCartridgeImage(path, engineSize, layout_, visit, DataCrcs::Skipped); !read) {
    games_.clear();
    return read;
  }
  takenNames.reset();
  stems.reset();
  if (!openFile()) return Status::failure("Can't read " + checkReadable(path).message());

  // Of the games with one file CRC, the first gives the record: the others are noted when
  // their settings differ from its.
  std::vector<std::uint32_t> byCrc;
  byCrc.reserve(games_.size());
  for (std::uint32_t i = 0; i < games_.size(); ++i) {
    if (games_[i].fileCrc != 0) byCrc.push_back(i);
  }
  std::sort(byCrc.begin(), byCrc.end(), [&](std::uint32_t a, std::uint32_t b) {
    return games_[a].fileCrc != games_[b].fileCrc ? games_[a].fileCrc < games_[b].fileCrc : a < b;
  });
  for (std::size_t k = 1, first = 0; k < byCrc.size(); ++k) {
    if (games_[byCrc[k]].fileCrc != games_[byCrc[first]].fileCrc) {
      first = k;
      continue;
    }
    KeptGame& later = games_[byCrc[k]];
    later.sameDataAs = byCrc[first];
    GameSettings a, b;
    if (!readHeader(byCrc[first], a, false) || !readHeader(byCrc[k], b, false)) return status_;
    later.settingsDiffer =
        !sameSettings(makeRecord(a, later.fileCrc, nullptr), makeRecord(b, later.fileCrc, nullptr));
  }
  return status_;
}

bool ImageExtraction::readHeader(std::size_t index, GameSettings& header, bool ahead) {
  if (!status_) return false;
  const KeptGame& kept = games_.at(index);
  const std::uint64_t offset = kept.offset;
  if (offset < windowStart_ || offset + kImageRecordHeaderSize > windowStart_ + window_.size()) {
    // The headers ahead are read in one block: passes over the games in order read each block
    // once. A game looked up out of order is read alone.
    const std::uint64_t left = layout_.fileSize - std::min(offset, layout_.fileSize);
    window_.resize(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(left, 1, ahead ? kCopyBlockSize : kImageRecordHeaderSize)));
    errno = 0;
    std::size_t got = 0;
    if (file_ && seekTo(file_.get(), offset))
      got = std::fread(window_.data(), 1, window_.size(), file_.get());
    window_.resize(got);
    windowStart_ = offset;
    if (got < kImageRecordHeaderSize) {
      status_ = file_ ? readFailure(path_, file_.get())
                      : Status::failure("Can't read " + path_ + ": it is not open.");
      return false;
    }
  }
  decodeRecordHeader(window_.data() + (offset - windowStart_), header);
  if (hashOfHeader(header) != kept.headerHash) {
    status_ = Status::failure("Can't read " + path_ + ": the image changed while it was taken apart.");
    return false;
  }
  return true;
}

std::string ImageExtraction::fileName(std::size_t index) { return nameOf(index, true); }

std::string ImageExtraction::nameOf(std::size_t index, bool ahead) {
  GameSettings header;
  if (!readHeader(index, header, ahead)) return {};
  return numberedName(fileNameForTitle(titleOf(header), index), games_[index].copy);
}

std::uint64_t ImageExtraction::fileSize(std::size_t index) {
  GameSettings header;
  if (!readHeader(index, header)) return 0;
  const KeptGame& kept = games_[index];
  return (kept.blankHeader ? kCopierHeaderSize : 0) + header.romSize - kept.padding;
}

Status ImageExtraction::game(std::size_t index, ExtractedGame& game) {
  const KeptGame& kept = games_.at(index);
  game = ExtractedGame{};
  if (!readHeader(index, game.game.header)) return status_;
  const GameSettings& header = game.game.header;
  game.game.offset = kept.offset;
  game.fileName = numberedName(fileNameForTitle(titleOf(header), index), kept.copy);
  game.blankHeader = kept.blankHeader ? kCopierHeaderSize : 0;
  game.dataLength = header.romSize - kept.padding;
  game.fileCrc = kept.fileCrc;
  game.patched = kept.patched;
  addRomFileNotes(header, kept, game.notes);
  game.record = makeRecord(header, kept.fileCrc, &game.notes);
  game.recordKept = game.record.crc != 0 && kept.sameDataAs == KeptGame::kNone;
  if (kept.sameDataAs != KeptGame::kNone && kept.settingsDiffer) {
    game.notes.push_back("it has the same data as game " + std::to_string(kept.sameDataAs) +
                         ", whose settings a build gives both");
  }
  return Status::success();
}

std::uint64_t ImageExtraction::blockSize(std::size_t block) const {
  return block == 0 ? layout_.engineSize : layout_.assetSizes.at(block - 1);
}

namespace {

// Hands size bytes of file from offset to write, after blank zero bytes.
Status copyRange(const std::string& path, std::FILE* file, std::uint64_t blank, std::uint64_t offset,
                 std::uint64_t size, const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(
      std::clamp<std::uint64_t>(std::max<std::uint64_t>(blank, size), 1, kCopyBlockSize)));
  if (blank > 0 && !write(block.data(), static_cast<std::size_t>(blank))) return Status::sinkFailed();
  errno = 0;
  if (!file) return Status::failure("Can't read " + path + ": it is not open.");
  if (!seekTo(file, offset)) return readFailure(path, file);
  for (std::uint64_t left = size; left > 0;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
    if (std::fread(block.data(), 1, step, file) != step) return readFailure(path, file);
    if (!write(block.data(), step)) return Status::sinkFailed();
    left -= step;
  }
  return Status::success();
}

}  // namespace

Status ImageExtraction::copyBlock(std::size_t block,
                                  const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
  const std::uint64_t offset = block == 0 ? 0 : layout_.assetOffsets.at(block - 1);
  return copyRange(path_, file_.get(), 0, offset, blockSize(block), write);
}

Status ImageExtraction::copyGameFile(std::size_t index,
                                     const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
  GameSettings header;
  if (!readHeader(index, header)) return status_;
  const KeptGame& kept = games_[index];
  return copyRange(path_, file_.get(), kept.blankHeader ? kCopierHeaderSize : 0, kept.offset + kRomHeaderSize,
                   header.romSize - kept.padding, write);
}

Status extractCartridgeImage(const std::string& path, std::uint64_t engineSize, ExtractedImage& image) {
  image = ExtractedImage{};
  ImageExtraction extraction;
  if (Status read = extraction.open(path, engineSize); !read) return read;
  image.layout = extraction.layout();
  const auto into = [](std::vector<std::uint8_t>& bytes) {
    return [&bytes](const std::uint8_t* data, std::size_t size) {
      bytes.insert(bytes.end(), data, data + size);
      return true;
    };
  };
  if (Status read = extraction.copyBlock(0, into(image.engine)); !read) return read;
  for (std::size_t i = 0; i < image.assets.size(); ++i) {
    if (Status read = extraction.copyBlock(i + 1, into(image.assets[i])); !read) return read;
  }
  image.games.resize(extraction.gameCount());
  for (std::size_t i = 0; i < image.games.size(); ++i) {
    if (Status read = extraction.game(i, image.games[i]); !read) return read;
  }
  image.path = path;
  image.file = openRegularFileForReading(path);
  if (!image.file) return Status::failure("Can't read " + checkReadable(path).message());
  return Status::success();
}

Status copyGameFile(const ExtractedImage& image, const ExtractedGame& game,
                    const std::function<bool(const std::uint8_t* bytes, std::size_t size)>& write) {
  return copyRange(image.path, image.file.get(), game.blankHeader, game.game.offset + kRomHeaderSize,
                   game.dataLength, write);
}

}  // namespace tarvos
