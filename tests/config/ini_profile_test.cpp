// Windows only: our INI reader against the system's own GetPrivateProfileStringW and
// GetPrivateProfileIntW, on the same files. They must agree wherever tarvos.ini relies on the
// answer; each case where they differ says how and why that difference does not matter.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/ini_file.h"
#include "config/settings_file.h"
#include "files/native_path.h"
#include "files/wide_text.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

// One lookup made by both readers. The last two members have defaults, so a case where the readers
// agree gives only the first five.
struct LookupCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  std::optional<std::string> ours;
  // What the system reads instead, and why that does no harm; null when the two agree.
  std::optional<std::string> system = std::nullopt;
  // This pointer, not system, marks a case as a difference, because a system value of none is
  // itself a possible answer: the key is missing.
  const char* whyDifferent = nullptr;
};

// The system reads a file without a byte order mark in the ANSI code page.
std::string readInAnsiCodePage(const std::string& bytes) {
  // The expected text depends on the code page of the machine that runs the test, so it is worked
  // out at run time rather than written as a literal. The length is passed in, so no ending null
  // is converted or counted, and a failed conversion gives length 0 and thus an empty string. The
  // buffer holds 4096 units, far more than the short path given here.
  wchar_t wide[4096];
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide,
                                         static_cast<int>(std::size(wide)));
  return toUtf8(std::wstring_view(wide, static_cast<std::size_t>(length)));
}

// GoogleTest finds this function by the argument's type. The suite gives no name generator, so its
// tests are only numbered, and this is what shows which case failed; without it the struct would
// be printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// The system's answer, none when the key is missing (the default comes back).
std::optional<std::string> systemLookup(const std::string& file, const char* section, const char* key) {
  // An empty default could not be told from a key that is there with an empty value, which the
  // EmptyValue case needs. The control characters at both ends keep this text from matching a
  // value used in the table.
  static const wchar_t kMissing[] = L"\x1F<missing>\x1F";
  // The system cuts a longer value to fit and still ends it with a null, so a case with a value of
  // 4096 units or more would compare a shortened text.
  wchar_t value[4096];
  GetPrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), kMissing, value,
                           static_cast<DWORD>(std::size(value)), windowsPath(file).c_str());
  if (std::wstring_view(value) == kMissing) return std::nullopt;
  return toUtf8(value);
}

// Each case gets a new fixture, and so its own folder and file. dir must stay declared before
// path, since members are initialised in order of declaration and path is made from dir.
class IniAgainstTheSystem : public ::testing::TestWithParam<LookupCase> {
protected:
  test::TempDir dir;
  std::string path = dir.file("check.ini");
};

// The system reads the file while our reader parses the same text from memory, so the two are
// compared on equal bytes as long as the helper writes the text unchanged.
TEST_P(IniAgainstTheSystem, LooksUpTheSameValue) {
  const LookupCase& c = GetParam();
  test::writeTextFile(path, c.text);
  const std::optional<std::string> ours = IniFile::parse(c.text).get(c.section, c.key);
  const std::optional<std::string> system = systemLookup(path, c.section, c.key);
  // Our answer is also checked against the table, so both readers going wrong in the same way
  // would not pass, and a failure shows which of the two has moved.
  EXPECT_EQ(ours, c.ours);
  if (c.whyDifferent) {
    EXPECT_EQ(system, c.system) << c.whyDifferent;
    // Keeps the list of differences honest: a case whose readers have come to agree fails until
    // its reason is removed. For SingleQuotesKept ours is 'C:\roms' with the quotes and the
    // system's is C:\roms, so both checks hold.
    EXPECT_NE(system, ours) << "listed as a difference, yet the two agree";
  } else {
    EXPECT_EQ(system, ours);
  }
}

