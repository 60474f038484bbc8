#pragma once
// A decoder of the handheld BIOS LZ77 format written for the tests, independent of the
// generator's compressor, and strict: it reports any stream the BIOS would misread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvos::test {

struct Lz77Decoded {
  std::string error;              // empty when the stream decodes
  std::vector<std::uint8_t> bytes;
  std::size_t streamEnd = 0;      // offset just past the last byte the decoder read
  std::size_t smallestDistance = 0;  // of all back references; 0 when there are none
};

Lz77Decoded decodeLz77(std::span<const std::uint8_t> stream);

}  // namespace tarvos::test
