// Titles, list labels and the title order of game settings records.
#include "core/game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

TEST(CompareTitles, ComparesBytesWithLettersInLowerCase) {
  const struct {
    std::string a;
    std::string b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},    {"_x", "A", -1},  // '_' lies between the capitals and the small letters
      {"[", "a", -1},       {"A", "b", -1},
      {"aa", "Ab", -1},     {"Space", "Space Race", -1},  // a beginning sorts first
      {"", "a", -1},        {"z", "\xE9", -1},            // bytes compare as unsigned values
      {"\x01", "\x7F", -1},
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareTitles(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sign(compareTitles(c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(RomPath, JoinsDirectoryAndNameWithTheSeparator) {
  GameEntry entry;
  entry.directory = std::make_shared<const std::string>("/roms/snes");
  entry.fileName = "Space_Race.smc";
  EXPECT_EQ(romPath(entry), std::string("/roms/snes") + kPathSeparator + "Space_Race.smc");
}

}  // namespace
}  // namespace tarvos
