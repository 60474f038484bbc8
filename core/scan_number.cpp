/*
 * Both readers are fronts for one scanner, which walks the text with a cursor of its own and
 * writes pos back only once it has a number. After none, pos still stands where it did, so the
 * caller can try something else there.
 */
#include "scan_number.h"

namespace tarvos {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds every base, so the one comparison with base ends the number at a foreign character
  // or a digit too large: "089" read with base 0 is octal and gives 0, with pos left on the 8.
  return 99;
}

// base 0 picks the base from the prefix as "%i" does.
std::optional<std::uint32_t> scan(std::string_view text, std::size_t& pos, int base) {
  std::size_t at = pos;
  while (at < text.size() && isSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  const bool hexPrefix =
      at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
  if (base == 0) base = hexPrefix ? 16 : (at < text.size() && text[at] == '0') ? 8 : 10;
  std::size_t digitsStart = at;
  if (base == 16 && hexPrefix) {
    // "0x" with no hex digit after it still reads as the number 0, as scanf does.
    if (at + 2 < text.size() && digitValue(text[at + 2]) < 16) {
      digitsStart = at + 2;
    } else {
      // Only the 0 is consumed; pos is left on the x.
      pos = at + 1;
      return 0u;
    }
  }
  std::uint32_t value = 0;
  std::size_t end = digitsStart;
  while (end < text.size() && digitValue(text[end]) < base) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(text[end]));
    ++end;
  }
  if (end == digitsStart) return std::nullopt;
  pos = end;
  return negative ? 0u - value : value;
}

}  // namespace

std::optional<std::uint32_t> scanHex(std::string_view text, std::size_t& pos) { return scan(text, pos, 16); }

std::optional<std::uint32_t> scanInteger(std::string_view text, std::size_t& pos) {
  return scan(text, pos, 0);
}

}  // namespace tarvos
