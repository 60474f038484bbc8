#pragma once
// The stand-in engine image: the built-in menu of handheld/, a Game Boy Advance program of our
// own that lists the image's games. The build makes it (handheld/CMakeLists.txt); the generator
// checks it and takes it as it is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/status.h"

namespace tarvos::assetgen {

inline constexpr std::size_t kEngineImageSize = 332888;
inline constexpr std::size_t kHeaderTitleOffset = 0xA0;
inline constexpr std::size_t kHeaderFixedValueOffset = 0xB2;
inline constexpr std::uint8_t kHeaderFixedValue = 0x96;
inline constexpr std::size_t kHeaderChecksumOffset = 0xBD;

// The complement check of the cartridge header: minus the sum of bytes 0xA0 to 0xBC, minus 0x19.
std::uint8_t headerChecksum(std::span<const std::uint8_t> image);

// Reads the built menu: exactly kEngineImageSize bytes with the title "TARVOS", the fixed value
// and a complement check that holds; a failure names the file and what is wrong.
Status readEngineImage(const std::string& path, std::vector<std::uint8_t>& image);

}  // namespace tarvos::assetgen
