/*
 * Checks how INI text is looked up and changed, wholly in memory: a string goes through
 * IniFile::parse, get answers from the result, set and addSection change it, and text() gives it
 * back for comparison. The tests are mostly tables of small texts, so a new rule is usually one
 * more row. Reading and writing are tied together by parsing written text again, and by checking
 * that a refused change leaves the text as it was. Both ways of adding a section must give
 * identical text.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvos {
namespace {

struct ReadCase {
  const char* what;
  std::string text;
  const char* section;
  const char* key;
  // No value means that the key was not found; an empty string means that it is there with nothing
  // after the =, as in "k=".
  std::optional<std::string> expected;
};

// The first section with a matching name ends the search for sections. In "[a] x=1 [b] [A] k=2" a
// lookup of k in a stops at [a], since [A] is the same name again, and finds nothing. An unclosed
// "[b" starts no section, so the k=1 below it still belongs to [a].
TEST(IniFileRead, FindsValuesAsTheProfileFunctionsDo) {
  const ReadCase cases[] = {
      {"names ignore case", "[Config]\r\nSaveList=0\r\n", "config", "SAVELIST", "0"},
      {"LF line ends", "[a]\nk=v\nz=w\n", "a", "k", "v"},
      {"CR LF line ends", "[a]\r\nk=v\r\n", "a", "k", "v"},
      {"no line end at the end", "[a]\nk=v", "a", "k", "v"},
      {"= inside the value", "[a]\nk=x=y=\n", "a", "k", "x=y="},
      {"blanks around names and value", " [ a ] \n\t k \t= v w \t\n", "a", "k", "v w"},
      {"text after the bracket", "[a] ; note\nk=1\n", "a", "k", "1"},
      {"double quotes removed", "[a]\nk=\" v \"\n", "a", "k", " v "},
      {"lone quote kept", "[a]\nk=\"v\n", "a", "k", "\"v"},
      {"empty value", "[a]\nk=\n", "a", "k", ""},
      {"first of two keys", "[a]\nk=1\nK=2\n", "a", "k", "1"},
      {"key of the next section", "[a]\nx=1\n[b]\nk=1\n", "a", "k", std::nullopt},
      {"key before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
      {"only the first section counts", "[a]\nx=1\n[b]\n[A]\nk=2\n", "a", "k", std::nullopt},
      {"comment is no key", "[a]\n;k=1\n", "a", "k", std::nullopt},
      {"line without =", "[a]\nk\n", "a", "k", std::nullopt},
      {"unclosed bracket is no section", "[a]\n[b\nk=1\n", "a", "k", "1"},
      {"byte order mark skipped", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
      {"empty file", "", "a", "k", std::nullopt},
      {"section missing", "[b]\nk=1\n", "a", "k", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(IniFile::parse(c.text).get(c.section, c.key), c.expected) << c.what;
  }
}

// Both texts are whole files, so a line lost, moved or respelled anywhere fails the case, not just
// a wrong value.
struct WriteCase {
  const char* what;
  std::string before;
  const char* section;
  const char* key;
  std::string value;
  std::string after;
};

// Setting a key also turns LF line ends into CR LF and ends a last line that had no end, while a
// lone CR inside a line stays. Blanks before the key and around = survive but those after the
// value go: "  savelist = 1  " becomes "  savelist = 0".
TEST(IniFileWrite, ChangesOnlyTheKeyAndKeepsEveryOtherLine) {
  const WriteCase cases[] = {
      {"replaced in place, other lines byte for byte",
       "; top \t\n[config]\r\nromdir=old\nodd line \x01\xff a\rb\r\n  savelist = 1  \n\n"
       "[other]\nsavelist=7\n",
       "config", "savelist", "0",
       "; top \t\r\n[config]\r\nromdir=old\r\nodd line \x01\xff a\rb\r\n  savelist = 0\r\n\r\n"
       "[other]\r\nsavelist=7\r\n"},
      {"key keeps its spelling", "[Config]\nSaveList=1\n", "CONFIG", "savelist", "0",
       "[Config]\r\nSaveList=0\r\n"},
      {"added after the last key, before blank lines and the next section's comment",
       "[config]\nromdir=a\n\n; the list\n[romlist]\ncount=1\n", "config", "savelist", "1",
       "[config]\r\nromdir=a\r\nsavelist=1\r\n\r\n; the list\r\n[romlist]\r\ncount=1\r\n"},
      {"added after the header of a section without keys", "[config]\n\n[x]\n", "config", "savelist", "1",
       "[config]\r\nsavelist=1\r\n\r\n[x]\r\n"},
      {"added to the first of two sections", "[a]\nx=1\n[b]\n[a]\ny=2\n", "a", "k", "v",
       "[a]\r\nx=1\r\nk=v\r\n[b]\r\n[a]\r\ny=2\r\n"},
      {"section added at the end", "[config]\nsavelist=1", "romlist", "count", "0",
       "[config]\r\nsavelist=1\r\n\r\n[romlist]\r\ncount=0\r\n"},
      {"no second blank line before a new section", "[config]\nsavelist=1\n\n", "romlist", "count", "0",
       "[config]\r\nsavelist=1\r\n\r\n[romlist]\r\ncount=0\r\n"},
      {"section added to an empty file", "", "romlist", "count", "0", "[romlist]\r\ncount=0\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2", "\xEF\xBB\xBF[a]\r\nk=2\r\n"},
      {"value with =", "[a]\nk=1\n", "a", "k", "x=y", "[a]\r\nk=x=y\r\n"},
      {"blanks at the ends quoted", "[a]\n", "a", "k", " x ", "[a]\r\nk=\" x \"\r\n"},
      {"quoted value quoted again", "[a]\n", "a", "k", "\"x\"", "[a]\r\nk=\"\"x\"\"\r\n"},
  };
  for (const WriteCase& c : cases) {
    IniFile file = IniFile::parse(c.before);
    // A refused change ends the whole test here, while a wrong text below is reported and the next
    // cases still run.
    ASSERT_TRUE(file.set(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(file.text(), c.after) << c.what;
  }
}

// Reading takes blanks and one pair of double quotes off a value, so writing has to add a pair
// where that would lose something: " leading" is stored in quotes, and "\"quoted\"" gets a second
// pair around its own.
TEST(IniFileWrite, ValuesReadBackAsWritten) {
  const std::string values[] = {
      "",
      "plain",
      " leading",
      "trailing\t",
      "\"quoted\"",
      "\"",
      "a=b",
      "; not a comment",
      "[not a section]",
      "/games/",
      std::string(20000, 'x'),
  };
  for (const std::string& value : values) {
    IniFile file = IniFile::parse("[a]\nk=old\n");
    ASSERT_TRUE(file.set("a", "k", value));
    // The text is parsed afresh, so the written form is tested and not what the object still
    // holds. The message is cut to 40 characters because one value has 20000.
    EXPECT_EQ(IniFile::parse(file.text()).get("a", "k"), value) << value.substr(0, 40);
  }
}

// Each of these would read back as something else: key "k=x" with value "v" would be key k with
// value "x=v", " k" would lose its blank, "[k]" would open a section, and a line break would split
// the line in two.
TEST(IniFileWrite, RefusesWhatCannotBeReadBack) {
  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  };
  const Refused cases[] = {
      {"a", "k", "line\nbreak"}, {"a", "k", "line\rbreak"}, {"a", "", "v"},
      {"a", "k=x", "v"},         {"a", " k", "v"},          {"a", "[k]", "v"},
      {"a]", "k", "v"},          {"a\n", "k", "v"},         {" a", "k", "v"},
  };
  const std::string before = "[a]\r\nk=1\r\n";
  for (const Refused& c : cases) {
    IniFile file = IniFile::parse(before);
    EXPECT_FALSE(file.set(c.section, c.key, c.value)) << c.section << "|" << c.key;
    EXPECT_EQ(file.text(), before);
    // A new section refuses the same, with nothing added for the keys before the refused one.
    const std::string section = std::string(c.section) == "a" ? "b" : c.section;
    // Where the case's section is the valid "a", "b" stands in for it: the text already has [a],
    // which alone would be refused and would hide whether the key or value was.
    EXPECT_FALSE(file.addSection(section, {{"first", "1"}, {c.key, c.value}})) << c.section << "|" << c.key;
    EXPECT_EQ(file.text(), before);
  }
  // "A" matches the existing [a] because section names ignore case, so a perfectly good key is
  // refused too.
  IniFile file = IniFile::parse(before);
  EXPECT_FALSE(file.addSection("A", {{"x", "1"}})) << "the file has the section already";
  EXPECT_EQ(file.text(), before);
}

// A whole section added at once reads as the same lines as its keys set one by one.
TEST(IniFileWrite, AddedSectionIsTheSameAsItsKeysSetOneByOne) {
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"count", "3"}, {"0", "/games/a.sfc"}, {"1", " leading"}, {"2", "\"quoted\""}, {"3", ""}};
  // The four starts differ in what must come before the new header: nothing in an empty text, a
  // blank line after the last key, no second one where a blank line is already there, and a
  // missing line end after the note.
  for (const std::string before :
       {"", "[config]\r\nsavelist=1\r\n", "[config]\r\nsavelist=1\r\n\r\n", "; note"}) {
    IniFile byKey = IniFile::parse(before);
    // The first set creates the section and each later one goes after the last key, so the order
    // of keys decides the order of lines that addSection has to match.
    for (const auto& [key, value] : keys) ASSERT_TRUE(byKey.set("romlist", key, value));
    IniFile atOnce = IniFile::parse(before);
    ASSERT_TRUE(atOnce.addSection("romlist", keys));
    EXPECT_EQ(atOnce.text(), byKey.text()) << before;
    EXPECT_EQ(atOnce.get("romlist", "1"), " leading");
  }
}

}  // namespace
}  // namespace tarvos
