/*
 * Shifts split each value into bytes, so the host's byte order doesn't matter; the sink writer
 * goes through the buffer one.
 */
#pragma once
// Numbers in the cartridge image are 32-bit little-endian.
#include <array>
#include <cstdint>

#include "files/byte_sink.h"

namespace tarvos {

// The caller provides four writable bytes, unaligned if need be; 0x12345678 becomes 78 56 34 12.
inline void storeLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

inline bool writeLittleEndian32(ByteSink& out, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes;
  storeLittleEndian32(bytes.data(), value);
  return out.write(bytes.data(), bytes.size());
}

}  // namespace tarvos
