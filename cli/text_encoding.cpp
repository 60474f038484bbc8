#include "text_encoding.h"

#include <clocale>
#include <cstring>

#if !defined(_WIN32)
#include <langinfo.h>
#endif

namespace tarvos::cli {

std::string pathToUtf8(std::string_view path) {
  return isValidUtf8(path) ? std::string(path) : latin1ToUtf8(path);
}

bool localeIsUtf8() {
#if defined(_WIN32)
  return false;
#else
  // The program starts in the "C" locale; the environment's choice is only looked at here, and
  // put back, so that number formatting elsewhere stays as it is.
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_CTYPE, "")) return false;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
#endif
}

std::string terminalText(std::string_view bytes, bool utf8Terminal) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // C0 controls and DEL everywhere; the C1 controls too where they would become U+0080..U+009F.
    const bool control = byte < 0x20 || byte == 0x7F || (utf8Terminal && byte >= 0x80 && byte < 0xA0);
    shown += control ? '?' : c;
  }
  return utf8Terminal ? latin1ToUtf8(shown) : shown;
}

}  // namespace tarvos::cli
