#pragma once
// Byte patches carried as text: "|" then entries "offset=pairs" (hexadecimal), each run of
// byte pairs ended by one non-digit character.
#include <cstdint>
#include <string>

namespace tarvos {

// first * 16 + second for two of the digits 0-9 and A-F (capitals only), else -1.
int hexPairValue(char first, char second);

// Upper-cases text in place, then stores each pair at its offset inside data[0, size).
// Pairs outside the data are read over without being stored.
void applyPatchText(std::uint8_t* data, std::int32_t size, std::string& text);

}  // namespace tarvos
