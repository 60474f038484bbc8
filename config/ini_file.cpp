/*
 * Keeps the text as a list of lines and works out what each one means only when a lookup or edit
 * walks over it. The interpret function decides that for readers and writers alike, so both agree
 * on where a section starts and which key comes first. Edits check names and values before
 * touching the stored lines, so a refusal leaves them unchanged. The quoting in encodeValue makes
 * up for the pair interpret strips, so a stored value reads back the same.
 */
#include "ini_file.h"

#include <cstddef>
#include <iterator>

namespace tarvos {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

bool hasSurroundingBlanks(std::string_view text) {
  return !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
}

// The length test keeps a lone double quote from counting as both ends of a pair.
bool isQuoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// What one line means; the views point into the line.
struct LineMeaning {
  enum class Kind { Other, Section, Key } kind = Kind::Other;
  std::string_view name;  // section name or key
  std::string_view value;
  // Counted in the untrimmed line, and at the opening quote when there is one, so that set can
  // keep everything before it.
  std::size_t valueStart = 0;  // where the stored value text begins in the line
};

LineMeaning interpret(std::string_view line) {
  LineMeaning meaning;
  const std::string_view trimmed = trim(line);
  if (!trimmed.empty() && trimmed.front() == '[') {
    // The last bracket closes the name, so "[a]b] x" is section "a]b"; without a closing bracket
    // the line may still be a key, as "[a=1" is key "[a".
    const std::size_t close = trimmed.rfind(']');
    if (close != trimmed.npos) {
      meaning.kind = LineMeaning::Kind::Section;
      meaning.name = trim(trimmed.substr(1, close - 1));
      return meaning;
    }
  }
  // Searches the untrimmed line so that offsets fit it: in "a = 5" equals is 2 and valueStart ends
  // at 4.
  const std::size_t equals = line.find('=');
  if (equals == line.npos) return meaning;
  const std::string_view key = trim(line.substr(0, equals));
  if (key.empty()) return meaning;
  meaning.kind = LineMeaning::Kind::Key;
  meaning.name = key;
  meaning.valueStart = equals + 1;
  while (meaning.valueStart < line.size() && isBlank(line[meaning.valueStart])) {
    ++meaning.valueStart;
  }
  std::string_view value = trim(line.substr(equals + 1));
  if (isQuoted(value)) value = value.substr(1, value.size() - 2);
  meaning.value = value;
  return meaning;
}

// The stored form of a value: quoted when reading would otherwise change it.
std::string encodeValue(std::string_view value) {
  // A value that already has quotes gets a second pair: "x" with its quotes is stored as ""x"" and
  // loses only the outer ones on reading.
  if (hasSurroundingBlanks(value) || isQuoted(value)) {
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.push_back('"');
    quoted.append(value);
    quoted.push_back('"');
    return quoted;
  }
  return std::string(value);
}

bool isBlankLine(std::string_view line) { return trim(line).empty(); }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile file;
  if (text.starts_with(kByteOrderMark)) {
    file.byteOrderMark_ = kByteOrderMark;
    text.remove_prefix(kByteOrderMark.size());
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no line feed, and a final line feed adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    file.lines_.emplace_back(line);
  }
  return file;
}

// The views passed to visit point into the stored lines, so visit must copy what it keeps. A
// repeated key is visited each time it occurs.
void IniFile::forEachKey(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
  bool inSection = false;
  for (const std::string& line : lines_) {
    const LineMeaning meaning = interpret(line);
    if (meaning.kind == LineMeaning::Kind::Section) {
      if (inSection) return;  // only the first matching section counts
      inSection = equalsIgnoringCase(meaning.name, section);
    } else if (inSection && meaning.kind == LineMeaning::Kind::Key) {
      visit(meaning.name, meaning.value);
    }
  }
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  std::optional<std::string> found;
  forEachKey(section, [&](std::string_view name, std::string_view value) {
    // The walk cannot be stopped early, so the test on found makes the first match win.
    if (!found && equalsIgnoringCase(name, key)) found = std::string(value);
  });
  return found;
}

