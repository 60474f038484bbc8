// Windows only: tarvos-cli expands the wildcards in its file arguments itself, as Windows
// programs do, since the Windows shell passes them on as typed.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/wildcards.h"
#include "support/test_support.h"

namespace tarvos::test {
namespace {

using Args = std::vector<std::string>;

// Calls expandWildcards on argument lists and compares the whole list it returns. The order of the
// matches and the arguments left alone therefore count as much as the files found. Relative
// patterns depend on the current folder, so SetUp fills a temporary folder and makes it current
// before each test, and TearDown goes back.
struct WildcardCase {
  const char* what;
  // The program's own name is left out: the first entry is the command.
  Args given;
  Args expected;
};

// The folder holds a.sfc, B.SFC, Caf\xC3\xA9.sfc, c.smc, -x.sfc, a folder roms.sfc and roms\d.sfc;
// the patterns are relative to it.
const WildcardCase kCases[] = {
    {"every match, sorted without regard to case, folders left out",
     {"build", "*.sfc"},
     {"build", "-x.sfc", "a.sfc", "B.SFC", "Caf\xC3\xA9.sfc"}},
    {"? stands for one character", {"inspect", "?.smc"}, {"inspect", "c.smc"}},
    {"the folder part is kept as typed", {"build", "roms.sfc\\*.sfc"}, {"build", "roms.sfc\\d.sfc"}},
    {"a pattern that matches nothing stays for the command to name",
     {"build", "none*.sfc"},
     {"build", "none*.sfc"}},
    {"the value of an option is not a file",
     {"build", "-o", "?.smc", "--output", "*.sfc", "c.smc"},
     {"build", "-o", "?.smc", "--output", "*.sfc", "c.smc"}},
    {"nor a value written in", {"build", "--output=?.smc"}, {"build", "--output=?.smc"}},
    {"a flag before a pattern leaves it a file",
     {"inspect", "--json", "?.smc"},
     {"inspect", "--json", "c.smc"}},
    {"the command's name is never expanded", {"?.smc"}, {"?.smc"}},
    {"after -- an argument that starts with a dash is a file",
     {"inspect", "--", "-*"},
     {"inspect", "--", "-x.sfc"}},
    {"a wildcard in the folder part is left alone",
     {"build", "ro?s.sfc\\d.sfc"},
     {"build", "ro?s.sfc\\d.sfc"}},
    {"an archive member's name is not a file pattern", {"build", "c.smc|*.sfc"}, {"build", "c.smc|*.sfc"}},
    {"no pattern, nothing changes", {"build", "a.sfc", "c.smc"}, {"build", "a.sfc", "c.smc"}},
};

class CliWildcards : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"a.sfc", "B.SFC", "Caf\xC3\xA9.sfc", "c.smc", "-x.sfc"})
      writeFile(folder.file(name), {1});
    // The folder's own name matches *.sfc, so a pattern that took folders would show. It must
    // exist before d.sfc is written into it.
    std::filesystem::create_directory(folder.path() / "roms.sfc");
    writeFile(folder.file("roms.sfc\\d.sfc"), {2});
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
  }
  // The current folder belongs to the whole process, and Windows does not remove a directory that
  // is current, so this has to come before folder is destroyed.
  void TearDown() override { std::filesystem::current_path(previous); }

  TempDir folder;
  std::filesystem::path previous;
};

TEST_F(CliWildcards, ExpandsFileArgumentsAsWindowsProgramsDo) {
  for (const WildcardCase& c : kCases) {
    // A plain byte sort would put B.SFC (B is 42 hex) before a.sfc (a is 61 hex); the table wants
    // a.sfc first.
    EXPECT_EQ(cli::expandWildcards(c.given), c.expected) << c.what;
  }
}

TEST_F(CliWildcards, APatternWithAFullPathGivesFullPaths) {
  const std::string pattern = folder.file("*.smc");
  // The current folder holds the same c.smc, so a bare name here would mean that the folder part
  // was lost.
  EXPECT_EQ(cli::expandWildcards({"build", pattern}), (Args{"build", folder.file("c.smc")}));
}

}  // namespace
}  // namespace tarvos::test
