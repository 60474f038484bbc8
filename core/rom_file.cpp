#include "rom_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "files/file.h"
#include "game.h"

namespace tarvos {
namespace {

// Large blocks keep the read calls few; the checksum itself runs at memory speed.
constexpr std::size_t kCrcBlockSize = 1 << 18;

using Window = std::array<unsigned char, 48>;

// Reads 48 bytes at offset; bytes beyond the end of the file stay zero.
Window readWindow(std::FILE* file, std::uint64_t offset) {
  Window window{};
  if (seekTo(file, offset)) (void)std::fread(window.data(), 1, window.size(), file);
  return window;
}

// The 48 bytes at offset of data; bytes beyond its end stay zero.
Window windowInData(std::span<const std::uint8_t> data, std::uint64_t offset) {
  Window window{};
  if (offset < data.size()) {
    const std::size_t count =
        std::min<std::size_t>(window.size(), data.size() - static_cast<std::size_t>(offset));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count, window.begin());
  }
  return window;
}

bool passesLayoutTest(const Window& window, unsigned mapMode) {
  return (window[5] & 0xE9) == mapMode && window[45] >= 0x80 && window[8] < 8;
}

std::uint32_t flagsOfWindows(const Window& lo, const Window& hi) {
  std::uint32_t result = 0;
  const Window* chosen = &lo;
  if (passesLayoutTest(hi, 0x21)) {
    result = FLAG_MODE21;
    chosen = &hi;
  }
  // Tested after the HiROM window: a file that passes both counts as LoROM.
  if (passesLayoutTest(lo, 0x20)) {
    result = 0;
    chosen = &lo;
  }
  const unsigned country = (*chosen)[9];
  if (country != 0 && country != 1 && country != 13 && country < 21) result |= FLAG_PAL;
  const unsigned sram = (*chosen)[8];
  if (sram >= 1 && sram < 8) result |= FLAG_SRAM;
  return result;
}

}  // namespace

std::uint32_t roundedFileSize(std::FILE* file) {
  const std::uint64_t length = fileLength(file).value_or(0);
  return static_cast<std::uint32_t>(roundedToFour(length));
}

std::uint32_t copierHeaderSkip(std::uint32_t roundedSize) {
  return (roundedSize & 0x7FFF) >= kCopierHeaderSize ? kCopierHeaderSize : 0;
}

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
  return libdeflate_crc32(crc, data, size);
}

std::uint32_t crc32FromOffset(std::FILE* file, std::uint64_t offset) {
  std::uint32_t crc = 0;
  // The block is no larger than what is left of the file: a small ROM costs no 256 KiB block.
  // (The length is taken first: taking it moves the file's position.)
  const std::uint64_t length = fileLength(file).value_or(0);
  if (!seekTo(file, offset)) return crc;
  const std::uint64_t left = length > offset ? length - offset : 0;
  std::vector<unsigned char> block(
      static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, kCrcBlockSize)));
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    crc = crc32(block.data(), got, crc);
  }
  return crc;
}

std::uint32_t detectHeaderFlags(std::FILE* file, std::uint32_t headerSkip) {
  return flagsOfWindows(readWindow(file, std::uint64_t{headerSkip} + 0x7FD0),
                        readWindow(file, std::uint64_t{headerSkip} + 0xFFD0));
}

RomInspection inspectRom(std::FILE* file) { return inspectRom(file, fileLength(file).value_or(0)); }

RomInspection inspectRom(std::FILE* file, std::uint64_t length) {
  RomInspection inspection;
  inspection.length = length;
  inspection.roundedSize = static_cast<std::uint32_t>(roundedToFour(inspection.length));
  inspection.headerSkip = copierHeaderSkip(inspection.roundedSize);
  // One pass over the data behind the copier header gives the CRC and both header windows:
  // the file is read once, front to back, with no seek back for the windows (a list of many
  // small ROMs is inspected at every start of the window).
  const std::uint64_t skip = inspection.headerSkip;
  if (!seekTo(file, skip)) return inspection;
  const std::uint64_t left = inspection.length > skip ? inspection.length - skip : 0;
  // Left unfilled: every byte used is read first.
  const auto blockSize = static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, kCrcBlockSize));
  const std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
  Window lo{}, hi{};
  const auto capture = [&](Window& window, std::uint64_t at, std::uint64_t blockStart, std::size_t got) {
    // The part of the window [at, at + 48) that lies in this block of the data.
    const std::uint64_t from = std::max(at, blockStart), to = std::min(at + window.size(), blockStart + got);
    if (from < to) {
      std::copy_n(block.get() + (from - blockStart), static_cast<std::size_t>(to - from),
                  window.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
  };
  std::uint32_t crc = 0;
  std::uint64_t read = 0;
  // The data ends at the length taken: no read is spent on finding the end, and a file that
  // grows meanwhile is inspected as long as its size says.
  while (read < left) {
    const std::size_t got = std::fread(
        block.get(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, left - read)), file);
    if (got == 0) break;
    crc = crc32(block.get(), got, crc);
    capture(lo, 0x7FD0, read, got);
    capture(hi, 0xFFD0, read, got);
    read += got;
  }
  inspection.crc = crc;
  inspection.detectedFlags = flagsOfWindows(lo, hi);
  inspection.headerFound = passesLayoutTest(lo, 0x20) || passesLayoutTest(hi, 0x21);
  return inspection;
}

FilePtr openRomFile(const std::string& path) {
  FilePtr file = openRegularFileForReading(path);
  if (file && fileLength(file.get()).value_or(0) > kMaxRomFileLength) file.reset();
  return file;
}

std::optional<RomInspection> inspectRomFile(const std::string& path) {
  FilePtr file = openRomFile(path);
  if (!file) return std::nullopt;
  return inspectRom(file.get());
}

RomInspection inspectRomData(std::span<const std::uint8_t> data) {
  const std::uint32_t skip =
      copierHeaderSkip(static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3}));
  return inspectRomBody(data.size(),
                        data.size() > skip ? data.subspan(skip) : std::span<const std::uint8_t>());
}

RomInspection inspectRomBody(std::uint64_t length, std::span<const std::uint8_t> body) {
  RomInspection inspection;
  inspection.length = length;
  inspection.roundedSize = static_cast<std::uint32_t>((length + 3) & ~std::uint64_t{3});
  inspection.headerSkip = copierHeaderSkip(inspection.roundedSize);
  inspection.crc = crc32(body.data(), body.size());
  const Window lo = windowInData(body, 0x7FD0), hi = windowInData(body, 0xFFD0);
  inspection.detectedFlags = flagsOfWindows(lo, hi);
  inspection.headerFound = passesLayoutTest(lo, 0x20) || passesLayoutTest(hi, 0x21);
  return inspection;
}

bool hasPlausibleHeader(std::FILE* file, std::uint32_t headerSkip) {
  return passesLayoutTest(readWindow(file, headerSkip + 0x7FD0), 0x20) ||
         passesLayoutTest(readWindow(file, headerSkip + 0xFFD0), 0x21);
}

bool passesLayoutTestInData(std::span<const std::uint8_t> data) {
  const std::uint32_t skip =
      copierHeaderSkip(static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3}));
  return passesLayoutTest(windowInData(data, skip + 0x7FD0), 0x20) ||
         passesLayoutTest(windowInData(data, skip + 0xFFD0), 0x21);
}

}  // namespace tarvos