namespace {

// Names and values the file could give back as they are.
bool storableSection(std::string_view section) {
  return !hasLineBreak(section) && section.find(']') == section.npos && !hasSurroundingBlanks(section);
}

bool storableKey(std::string_view key) {
  // A leading bracket is refused because the value could close it: key "[a" with value "b]" would
  // make "[a=b]", which reads as a section. An equals sign would cut the key short on reading.
  return !key.empty() && !hasLineBreak(key) && key.find('=') == key.npos && key.front() != '[' &&
         !hasSurroundingBlanks(key);
}

}  // namespace

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  if (!storableSection(section) || !storableKey(key) || hasLineBreak(value)) return false;

  const std::string stored = encodeValue(value);
  std::optional<std::size_t> header;   // line of the first matching section
  std::optional<std::size_t> lastKey;  // its last key line
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LineMeaning meaning = interpret(lines_[i]);
    if (meaning.kind == LineMeaning::Kind::Section) {
      if (header) break;
      if (equalsIgnoringCase(meaning.name, section)) header = i;
    } else if (header && meaning.kind == LineMeaning::Kind::Key) {
      if (equalsIgnoringCase(meaning.name, key)) {
        // Keep the key as spelt and the blanks before the value; replace the rest.
        lines_[i] = lines_[i].substr(0, meaning.valueStart) + stored;
        return true;
      }
      // Comments and blank lines do not move this, so a new key goes before those that trail the
      // section.
      lastKey = i;
    }
  }

  std::string line = std::string(key) + "=" + stored;
  if (header) {
    // With header at 0 and the last key at 2, the new line goes in at 3; a section without keys
    // takes it right under its header.
    const std::size_t at = (lastKey ? *lastKey : *header) + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
  }
  // Sets the new section apart by a blank line unless the file is empty or already ends with one.
  if (!lines_.empty() && !isBlankLine(lines_.back())) lines_.emplace_back();
  std::string sectionLine = "[";
  sectionLine.append(section);
  sectionLine.push_back(']');
  lines_.push_back(std::move(sectionLine));
  lines_.push_back(std::move(line));
  return true;
}

bool IniFile::addSection(std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& keys) {
  if (!storableSection(section)) return false;
  for (const auto& [key, value] : keys) {
    if (!storableKey(key) || hasLineBreak(value)) return false;
  }
  for (const std::string& line : lines_) {
    const LineMeaning meaning = interpret(line);
    if (meaning.kind == LineMeaning::Kind::Section && equalsIgnoringCase(meaning.name, section)) return false;
  }
  if (!lines_.empty() && !isBlankLine(lines_.back())) lines_.emplace_back();
  std::string sectionLine = "[";
  sectionLine.append(section);
  sectionLine.push_back(']');
  lines_.push_back(std::move(sectionLine));
  // keyLine refuses just what the first loop refused, so it has a line for each pair here.
  for (const auto& [key, value] : keys) lines_.push_back(*keyLine(key, value));
  return true;
}

bool IniFile::replaceKeys(std::string_view section, const std::function<bool(std::string_view key)>& drop,
                          const std::vector<std::pair<std::string, std::string>>& keys) {
  if (!storableSection(section)) return false;
  // Built in full before any stored line is moved, since a refused pair must leave the file as it
  // was.
  std::vector<std::string> added;
  added.reserve(keys.size());
  for (const auto& [key, value] : keys) {
    std::optional<std::string> line = keyLine(key, value);
    if (!line) return false;
    added.push_back(std::move(*line));
  }
  std::optional<std::size_t> header;        // line of the first matching section
  std::optional<std::size_t> firstDropped;  // where the first dropped key was, in the lines kept
  std::optional<std::size_t> sectionEnd;    // the line after the section's last one
  std::vector<std::string> kept;
  kept.reserve(lines_.size() + added.size());
  bool inSection = false;
  for (std::string& line : lines_) {
    const LineMeaning meaning = interpret(line);
    if (meaning.kind == LineMeaning::Kind::Section) {
      if (inSection) sectionEnd = kept.size();
      // Once header is set no later section can match, so keys in a duplicate section are kept.
      inSection = !header && equalsIgnoringCase(meaning.name, section);
      if (inSection) header = kept.size();
    } else if (inSection && meaning.kind == LineMeaning::Kind::Key && drop(meaning.name)) {
      // An index among the kept lines: dropping 1 and 2 from "[s]", "1=a", "x=b", "2=c" gives 1,
      // so the new keys land between "[s]" and "x=b".
      if (!firstDropped) firstDropped = kept.size();
      continue;
    }
    kept.push_back(std::move(line));
  }
  // A section that runs to the end of the file has no following header to close it; without this,
  // sectionEnd would be empty when read below.
  if (inSection) sectionEnd = kept.size();
  lines_ = std::move(kept);
  std::size_t place = 0;
  if (firstDropped) {
    place = *firstDropped;
  } else if (header) {
    // After the section's last line that is not blank: blank lines before the next section stay
    // between them.
    place = *sectionEnd;
    while (place > *header + 1 && isBlankLine(lines_[place - 1])) --place;
  } else {
    if (!lines_.empty() && !isBlankLine(lines_.back())) lines_.emplace_back();
    std::string sectionLine = "[";
    sectionLine.append(section);
    sectionLine.push_back(']');
    lines_.push_back(std::move(sectionLine));
    place = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(place), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  return true;
}

std::optional<std::string> IniFile::keyLine(std::string_view key, std::string_view value) {
  if (!storableKey(key) || hasLineBreak(value)) return std::nullopt;
  std::string line(key);
  line += '=';
  line += encodeValue(value);
  return line;
}

std::string IniFile::text() const {
  std::size_t size = byteOrderMark_.size();
  // Two more bytes for each line's CR LF, so the reservation covers the whole text.
  for (const std::string& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  text += byteOrderMark_;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace tarvos
