#pragma once
// How the tool writes numbers and option bits in its text output.
#include <cstdint>
#include <string>

namespace tarvos::cli {

// A crc as the database file writes it: 8 upper-case hexadecimal digits.
std::string crcText(std::uint32_t crc);

// "0x" and at least `digits` lower-case hexadecimal digits, as the settings panel shows numbers.
std::string hexText(std::uint32_t value, int digits);

// The names of the option bits that are set, e.g. "Mode 21, SRAM", "none" when none is, with
// "More settings 0x1234" for bits 16 to 31 and "other bits 0x20" for bits 5 to 15.
std::string flagNames(std::uint32_t flags);

}  // namespace tarvos::cli
