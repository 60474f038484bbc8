#include "cartridge/image_extraction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "files/file.h"
#include "core/rom_file.h"
#include "files/utf8.h"
#include "cartridge/image_writer.h"

namespace tarvos {
namespace {

Status readFailure(const std::string& path, std::FILE* file) {
  if (std::ferror(file)) return Status::failure(describeErrno("Can't read " + path, errno));
  return Status::failure("Can't read " + path + ": the file ended early.");
}

Status readRange(const std::string& path, std::FILE* file, std::uint64_t offset, std::uint64_t size,
                 std::vector<std::uint8_t>& bytes) {
  bytes.assign(static_cast<std::size_t>(size), 0);
  errno = 0;
  if (!seekTo(file, offset) || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    return readFailure(path, file);
  }
  return Status::success();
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
  block.resize(kCopyBlockSize);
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
void makeRomFile(ExtractedGame& extracted, const DataChecksums& data) {
  const GameSettings& header = extracted.game.header;
  const std::uint64_t size = data.size;
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, 3);
  // A build pads a file to a multiple of 4 with zero bytes and takes the CRC of the file alone:
  // the data is the file unpadded when one of those lengths gives the header's CRC.
  std::uint64_t length = size;
  extracted.patched = true;
  for (std::uint64_t pad = 0; pad < 4 && pad <= size; ++pad) {
    if (pad > 0 && data.tail[static_cast<std::size_t>(tailSize - pad)] != 0) break;
    if (data.crcLessPad[static_cast<std::size_t>(pad)] == header.crc) {
      length = size - pad;
      extracted.patched = false;
      break;
    }
  }
  if (extracted.patched) {
    extracted.notes.push_back("its data does not match its header's CRC " + hex8(header.crc) +
                              ": patches were applied, and the file holds the patched data");
  }
  if (size % 4 != 0) {
    extracted.notes.push_back("its data takes " + std::to_string(size) +
                              " bytes, not a multiple of 4, which no ROM file gives");
  }
  // A file whose size leaves 512 bytes or more over a multiple of 32 KiB loses its first 512
  // bytes as a copier header; a blank one in front keeps the data whole.
  const auto rounded = static_cast<std::uint32_t>(roundedToFour(size));
  extracted.blankHeader = 0;
  if (copierHeaderSkip(rounded) != 0) {
    extracted.blankHeader = kCopierHeaderSize;
    if (copierHeaderSkip(rounded + kCopierHeaderSize) != kCopierHeaderSize) {
      extracted.notes.push_back("no ROM file gives a data block of " + std::to_string(size) + " bytes");
    }
  }
  extracted.dataLength = length;
  extracted.fileCrc = data.crcLessPad[static_cast<std::size_t>(size - length)];
}

// The settings record that gives the header back, with notes where none can.
void makeRecord(ExtractedGame& extracted) {
  const GameSettings& header = extracted.game.header;
  const auto zero = std::find(header.title.begin(), header.title.end(), '\0');
  const std::string text(header.title.begin(), zero);
  bool exact = true;
  GameSettings& record = extracted.record;
  record = recordForHeader(header, extracted.fileCrc, exact);
  if (text.size() > kTitleMaxLength) {
    extracted.notes.push_back("its title has no terminating zero; the first 31 characters are kept");
  } else if (std::any_of(zero, header.title.end(), [](char c) { return c != '\0'; })) {
    extracted.notes.push_back("its title is followed by bytes other than zero, which are not kept");
  }
  if (!std::all_of(text.begin(), text.end(), isTitleSafe)) {
    extracted.notes.push_back("its title holds '|' or a line break, which become spaces");
  }
  if (upperAscii(text) != text) {
    extracted.notes.push_back("its title has lower-case letters, which a build makes upper case");
  }
  if (!exact) {
    extracted.notes.push_back("its scale " + std::to_string(header.scrollScale) +
                              "/256 is given by no percentage; " + std::to_string(record.scrollScale) +
                              "% comes nearest above it");
  }
  if (record.crc == 0) {
    extracted.recordKept = false;
    extracted.notes.push_back("its data's CRC is 0, which the settings database cannot hold");
  }
}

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

Status extractCartridgeImage(const std::string& path, std::uint64_t engineSize, ExtractedImage& image) {
  image = ExtractedImage{};
  // The size first: a huge file is refused before its records are walked.
  if (FilePtr file = openRegularFileForReading(path)) {
    if (const auto length = fileLength(file.get()); length && *length > kCartridgeCapacity) {
      return Status::failure(path + " is not a cartridge image Tarvos builds: it takes " +
                             std::to_string(*length) + " bytes, more than a cartridge holds (" +
                             std::to_string(kCartridgeCapacity) + ").");
    }
  }
  std::vector<ImageGame> games;
  const auto keep = [&](std::uint32_t, const ImageGame& game) {
    games.push_back(game);
    return Status::success();
  };
  if (Status read = readCartridgeImage(path, engineSize, image.layout, keep); !read) return read;

  FilePtr file = openRegularFileForReading(path);
  if (!file) return Status::failure("Can't read " + checkReadable(path).message());
  if (Status read = readRange(path, file.get(), 0, engineSize, image.engine); !read) return read;
  for (std::size_t i = 0; i < image.assets.size(); ++i) {
    if (Status read = readRange(path, file.get(), image.layout.assetOffsets[i], image.layout.assetSizes[i],
                                image.assets[i]);
        !read) {
      return read;
    }
  }

  // The names given, folded as Windows compares them, and for each name stem the copy number
  // to try next: a title that comes back a thousand times is numbered without trying the
  // numbers already given again.
  std::unordered_set<std::string> takenNames;
  std::unordered_map<std::string, int> nextCopy;
  std::map<std::uint32_t, std::size_t> gameOfCrc;  // the first game with each file CRC
  std::vector<std::uint8_t> block;
  DataChecksums sums;
  image.games.reserve(games.size());
  for (std::size_t index = 0; index < games.size(); ++index) {
    ExtractedGame extracted;
    extracted.game = games[index];
    if (Status read = readChecksums(path, file.get(), extracted.game.offset + kRomHeaderSize,
                                    extracted.game.header.romSize, block, sums);
        !read) {
      return read;
    }
    makeRomFile(extracted, sums);
    makeRecord(extracted);

    const Title& stored = extracted.game.header.title;
    const std::string title(stored.begin(), std::find(stored.begin(), stored.end(), '\0'));
    const std::string base = fileNameForTitle(title, index);
    std::string name = base + ".sfc";
    if (!takenNames.insert(foldedName(name)).second) {
      // Names differ from their stem's fold only in ASCII " (n).sfc": the fold of the stem
      // keys every numbered name made from it.
      int& copy = nextCopy.try_emplace(foldedName(base), 2).first->second;
      do {
        name = base + " (" + std::to_string(copy++) + ").sfc";
      } while (!takenNames.insert(foldedName(name)).second);
    }
    extracted.fileName = name;

    if (extracted.recordKept) {
      if (const auto earlier = gameOfCrc.find(extracted.fileCrc); earlier != gameOfCrc.end()) {
        extracted.recordKept = false;
        if (!sameSettings(image.games[earlier->second].record, extracted.record)) {
          extracted.notes.push_back("it has the same data as game " + std::to_string(earlier->second) +
                                    ", whose settings a build gives both");
        }
      } else {
        gameOfCrc.emplace(extracted.fileCrc, index);
      }
    }
    image.games.push_back(std::move(extracted));
  }
  image.path = path;
  image.file = std::move(file);
  return Status::success();
}

Status copyGameFile(const ExtractedImage& image, const ExtractedGame& game,
                    const std::function<bool(const std::uint8_t* bytes, std::size_t size)>& write) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::clamp<std::uint64_t>(
      std::max<std::uint64_t>(game.blankHeader, game.dataLength), 1, kCopyBlockSize)));
  if (game.blankHeader > 0 && !write(block.data(), game.blankHeader)) return Status::failure("");
  errno = 0;
  std::FILE* file = image.file.get();
  if (!file) return Status::failure("Can't read " + image.path + ": it is not open.");
  if (!seekTo(file, game.game.offset + kRomHeaderSize)) return readFailure(image.path, file);
  for (std::uint64_t left = game.dataLength; left > 0;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
    if (std::fread(block.data(), 1, step, file) != step) return readFailure(image.path, file);
    if (!write(block.data(), step)) return Status::failure("");
    left -= step;
  }
  return Status::success();
}

}  // namespace tarvos
