#include "line_format.h"

#include <algorithm>
#include <array>

#include "core/scan_number.h"
#include "files/utf8.h"

namespace tarvos::database_lines {
namespace {

// "%X" of value, with leading zeros up to minDigits ("%08X" for 8).
void appendHex(std::string& out, std::uint32_t value, int minDigits = 1) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) out += '0';
  while (count > 0) out += digits[--count];
}

// The key's text as the comparison takes it: a title read from a line with '|', CR and LF made
// spaces, as setTitle makes them; spare holds the copy when one is needed.
std::string_view comparedText(const TitleKey& key, std::array<char, kTitleMaxLength>& spare) {
  if (!key.asRead || std::all_of(key.text.begin(), key.text.end(), isTitleSafe)) return key.text;
  const std::size_t length = std::min(key.text.size(), spare.size());
  std::transform(key.text.begin(), key.text.begin() + static_cast<std::ptrdiff_t>(length), spare.begin(),
                 [](char c) { return isTitleSafe(c) ? c : ' '; });
  return std::string_view(spare.data(), length);
}

}  // namespace

std::optional<LineHead> scanHead(std::string_view line) {
  std::size_t pos = 0;
  const auto crc = scanHex(line, pos);
  if (!crc || (*crc == 0 && !line.starts_with("00000000|"))) return std::nullopt;
  if (line.size() > kLongestPatch) {
    const std::size_t lastBar = line.rfind('|');
    if (lastBar != std::string_view::npos && line.size() - lastBar > kLongestPatch &&
        line.find('=', lastBar) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  LineHead head;
  head.crc = *crc;
  head.titleStart = head.titleEnd = pos;
  if (pos < line.size() && line[pos] == '|') {
    head.hasTitle = true;
    head.titleStart = pos + 1;
    head.titleEnd = std::min(line.find_first_of("|\n", head.titleStart), line.size());
  }
  return head;
}

bool isLatin1WrittenAsUtf8(std::string_view field) {
  bool beyondAscii = false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte < 0x80) continue;
    // U+0080 to U+00FF are the two-byte forms led by C2 and C3; any other lead is beyond Latin-1.
    if ((byte != 0xC2 && byte != 0xC3) || i + 1 == field.size() ||
        (static_cast<unsigned char>(field[i + 1]) & 0xC0) != 0x80) {
      return false;
    }
    beyondAscii = true;
    ++i;
  }
  return beyondAscii;
}

std::optional<GameSettings> parseLine(std::string_view line, bool* fromUtf8) {
  if (fromUtf8) *fromUtf8 = false;
  const auto head = scanHead(line);
  if (!head) return std::nullopt;

  GameSettings record;
  record.crc = head->crc;
  std::uint32_t numbers[6] = {};
  if (head->hasTitle) {
    const std::string_view field = line.substr(head->titleStart, head->titleEnd - head->titleStart);
    const bool utf8 = isLatin1WrittenAsUtf8(field);
    if (fromUtf8) *fromUtf8 = utf8;
    setTitle(record, utf8 ? std::string_view(utf8ToLatin1(field)) : field);
    std::size_t pos = head->titleEnd;
    for (auto& number : numbers) {
      if (pos >= line.size() || line[pos] != '|') break;
      ++pos;
      const auto value = scanHex(line, pos);
      if (!value) break;
      number = *value;
    }
  }
  record.flags = numbers[0];
  record.evenMoreSettings = numbers[1];
  record.scrollAddress1 = numbers[2];
  record.scrollAddress2 = numbers[3];
  record.scrollScale = static_cast<std::int32_t>(numbers[4]);
  record.scrollOffset = static_cast<std::int32_t>(numbers[5]);

  const auto lastBar = line.rfind('|');
  if (lastBar != std::string_view::npos) {
    const std::string_view tail = line.substr(lastBar);
    if (tail.find('=') != std::string_view::npos) {
      auto text = std::make_shared<std::string>(tail);
      if (text->back() != '\n') text->push_back('\n');
      record.patchText = std::move(text);
    }
  }
  return record;
}

bool isBlank(std::string_view body) { return body.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

std::string_view titleView(const GameSettings& record) {
  const auto end = std::find(record.title.begin(), record.title.end(), '\0');
  return std::string_view(record.title.data(), static_cast<std::size_t>(end - record.title.begin()));
}

void appendLine(std::string& out, const GameSettings& record) {
  appendHex(out, record.crc, 8);
  out += '|';
  // A title never holds '|', CR or LF; one that was put into the record by hand is written
  // with spaces in their place so that the line still reads back field by field.
  for (const char c : titleView(record)) out += isTitleSafe(c) ? c : ' ';
  for (const std::uint32_t number :
       {record.flags, record.evenMoreSettings, record.scrollAddress1, record.scrollAddress2,
        static_cast<std::uint32_t>(record.scrollScale), static_cast<std::uint32_t>(record.scrollOffset)}) {
    out += '|';
    appendHex(out, number);
  }
  const std::string_view ending = record.patchText ? std::string_view(*record.patchText) : "\n";
  // Line breaks are LF in memory and CR LF in the file, on every platform.
  for (const char c : ending) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // A patch text read from the file ends with its line break; one that does not must still
  // end its line, or the next record would run into it.
  if (ending.empty() || ending.back() != '\n') out += "\r\n";
}

TitleKey keyOfField(std::string_view field) {
  field = field.substr(0, std::min(field.find('\0'), kTitleMaxLength));
  return {field, true};
}

int compareKeys(const TitleKey& a, const TitleKey& b) {
  std::array<char, kTitleMaxLength> spareA, spareB;
  return compareTitles(comparedText(a, spareA), comparedText(b, spareB));
}

}  // namespace tarvos::database_lines
