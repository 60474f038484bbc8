#include "cartridge/image_extraction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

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

// The ROM file for a game's data block, and the CRC a build takes of it.
void makeRomFile(ExtractedGame& extracted, const std::vector<std::uint8_t>& data) {
  const GameSettings& header = extracted.game.header;
  // A build pads a file to a multiple of 4 with zero bytes and takes the CRC of the file alone:
  // the data is the file unpadded when one of those lengths gives the header's CRC.
  std::size_t length = data.size();
  extracted.patched = true;
  for (std::size_t pad = 0; pad < 4 && pad <= data.size(); ++pad) {
    if (pad > 0 && data[data.size() - pad] != 0) break;
    if (crc32(data.data(), data.size() - pad) == header.crc) {
      length = data.size() - pad;
      extracted.patched = false;
      break;
    }
  }
  if (extracted.patched) {
    extracted.notes.push_back("its data does not match its header's CRC " + hex8(header.crc) +
                              ": patches were applied, and the file holds the patched data");
  }
  if (data.size() % 4 != 0) {
    extracted.notes.push_back("its data takes " + std::to_string(data.size()) +
                              " bytes, not a multiple of 4, which no ROM file gives");
  }
  // A file whose size leaves 512 bytes or more over a multiple of 32 KiB loses its first 512
  // bytes as a copier header; a blank one in front keeps the data whole.
  const auto rounded = static_cast<std::uint32_t>(roundedToFour(data.size()));
  std::size_t header512 = 0;
  if (copierHeaderSkip(rounded) != 0) {
    header512 = kCopierHeaderSize;
    if (copierHeaderSkip(rounded + kCopierHeaderSize) != kCopierHeaderSize) {
      extracted.notes.push_back("no ROM file gives a data block of " + std::to_string(data.size()) + " bytes");
    }
  }
  extracted.fileBytes.assign(header512, 0);
  extracted.fileBytes.insert(extracted.fileBytes.end(), data.begin(),
                             data.begin() + static_cast<std::ptrdiff_t>(length));
  extracted.fileCrc = crc32(data.data(), length);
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
  if (!file) return Status::failure("Can't read " + readProblem(path));
  if (Status read = readRange(path, file.get(), 0, engineSize, image.engine); !read) return read;
  for (std::size_t i = 0; i < image.assets.size(); ++i) {
    if (Status read = readRange(path, file.get(), image.layout.assetOffsets[i], image.layout.assetSizes[i],
                                image.assets[i]);
        !read) {
      return read;
    }
  }

  std::set<std::string> takenNames;
  std::map<std::uint32_t, std::size_t> gameOfCrc;  // the first game with each file CRC
  std::vector<std::uint8_t> data;
  for (std::size_t index = 0; index < games.size(); ++index) {
    ExtractedGame extracted;
    extracted.game = games[index];
    if (Status read = readRange(path, file.get(), extracted.game.offset + kRomHeaderSize,
                                extracted.game.header.romSize, data);
        !read) {
      return read;
    }
    makeRomFile(extracted, data);
    makeRecord(extracted);

    const Title& stored = extracted.game.header.title;
    const std::string title(stored.begin(), std::find(stored.begin(), stored.end(), '\0'));
    const std::string base = fileNameForTitle(title, index);
    std::string name = base + ".sfc";
    for (int copy = 2; !takenNames.insert(foldedName(name)).second; ++copy) {
      name = base + " (" + std::to_string(copy) + ").sfc";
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
  return Status::success();
}

}  // namespace tarvos
