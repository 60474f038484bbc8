/*
 * Converts text unit by unit in both directions, so its length never changes.
 */
#include "ui/win32/latin1_text.h"

namespace tarvos::win32 {

std::wstring latin1ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // Unsigned first: a signed char 0xE9 would otherwise widen to 0xFFE9.
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string wideToLatin1(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // A surrogate pair becomes two '?'.
  for (const wchar_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return bytes;
}

}  // namespace tarvos::win32
