// 8-bit titles and file names turned into UTF-8 for JSON and for terminals.
#include <gtest/gtest.h>

#include <string>

#include "cli/text_encoding.h"

namespace tarvos::cli {
namespace {

struct TextCase {
  std::string bytes;
  std::string utf8;
};

TEST(Latin1ToUtf8, EachByteBecomesTheCharacterOfTheSameCodePoint) {
  const TextCase cases[] = {
      {"", ""},
      {"SPACE RACE", "SPACE RACE"},
      {std::string("\x00\x01\x1f", 3), std::string("\x00\x01\x1f", 3)},
      {"\x7f", "\x7f"},
      {"CAF\xC9", "CAF\xC3\x89"},                    // É
      {"\x80\xA0\xFF", "\xC2\x80\xC2\xA0\xC3\xBF"},  // every high byte takes two UTF-8 bytes
      {"\xC3\xA9", "\xC3\x83\xC2\xA9"},              // UTF-8 in a title is still taken byte by byte
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(latin1ToUtf8(bytes), utf8) << bytes;
}

TEST(PathToUtf8, KeepsUtf8PathsAndTakesOthersAsLatin1) {
  const TextCase cases[] = {
      {"/roms/Space Race.smc", "/roms/Space Race.smc"},
      {"/roms/caf\xC3\xA9.smc", "/roms/caf\xC3\xA9.smc"},        // valid UTF-8: the same file name
      {"/roms/caf\xE9.smc", "/roms/caf\xC3\xA9.smc"},            // a Latin-1 byte
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // overlong form of '/': not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate: not UTF-8
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF: not UTF-8
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},                          // cut short: not UTF-8
      {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},                  // four bytes: kept
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(pathToUtf8(bytes), utf8) << bytes;
}

TEST(TerminalText, ConvertsForUtf8TerminalsAndNeverPassesControlCharacters) {
  const struct {
    std::string bytes;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"CAF\xC9", true, "CAF\xC3\x89"},
      {"CAF\xC9", false, "CAF\xC9"},  // an 8-bit terminal gets the byte itself
      {"A\x1B[2JB", true, "A?[2JB"},  // an escape sequence would clear the screen
      {"A\x1B[2JB", false, "A?[2JB"},
      {"\t\x7F", false, "??"},
      {"\x9B", true, "?"},  // U+009B is the terminal's one-character escape
      {"\x9B", false, "\x9B"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalText(c.bytes, c.utf8), c.shown) << c.bytes;
}

}  // namespace
}  // namespace tarvos::cli
