#pragma once
// Compression into the LZ77 stream format that the Game Boy Advance BIOS decompresses
// (SWI 0x11 and 0x12): a header byte 0x10, the decompressed length in 24 bits little-endian,
// then groups of one flag byte (most significant bit first, 1 = back reference) and up to eight
// tokens. A literal is one byte; a back reference is two bytes holding length - 3 in the top
// four bits and distance - 1 in the lower twelve bits.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvos::assetgen {

inline constexpr std::uint8_t kLz77Tag = 0x10;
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
// few flag bits of the smallest stream; the result depends on the input alone.
std::vector<std::uint8_t> compressLz77(std::span<const std::uint8_t> input);

}  // namespace tarvos::assetgen
