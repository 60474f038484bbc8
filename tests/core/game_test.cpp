// Titles, list labels and the title order of game settings records.
#include "core/game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "files/path.h"
#include "settings_assertions.h"

namespace tarvos {
namespace {

TEST(SetTitle, KeepsThirtyOneCharactersAndZerosTheRest) {
  const struct {
    std::string text;
    std::string title;
  } cases[] = {
      {"Space Race", "Space Race"},
      {"", ""},
      {std::string(40, 'x'), std::string(31, 'x')},
      {std::string("ab\0cd", 5), "ab"},
      // '|', CR and LF would break the database line the title is written into.
      {"A|B\r\nC", "A B  C"},
  };
  for (const auto& c : cases) {
    GameSettings settings;
    settings.title.fill('#');  // whatever was there before must not survive
    setTitle(settings, c.text);
    EXPECT_EQ(settings.title, test::titleOf(c.title)) << c.title;
    EXPECT_EQ(titleText(settings), c.title);
  }
}

TEST(ListLabel, MarksEntriesWithAPatchText) {
  GameSettings settings;
  setTitle(settings, "Space Race");
  EXPECT_EQ(listLabel(settings), "  Space Race");
  settings.patchText = std::make_shared<std::string>("|1FF0=EA\n");
  EXPECT_EQ(listLabel(settings), "* Space Race");
  setTitle(settings, "");
  EXPECT_EQ(listLabel(settings), "* ");
  settings.patchText.reset();
  EXPECT_EQ(listLabel(settings), "  ");
}

TEST(CompareTitles, FoldsCaseAndSortsAccentedLettersWithTheirBase) {
  const struct {
    std::string a;
    std::string b;
    int sign;
  } cases[] = {
      // ASCII: bytes with A to Z taken as a to z, as it always was.
      {"abc", "ABC", 0},
      {"_x", "A", -1},  // '_' lies between the capitals and the small letters
      {"[", "a", -1},
      {"A", "b", -1},
      {"aa", "Ab", -1},
      {"Space", "Space Race", -1},  // a beginning sorts first
      {"", "a", -1},
      {"\x01", "\x7F", -1},
      // Latin-1 letters fold with their capitals...
      {"\xC9", "\xE9", 0},  // É é
      {"Pok\xE9mon Caf\xE9", "POK\xC9MON CAF\xC9", 0},
      {"\xDE", "\xFE", 0},   // Þ þ
      {"\xD7", "\xF7", -1},  // × ÷ are no letters
      // ... and sort with their base letter, the plain letter first.
      {"\xE7"
       "a va",
       "undisbeliever", -1},  // ça va
      {"\xE7"
       "a va",
       "Cafe", -1},       // ' ' before 'f'
      {"e", "\xE9", -1},  // e é
      {"\xE9", "f", -1},  // é f
      {"z", "\xE9", 1},
      {"\xE9"
       "a",
       "eb", -1},          // the base letters decide before the accents
      {"\xE9", "ea", -1},  // as does a beginning
      {"cafe", "caf\xE9", -1},
      {"\xE8", "\xE9", -1},  // è é: grave, acute, circumflex, diaeresis
      {"\xEB", "\xEA", 1},
      {"\xE9t\xE8", "\xE8t\xE9", 1},  // the first accent that differs decides
      {"\xDF", "s", 1},               // ß with s
      {"\xDF", "t", -1},
      {"\xFF", "\xFD", 1},  // ÿ ý
      {"\xC6", "\xC5", 1},  // Æ after Å, before b
      {"\xC6", "b", -1},
      {"\xF8", "p", -1},    // ø with o
      {"z", "\xB1", -1},    // a byte that is no letter: by its value
      {"\xB1", "\xC0", 1},  // ± after every letter
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareTitles(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sign(compareTitles(c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

// Every single byte and pair of bytes: equal titles are those upperLatin1 makes the same, and
// the order is transitive, so any sort of them gives one order.
TEST(CompareTitles, IsATotalOrderOfTheTitlesUpperCasingMakesTheSame) {
  std::vector<std::string> titles;
  for (unsigned x = 1; x < 256; ++x) titles.push_back(std::string(1, static_cast<char>(x)));
  for (const char* pair : {"ea",
                           "\xE9"
                           "a",
                           "e\xE1", "Ea",
                           "\xC9"
                           "b",
                           "eb", "ss", "s\xDF", "\xDFs"})
    titles.push_back(pair);
  const auto upper = [](std::string text) {
    for (char& c : text) c = upperLatin1(c);
    return text;
  };
  for (const auto& a : titles) {
    for (const auto& b : titles) {
      EXPECT_EQ(compareTitles(a, b) == 0, upper(a) == upper(b)) << '"' << a << "\" vs \"" << b << '"';
    }
  }
  std::vector<std::string> sorted = titles;
  const auto before = [](const std::string& a, const std::string& b) { return compareTitles(a, b) < 0; };
  std::sort(sorted.begin(), sorted.end(), before);
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_LE(compareTitles(sorted[i], sorted[j]), 0) << '"' << sorted[i] << "\" vs \"" << sorted[j] << '"';
    }
  }
}

TEST(UpperLatin1, MapsTheSmallLettersOfLatin1ToTheirCapitals) {
  // ß and ÿ have no capital in Latin-1, ÷ and µ are no such letters.
  const struct {
    unsigned char small, capital;
  } pairs[] = {{0xE9, 0xC9}, {0xE7, 0xC7}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xDF, 0xDF}, {0xFF, 0xFF},
               {0xF7, 0xF7}, {0xB5, 0xB5}, {'q', 'Q'},   {'Q', 'Q'},   {'{', '{'},   {0xC9, 0xC9}};
  for (const auto& p : pairs)
    EXPECT_EQ(static_cast<unsigned char>(upperLatin1(static_cast<char>(p.small))), p.capital);
}

TEST(RomPath, JoinsDirectoryAndNameWithTheSeparator) {
  GameEntry entry;
  entry.directory = std::make_shared<const std::string>("/roms/snes");
  entry.fileName = "Space_Race.smc";
  EXPECT_EQ(romPath(entry), std::string("/roms/snes") + kPathSeparator + "Space_Race.smc");
}

}  // namespace
}  // namespace tarvos
