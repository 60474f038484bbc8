#pragma once
// Builds the bytes of ROM files for the inspection tests: a filler pattern, and the four bytes
// of an SNES header window that the detection reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarvos::test {

inline constexpr std::size_t kLoRomWindow = 0x7FD0;
inline constexpr std::size_t kHiRomWindow = 0xFFD0;

// The bytes of a header window that decide the layout, the region and the battery save.
struct HeaderWindow {
  std::uint8_t mapMode = 0;    // byte 5
  std::uint8_t sramSize = 0;   // byte 8
  std::uint8_t country = 0;    // byte 9
  std::uint8_t resetHigh = 0;  // byte 45
};

// A window that passes its layout test (0x20 for LoROM, 0x21 for HiROM).
inline HeaderWindow passing(std::uint8_t mapMode, std::uint8_t sramSize = 0, std::uint8_t country = 0) {
  return HeaderWindow{mapMode, sramSize, country, 0x80};
}

// length bytes of a varied pattern, so that a checksum over the wrong range differs.
inline Bytes patternBytes(std::size_t length, std::uint32_t seed = 1) {
  Bytes bytes(length);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Writes a window's bytes at start; bytes that would lie past the end of data are left out.
inline void putWindow(Bytes& data, std::size_t start, const HeaderWindow& window) {
  const auto put = [&](std::size_t at, std::uint8_t value) {
    if (start + at < data.size()) data[start + at] = value;
  };
  put(5, window.mapMode);
  put(8, window.sramSize);
  put(9, window.country);
  put(45, window.resetHigh);
}

// Zero bytes with the window bytes that a test sets; windows start headerSkip bytes in.
inline Bytes romBytes(std::size_t length, std::size_t headerSkip, const HeaderWindow* lo,
                      const HeaderWindow* hi) {
  Bytes data(length, 0);
  if (lo) putWindow(data, headerSkip + kLoRomWindow, *lo);
  if (hi) putWindow(data, headerSkip + kHiRomWindow, *hi);
  return data;
}

// CRC-32/ISO-HDLC computed bit by bit from its definition, independent of the library the
// code uses.
inline std::uint32_t referenceCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
  }
  return ~crc;
}

}  // namespace tarvos::test
