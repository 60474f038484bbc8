#pragma once
// The LZ77 stream format that the Game Boy Advance BIOS decompresses (SWI 0x11 and 0x12): a
// header byte 0x10, the decompressed length in 24 bits little-endian, then groups of one flag
// byte (most significant bit first, 1 = back reference) and up to eight tokens. A literal is one
// byte; a back reference is two bytes holding length - 3 in the top four bits and distance - 1
// in the lower twelve bits. The asset generator, the asset commands, the preview and the tests
// all compress and decompress through this one codec.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvos {

inline constexpr std::uint8_t kLz77Tag = 0x10;
inline constexpr std::size_t kLz77HeaderSize = 4;
inline constexpr std::size_t kLz77MinLength = 3;
inline constexpr std::size_t kLz77MaxLength = 18;
// The BIOS also accepts distance 1, but its VRAM variant writes 16 bits at a time and would then
// read the half-word it is still assembling; distance 2 or more is safe for both variants.
inline constexpr std::size_t kLz77MinDistance = 2;
inline constexpr std::size_t kLz77MaxDistance = 4096;
// The header stores the length in 24 bits.
inline constexpr std::size_t kLz77MaxInput = 0xFFFFFF;

// The whole stream for input (at most kLz77MaxInput bytes), header included, with no padding.
// The parse is chosen for the fewest bits (9 per literal, 17 per reference), which is within a
// few flag bits of the smallest stream; the result depends on the input alone. Every back
// reference reaches at least kLz77MinDistance bytes back.
std::vector<std::uint8_t> compressLz77(std::span<const std::uint8_t> input);

struct Lz77Decoded {
  std::string error;  // empty when the stream decodes; otherwise what is wrong with it
  std::vector<std::uint8_t> bytes;
  std::size_t streamEnd = 0;         // offset just past the last byte the decoder read
  std::size_t smallestDistance = 0;  // of all back references; 0 when there are none
  bool ok() const { return error.empty(); }
};

// Decodes a stream as the BIOS does, but refuses what the BIOS would misread: a missing header,
// a stream that ends before the stated length is reached (an underrun), a back reference before
// the first byte, and a back reference that runs past the stated length (an overrun, which the
// BIOS would write beyond its buffer). The bytes after streamEnd are not read: a stream may be
// padded, as every asset file is.
Lz77Decoded decompressLz77(std::span<const std::uint8_t> stream);

}  // namespace tarvos
