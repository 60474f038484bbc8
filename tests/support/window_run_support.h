#pragma once
// Shared by the whole-window runs of the builder on each platform's window: the games they add
// and what they read back from the images those runs write.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/rom_file.h"  // crc32
#include "support/test_support.h"

namespace tarvos::test {

inline constexpr std::uint32_t kRunRomSize = 65536;
inline constexpr std::size_t kRunFirstRecord = 359216;  // behind the built-in assets and the game count

// The title in the 64-byte header that starts at record.
inline std::string headerTitle(const Bytes& image, std::size_t record) {
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(record);
  return std::string(begin, std::find(begin, begin + 32, std::uint8_t{0}));
}

// 64 KiB of bytes that differ from game to game, so that each has a CRC-32 of its own.
inline Bytes romBytes(int seed) {
  Bytes bytes(kRunRomSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + static_cast<std::size_t>(seed) * 13);
  }
  return bytes;
}

inline std::uint32_t romCrc(int seed) {
  const Bytes bytes = romBytes(seed);
  return crc32(bytes.data(), bytes.size());
}

// A tarvos.ini that remembers the games at paths, with "remember the list" ticked or not.
inline std::string rememberedListText(const std::vector<std::string>& paths, bool ticked) {
  std::string ini = std::string("[config]\r\nsavelist=") + (ticked ? "1" : "0") +
                    "\r\n[romlist]\r\ncount=" + std::to_string(paths.size()) + "\r\n";
  for (std::size_t i = 0; i < paths.size(); ++i) ini += std::to_string(i) + "=" + paths[i] + "\r\n";
  return ini;
}

}  // namespace tarvos::test
