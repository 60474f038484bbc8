#pragma once
// Number reading with the rules of the C library's scanf conversions, which the database file,
// the patch texts and the settings panel rely on. Both readers skip leading white space, take an
// optional sign, and give the value modulo 2^32 ('-' gives the two's complement). They return
// none when no digit can be read; on success pos is moved past the number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvos {

// "%x": hexadecimal digits of either case after an optional 0x or 0X.
std::optional<std::uint32_t> scanHex(std::string_view text, std::size_t& pos);

// "%i": 0x or 0X starts hexadecimal digits, a leading 0 octal ones, anything else decimal.
std::optional<std::uint32_t> scanInteger(std::string_view text, std::size_t& pos);

}  // namespace tarvos
