#include "rom_file.h"

#include <libdeflate.h>

#include <array>
#include <vector>

#include "file.h"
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

bool passesLayoutTest(const Window& window, unsigned mapMode) {
  return (window[5] & 0xE9) == mapMode && window[45] >= 0x80 && window[8] < 8;
}

}  // namespace

std::uint32_t roundedFileSize(std::FILE* file) {
  const std::uint64_t length = fileLength(file).value_or(0);
  return static_cast<std::uint32_t>((length + 3) & ~std::uint64_t{3});
}

std::uint32_t copierHeaderSkip(std::uint32_t roundedSize) {
  return (roundedSize & 0x7FFF) >= 512 ? 512 : 0;
}

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
  return libdeflate_crc32(crc, data, size);
}

std::uint32_t crc32FromOffset(std::FILE* file, std::uint64_t offset) {
  std::uint32_t crc = 0;
  if (!seekTo(file, offset)) return crc;
  std::vector<unsigned char> block(kCrcBlockSize);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    crc = crc32(block.data(), got, crc);
  }
  return crc;
}

std::uint32_t detectHeaderFlags(std::FILE* file, std::uint32_t headerSkip) {
  const Window lo = readWindow(file, std::uint64_t{headerSkip} + 0x7FD0);
  const Window hi = readWindow(file, std::uint64_t{headerSkip} + 0xFFD0);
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

RomInspection inspectRom(std::FILE* file) {
  RomInspection inspection;
  inspection.roundedSize = roundedFileSize(file);
  inspection.length = fileLength(file).value_or(0);
  inspection.headerSkip = copierHeaderSkip(inspection.roundedSize);
  inspection.crc = crc32FromOffset(file, inspection.headerSkip);
  inspection.detectedFlags = detectHeaderFlags(file, inspection.headerSkip);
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

}  // namespace tarvos
