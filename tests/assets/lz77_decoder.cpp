/*
 * Decodes an LZ77 stream into a result that carries either an error text or the whole output.
 * After the four-byte header, a flag byte announces up to eight tokens, highest bit first: 0 is a
 * literal byte, 1 a two-byte back reference into the output so far. An early return leaves
 * streamEnd at 0 and keeps the bytes decoded until then.
 */
#include "lz77_decoder.h"

#include <algorithm>

namespace tarvos::test {

Lz77Decoded decodeLz77(std::span<const std::uint8_t> stream) {
  Lz77Decoded result;
  if (stream.size() < 4 || stream[0] != 0x10) {
    result.error = "no LZ77 header";
    return result;
  }
  const std::size_t length = stream[1] | stream[2] << 8 | stream[3] << 16;
  std::size_t at = 4;
  auto next = [&](std::uint8_t& byte) {
    if (at >= stream.size()) return false;
    byte = stream[at++];
    return true;
  };
  std::vector<std::uint8_t>& out = result.bytes;
  while (out.size() < length) {
    std::uint8_t flags = 0;
    if (!next(flags)) {
      result.error = "stream ends before a flag byte";
      return result;
    }
    for (int bit = 7; bit >= 0 && out.size() < length; --bit) {
      std::uint8_t first = 0;
      if (!next(first)) {
        result.error = "stream ends inside a group";
        return result;
      }
      if ((flags >> bit & 1) == 0) {
        out.push_back(first);
        continue;
      }
      std::uint8_t second = 0;
      if (!next(second)) {
        result.error = "stream ends inside a back reference";
        return result;
      }
      // The bytes F0 01 mean 15 + 3 = 18 bytes from 1 + 1 = 2 back.
      const std::size_t count = (first >> 4) + 3u;
      const std::size_t distance = ((first & 0x0Fu) << 8 | second) + 1u;
      if (distance > out.size()) {
        result.error = "back reference before the start";
        return result;
      }
      if (count > length - out.size()) {
        result.error = "back reference past the stated length";
        return result;
      }
      result.smallestDistance =
          result.smallestDistance == 0 ? distance : std::min(result.smallestDistance, distance);
      // Copying one byte at a time lets a reference read what it has just written: at distance 2,
      // A B grows to A B A B.
      for (std::size_t i = 0; i < count; ++i) out.push_back(out[out.size() - distance]);
    }
  }
  result.streamEnd = at;
  return result;
}

}  // namespace tarvos::test
