// The forms a UTF-8 path takes at the platform's file functions.
#include "files/native_path.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "files/wide_text.h"
#endif

namespace tarvos {
namespace {

TEST(NativePath, TextSurvivesTheRoundTrip) {
  for (const std::string path : {"plain.smc", "games/sub/x.smc",
                                 "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac/\u30b2\u30fc\u30e0.smc"}) {
    EXPECT_EQ(pathText(lexicalPath(path)), path);
    EXPECT_EQ(pathText(fileSystemPath(path)), path);
  }
}

#ifdef _WIN32
// Windows refuses paths of 260 characters or more at its classic functions unless they carry
// the "\\?\" prefix, which in turn turns off the usual clean-up, so the prefixed form must be
// complete and use '\' only.
TEST(NativePath, LongPathsGetTheLongFormAndShortOnesStayAsTheyAre) {
  const std::string names = std::string(100, 'a') + "/" + std::string(100, 'b') + "/./" +
                            std::string(100, 'c') + "\\" + std::string(100, 'd') + "/../\u65e5.smc";
  const std::wstring expected = L"C:\\" + std::wstring(100, L'a') + L"\\" + std::wstring(100, L'b') + L"\\" +
                                std::wstring(100, L'c') + L"\\\u65e5.smc";
  const struct {
    std::string path;
    std::wstring form;
  } cases[] = {
      {"C:\\games\\x.smc", L"C:\\games\\x.smc"},
      {"C:/games/x.smc", L"C:/games/x.smc"},
      // Long only before "." and ".." are taken out: the full path is short and needs no prefix.
      {"C:\\" + std::string(200, 'a') + "\\..\\" + std::string(60, 'b') + "\\x.smc",
       L"C:\\" + std::wstring(60, L'b') + L"\\x.smc"},
      {"C:\\" + names, L"\\\\?\\" + expected},
      {"C:/" + names, L"\\\\?\\" + expected},
      {"\\\\server\\share\\" + names, L"\\\\?\\UNC\\server\\share\\" + expected.substr(3)},
      {"\\\\?\\C:\\" + std::string(300, 'x'), L"\\\\?\\C:\\" + std::wstring(300, L'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsPath(c.path), c.form) << c.path;
  }
  // The prefix is not part of the text the program shows.
  EXPECT_EQ(pathText(fileSystemPath("C:\\" + names)), toUtf8(expected));
  EXPECT_EQ(pathText(fileSystemPath("\\\\server\\share\\" + names)),
            "\\\\server\\share\\" + toUtf8(expected.substr(3)));
}
#endif

}  // namespace
}  // namespace tarvos
