/*
 * Turns crcs, numbers and option bits into the text the tool prints; flagNames falls back on
 * hexText for the bits that have no name in its table.
 */
#include "text_format.h"

#include <cstdio>

#include "core/game.h"

namespace tarvos::cli {

std::string crcText(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

std::string hexText(std::uint32_t value, int digits) {
  // Room for the prefix, eight digits and the terminator; a digits value above 21 would be cut by
  // snprintf.
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
  return text;
}

std::string flagNames(std::uint32_t flags) {
  static constexpr struct {
    std::uint32_t bit;
    const char* name;
  } kNames[] = {{FLAG_MODE21, "Mode 21"},
                {FLAG_PAL, "PAL"},
                {FLAG_SRAM, "SRAM"},
                {FLAG_DIFFERENCE, "Difference"},
                {FLAG_16BIT, "16 bits"}};
  std::string names;
  const auto add = [&](const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  for (const auto& [bit, name] : kNames) {
    if (flags & bit) add(name);
  }
  // Padded to four digits, so bit 5 alone reads "other bits 0x0020".
  if (const std::uint32_t other = flags & 0xFFE0u) add("other bits " + hexText(other, 4));
  if (moreSettings(flags) != 0) add("More settings " + hexText(moreSettings(flags), 4));
  return names.empty() ? "none" : names;
}

}  // namespace tarvos::cli
