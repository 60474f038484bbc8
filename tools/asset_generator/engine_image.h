#pragma once
// A stand-in engine image: a valid Game Boy Advance cartridge image of our own that shows a
// dark blue screen and then waits forever. The real engine is supplied by the user as a file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvos::assetgen {

inline constexpr std::size_t kEngineImageSize = 332888;
inline constexpr std::size_t kHeaderTitleOffset = 0xA0;
inline constexpr std::size_t kHeaderTitleLength = 12;
inline constexpr std::size_t kHeaderFixedValueOffset = 0xB2;
inline constexpr std::uint8_t kHeaderFixedValue = 0x96;
inline constexpr std::size_t kHeaderChecksumOffset = 0xBD;
inline constexpr std::size_t kEntryPointOffset = 0xC0;

// The complement check of the cartridge header: minus the sum of bytes 0xA0 to 0xBC, minus 0x19.
std::uint8_t headerChecksum(std::span<const std::uint8_t> image);

// kEngineImageSize bytes: a branch to the entry point, the header (title "TARVOS"; the logo
// area 0x04 to 0x9F left zero, so no third-party bytes), the program at the entry point and
// zeros to the end.
std::vector<std::uint8_t> makeEngineImage();

}  // namespace tarvos::assetgen
