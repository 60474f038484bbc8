/*
 * Converts between byte strings and UTF-16 through the Windows API, reading bytes as UTF-8 when
 * they are valid and in the ANSI code page otherwise.
 */
#include "core/wide_text.h"

#include <windows.h>

namespace tarvos {
namespace {

std::wstring decode(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // The explicit size keeps a terminator out of the count, so length fits the string exactly.
  const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  // Empty text is settled first, since the API fails on a size of 0.
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

std::wstring toWide(std::string_view utf8) {
  // With flags 0 malformed bytes would become U+FFFD instead of failing, hence the strict check
  // first.
  if (isValidUtf8(utf8)) return decode(CP_UTF8, 0, utf8);
  return decode(CP_ACP, 0, utf8);
}

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace tarvos
