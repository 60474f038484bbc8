/*
 * Turns a file name into Latin-1, testing for valid UTF-8 first; other names go through wide text
 * on Windows and pass unchanged elsewhere.
 */
#include "core/file_name_latin1.h"

#include "files/utf8.h"
#ifdef _WIN32
#include "files/wide_text.h"
#endif

namespace tarvos {
namespace {

#ifdef _WIN32
// UTF-16 to Latin-1: a surrogate pair is one character beyond Latin-1, so one '?'.
std::string wideToLatin1(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    const bool highSurrogate = c >= 0xD800 && c <= 0xDBFF;
    // Steps over the low half so that the pair adds one '?'; a lone surrogate also becomes '?'.
    if (highSurrogate && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) ++i;
    bytes += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return bytes;
}
#endif

}  // namespace

std::string fileNameToLatin1(std::string_view fileName) {
  if (isValidUtf8(fileName)) return utf8ToLatin1(fileName);
#ifdef _WIN32
  return wideToLatin1(toWide(fileName));
#else
  return std::string(fileName);
#endif
}

}  // namespace tarvos
