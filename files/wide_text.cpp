/*
 * Converts between UTF-8 and UTF-16, asking Windows first for the length and then for the text; a
 * conversion that fails gives an empty text.
 */
#include "files/wide_text.h"

#include <windows.h>

namespace tarvos {
namespace {

std::wstring decode(UINT codePage, std::string_view bytes) {
  // MultiByteToWideChar treats a size of 0 as an error.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
  // Checked first because, with flags 0, CP_UTF8 replaces bad bytes instead of failing, which
  // would garble an ANSI name.
  if (isValidUtf8(utf8)) return decode(CP_UTF8, utf8);
  return decode(CP_ACP, utf8);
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
