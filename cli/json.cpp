/*
 * Turns byte strings into quoted JSON and joins members into a flat object. Texts and paths share
 * the same escaping of ASCII; they differ in whether bytes from 0x80 up are re-encoded or copied,
 * which a UTF-8 check decides for paths. An object's body begins as an open brace and gets its
 * closing brace only in the string handed out, so members can still be added afterwards.
 */
#include "json.h"

#include <cstdint>
#include <cstdio>

namespace tarvos::cli {
namespace {

void appendEscaped(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
    out += escape;
  } else {
    out += c;
  }
}

void appendLatin1(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) {
    appendEscaped(out, c);
  } else {
    // Two bytes are enough up to 0xFF: 0xE9 gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

// Well-formed UTF-8 as RFC 3629 allows it: no overlong forms, no surrogates, at most U+10FFFF.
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
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the minimum 0x80, and are refused as overlong.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string jsonText(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) appendLatin1(out, c);
  out += '"';
  return out;
}

std::string jsonPath(std::string_view path) {
  if (!isValidUtf8(path)) return jsonText(path);
  std::string out = "\"";
  for (const char c : path) appendEscaped(out, c);
  out += '"';
  return out;
}

JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
  // A size of 1 is the opening brace alone, so the first member gets no comma.
  if (body_.size() > 1) body_ += ',';
  body_ += jsonText(key);
  body_ += ':';
  body_ += json;
  return *this;
}

}  // namespace tarvos::cli
