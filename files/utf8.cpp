/*
 * Converts between Latin-1 and UTF-8 and checks UTF-8, byte by byte with no locale. utf8ToLatin1
 * relies on text that isValidUtf8 accepts and doesn't check it itself.
 */
#include "files/utf8.h"

#include <cstdint>

namespace tarvos {

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // The lead byte carries the top two bits, the next the low six: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    // Only a two-byte form with the lead byte C2 or C3 stands for U+0080 to U+00FF.
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
      // The reverse step: C3 A9 gives (3 << 6) | 0x29, which is E9.
      out += static_cast<char>(((lead & 0x03u) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu));
      i += 2;
      continue;
    }
    // The continuation bytes are skipped with their lead, so E2 82 AC gives one '?', not three.
    out += '?';
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t code;
    std::uint32_t minimum;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u, minimum = 0x10000;
    } else {
      return false;
    }
    // A character cut off by the end is invalid, and the loop below can't read past the text.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // The bit patterns alone let overlong forms through: C0 80 decodes to 0, below its minimum of
    // 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace tarvos