// Only SingleQuotesKept and Utf8Value give a reason and expect different answers; every other case
// demands equal ones. A new case must therefore either agree with the system or carry both the
// system's answer and the reason.
INSTANTIATE_TEST_SUITE_P(
    Lookups, IniAgainstTheSystem,
    ::testing::Values(
        LookupCase{"Plain", "[config]\r\nromdir=C:\\roms\r\n", "config", "romdir", "C:\\roms"},
        LookupCase{"LineFeedsOnly", "[config]\nsavelist=0\nromdir=D:\\\n", "config", "romdir", "D:\\"},
        LookupCase{"SectionCase", "[CONFIG]\r\nromdir=x\r\n", "config", "romdir", "x"},
        LookupCase{"KeyCase", "[config]\r\nRomDir=x\r\n", "config", "ROMDIR", "x"},
        LookupCase{"BlanksAroundKeyAndValue", "[config]\r\n  romdir \t=  C:\\my roms  \r\n", "config",
                   "romdir", "C:\\my roms"},
        LookupCase{"BlanksAroundSectionName", "  [ config ]  \r\nromdir=x\r\n", "config", "romdir", "x"},
        LookupCase{"DuplicateKeyFirstCounts", "[romlist]\r\n0=a\r\n0=b\r\n", "romlist", "0", "a"},
        LookupCase{"DuplicateSectionFirstCounts", "[config]\r\nromdir=a\r\n[config]\r\nromdir=b\r\n",
                   "config", "romdir", "a"},
        LookupCase{"KeyOnlyInSecondDuplicateSection", "[config]\r\nsavelist=1\r\n[config]\r\nromdir=b\r\n",
                   "config", "romdir", std::nullopt},
        LookupCase{"MissingSection", "[other]\r\nromdir=a\r\n", "config", "romdir", std::nullopt},
        LookupCase{"MissingKey", "[config]\r\nsavelist=1\r\n", "config", "romdir", std::nullopt},
        LookupCase{"KeyOfAnotherSection", "[config]\r\n[romlist]\r\nromdir=a\r\n", "config", "romdir",
                   std::nullopt},
        LookupCase{"EmptyValue", "[config]\r\nromdir=\r\n", "config", "romdir", ""},
        LookupCase{"ValueHoldingEquals", "[romlist]\r\n0=C:\\a=b\\x.smc\r\n", "romlist", "0",
                   "C:\\a=b\\x.smc"},
        LookupCase{"DoubleQuotesRemoved", "[config]\r\nromdir=\" C:\\roms \"\r\n", "config", "romdir",
                   " C:\\roms "},
        LookupCase{"LoneQuoteKept", "[config]\r\nromdir=\"C:\\roms\r\n", "config", "romdir", "\"C:\\roms"},
        LookupCase{"QuotesInsideKept", "[romlist]\r\n0=C:\\\"x\"\\y.smc\r\n", "romlist", "0",
                   "C:\\\"x\"\\y.smc"},
        LookupCase{"LineWithoutEquals", "[config]\r\nromdir\r\n", "config", "romdir", std::nullopt},
        // Neither takes ';' for a comment: it is part of the key.
        LookupCase{"SemicolonStartsAKey", "[config]\r\n;romdir=x\r\n", "config", ";romdir", "x"},
        LookupCase{"KeyBeforeAnySection", "romdir=x\r\n[config]\r\n", "config", "romdir", std::nullopt},
        LookupCase{"SingleQuotesKept", "[config]\r\nromdir='C:\\roms'\r\n", "config", "romdir", "'C:\\roms'",
                   "C:\\roms",
                   "The system also takes a pair of single quotes off a value. We write no quotes "
                   "but double ones, and a stored path begins with a drive, a backslash or a dot, "
                   "never with a quote, so no value of ours reads differently."},
        LookupCase{"ByteOrderMark", "\xEF\xBB\xBF[config]\r\nromdir=x\r\n", "config", "romdir", "x"},
        LookupCase{"Utf8Value", "[config]\r\nromdir=C:\\\xCE\xA0\xCE\xB1\r\n", "config", "romdir",
                   "C:\\\xCE\xA0\xCE\xB1", readInAnsiCodePage("C:\\\xCE\xA0\xCE\xB1"),
                   "The system reads a file without a byte order mark in the ANSI code page, so it "
                   "would spell this UTF-8 path wrong. We keep the bytes: a path that is valid "
                   "UTF-8 (as we write them) opens as UTF-8, any other (as older programs wrote "
                   "them) in the ANSI code page, so both kinds of file keep working."}));

// Numbers as GetPrivateProfileIntW reads them: savelist is ticked unless it reads as 0.
TEST(IniNumbersAgainstTheSystem, SaveListReadsAsTheSystemReadsIt) {
  test::TempDir dir;
  const std::string path = dir.file("tarvos.ini");
  for (const char* value :
       {"0", "1", " 0", "00", "-0", "+0", "0abc", "abc", "", "2", "-1", " 7 ", "\"0\"", "99999999999"}) {
    test::writeTextFile(path, std::string("[config]\r\nsavelist=") + value + "\r\n");
    // The default of 1 matches readSaveList, which takes a missing or empty value as ticked. Text
    // without digits is not missing but reads as 0, so "abc" is unticked, and "0abc" stops at the
    // a and is 0 as well.
    const UINT system = GetPrivateProfileIntW(L"config", L"savelist", 1, windowsPath(path).c_str());
    // Only zero or not zero is compared, as readSaveList gives a bool. How -1 or 99999999999 comes
    // out as a number does not matter here as long as both sides agree on that.
    EXPECT_EQ(SettingsFile(path).readSaveList(), system != 0) << "savelist=" << value;
  }
}

TEST(IniNumbersAgainstTheSystem, CountReadsAsTheSystemReadsIt) {
  test::TempDir dir;
  const std::string path = dir.file("tarvos.ini");
  for (const char* count : {"0", "1", "2", " 2", "2x", "x", "", "-1", "3"}) {
    // Positions 0 to 2 are written and usable in every round, so the count alone decides how many
    // games are read.
    test::writeTextFile(path, std::string("[romlist]\r\ncount=") + count +
                                  "\r\n0=C:\\a\\0.smc\r\n1=C:\\a\\1.smc\r\n2=C:\\a\\2.smc\r\n");
    // The function returns an unsigned number, so a count of -1 comes back as 4294967295. The cast
    // makes it -1 again, which the next line can tell from a large count.
    const int system =
        static_cast<int>(GetPrivateProfileIntW(L"romlist", L"count", 0, windowsPath(path).c_str()));
    // A negative count means an empty list, and no count can give more than the three positions in
    // the file. So "2x" reads as 2 and expects two games, "x" reads as 0 and expects none. The
    // upper limit would first matter for a count above 3, such as 5, where the system says 5 but
    // three games exist.
    const std::size_t expected = system < 0 ? 0 : std::min(system, 3);
    EXPECT_EQ(SettingsFile(path).readRomList().size(), expected) << "count=" << count;
  }
}

}  // namespace
}  // namespace tarvos
