#pragma once
// The image the image-reading targets work on, made from a fuzz input.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvos::fuzz {

// When the first byte is even, the four built-in graphics blocks (engine size 0) followed by the
// rest of the input as the game count and records, so that records of any bytes are reached;
// when it is odd, the rest of the input is the whole image. Empty for an empty input.
std::vector<std::uint8_t> craftedImage(const std::uint8_t* data, std::size_t size);

// Writes the bytes as the file at path, replacing it.
void writeScratchFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tarvos::fuzz
