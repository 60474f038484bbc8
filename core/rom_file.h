#pragma once
// What the tool learns from a ROM file: its rounded size, whether a 512-byte copier header
// leads it, the CRC-32 of the data behind that header, and the layout, region and battery-save
// bits from the SNES internal header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "files/file.h"

namespace tarvos {

// The size of the copier header some dumps carry in front of the ROM data.
inline constexpr std::uint32_t kCopierHeaderSize = 512;

// A length rounded up to a multiple of 4, as every block of an image is.
constexpr std::uint64_t roundedToFour(std::uint64_t length) { return (length + 3) & ~std::uint64_t{3}; }

// The file's length rounded up to a multiple of 4; leaves the file positioned at its end.
std::uint32_t roundedFileSize(std::FILE* file);

// 512 when the rounded size leaves at least 512 bytes over a multiple of 32768, else 0.
std::uint32_t copierHeaderSkip(std::uint32_t roundedSize);

// CRC-32 (IEEE 802.3 / PKZIP) of the file's bytes from offset to its end; 0 for no bytes.
std::uint32_t crc32FromOffset(std::FILE* file, std::uint64_t offset);

// CRC-32 of a memory block, continuing from crc (0 to start).
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// FLAG_MODE21, FLAG_PAL and FLAG_SRAM as the internal header gives them. Bytes of a header
// window that lie beyond the end of the file count as zero.
std::uint32_t detectHeaderFlags(std::FILE* file, std::uint32_t headerSkip);

struct RomInspection {
  std::uint64_t length = 0;
  std::uint32_t roundedSize = 0;
  std::uint32_t headerSkip = 0;
  std::uint32_t crc = 0;
  std::uint32_t detectedFlags = 0;
  // Whether either header window passes its layout test: the file has a plausible SNES header.
  bool headerFound = false;
  // The number of data bytes the image carries for the game.
  std::uint32_t romSize() const { return roundedSize - headerSkip; }
};

// The four inspections of an open file, which is read once from its start to its end.
RomInspection inspectRom(std::FILE* file);
// The same, for a file whose length the caller has taken already.
RomInspection inspectRom(std::FILE* file, std::uint64_t length);

// The longest file whose rounded size still fits 32 bits. Longer files cannot be games: their
// sizes would wrap, and no image could hold them anyway.
inline constexpr std::uint64_t kMaxRomFileLength = 0xFFFFFFFC;

// Opens a ROM file for inspection: a regular file of at most kMaxRomFileLength bytes, or null.
FilePtr openRomFile(const std::string& path);

// Opens and inspects a file; none when openRomFile refuses it.
std::optional<RomInspection> inspectRomFile(const std::string& path);

// The same four inspections of a ROM held in memory (a member read from an archive).
RomInspection inspectRomData(std::span<const std::uint8_t> data);
// The same for a ROM of length bytes of which only the data behind its copier header is in
// memory, as body (the real bytes, no pad).
RomInspection inspectRomBody(std::uint64_t length, std::span<const std::uint8_t> body);

// Whether either header window of the file, behind headerSkip bytes, passes its layout test;
// reads only the two windows. Leaves the file positioned anywhere.
bool hasPlausibleHeader(std::FILE* file, std::uint32_t headerSkip);

// Whether either header window of the data passes its layout test (Mode 20 or Mode 21).
bool passesLayoutTestInData(std::span<const std::uint8_t> data);

}  // namespace tarvos
