#pragma once
// An initialization file as a list of lines, read and changed key by key the way the Windows
// private-profile functions treat such files. No library offers these semantics (in-place
// updates that keep every other line, first match wins, case-insensitive names), so this is
// our own.
//
// Reading a line:
//   - "[name]" (blanks allowed around it) opens section name; the text up to the last ']'
//     counts, anything after it is ignored.
//   - "key=value" belongs to the section above it; the key is the text before the first '=',
//     the value everything after it, both with surrounding blanks removed. A value enclosed in
//     a pair of double quotes loses them, so values may keep blanks at their ends.
//     (The Windows functions take off a pair of single quotes too; this reader keeps them.)
//   - Any other line (comments, blank lines, odd text) is carried along and never interpreted.
// Sections and keys compare without regard to ASCII case. When a section or a key occurs more
// than once, the first one counts, for reads and writes alike.
// Lines may end with LF or CR LF; the text written always uses CR LF. A UTF-8 byte order mark
// at the start is kept and not taken as part of the first line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvos {

class IniFile {
public:
  static IniFile parse(std::string_view text);

  // The value of key in section; none when the section or the key is missing.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;

  // Replaces the value of the first matching key in place, or adds the key after the last key
  // line of the section, or adds the section with the key at the end. Refuses (false, nothing
  // changed) names and values that the file could not give back: a line break anywhere, an
  // empty key, a key with '=' or surrounding blanks, a section with ']' or surrounding blanks.
  bool set(std::string_view section, std::string_view key, std::string_view value);

  // Adds a section the file does not have yet, with its keys (distinct) in order, at the end:
  // the lines set() would add key by key, made in one pass where set() looks every key up.
  // Refuses (false, nothing changed) what set() refuses, and a section the file already has.
  bool addSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& keys);

  // Replaces the keys of the first matching section that drop(key) selects with keys (in
  // order, each once), put where the first of the dropped ones was, else after the section's
  // last key line; a missing section is added with them at the end. One pass, however many
  // keys. Refuses (false, nothing changed) what set() refuses.
  bool replaceKeys(std::string_view section, const std::function<bool(std::string_view key)>& drop,
                   const std::vector<std::pair<std::string, std::string>>& keys);

  // The line set() and addSection() add for key and value (without its line end); none when
  // they would refuse them.
  static std::optional<std::string> keyLine(std::string_view key, std::string_view value);

  // Calls visit(key, value) for every key of the first matching section, in file order.
  void forEachKey(std::string_view section,
                  const std::function<void(std::string_view key, std::string_view value)>& visit) const;

  // The whole file, every line ended by CR LF.
  std::string text() const;

private:
  std::string byteOrderMark_;
  std::vector<std::string> lines_;  // without their line ends
};

// Equal texts when ASCII letters are compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tarvos
