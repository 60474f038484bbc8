// Usage errors and help of tarvos-cli; the exit statuses and the version as the program gives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs tarvos-cli with bad command lines, help requests, the version option and a file name that
// starts with a dash, and checks the exit status and the stream that gets the answer. Usage errors
// give status 2 and text on the error stream alone; help and version give 0 and text on standard
// output alone. The two tables share one row type, and after each table the working folder must
// still be empty.
struct UsageCase {
  // The arguments after the program's name; an empty list is the program started bare.
  std::vector<std::string> args;
  // Sought anywhere in the error text for a usage error, but at the very start of standard output
  // for help.
  const char* message;
};

class UsageErrors : public CliTest {};

TEST_F(UsageErrors, ExitWithStatus2AndDoNothing) {
  // Names such as x.smc are not created: inspect ends with status 1 for a ROM it can't open, so
  // status 2 shows that the arguments themselves were refused. The value of --engine-size is the
  // next argument even with a dash in front, so -4 is a bad number and not an unknown option.
  // 99999999999999999999 is all digits, but above 18446744073709551615, the most that 64 bits
  // hold. Nothing after the = still counts as a value, so that row too is a bad number.
  const UsageCase cases[] = {
      {{}, "Usage: tarvos-cli COMMAND"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"build"}, "no ROM file given"},
      {{"build", "--output"}, "'--output' needs a value"},
      {{"build", "-o"}, "'-o' needs a value"},
      {{"build", "--no-remember=1", "x.smc"}, "'--no-remember' takes no value"},
      {{"inspect", "-o", "x", "x.smc"}, "unknown option '-o'"},
      {{"build", "--bogus", "x.smc"}, "unknown option '--bogus'"},
      {{"build", "-x", "x.smc"}, "unknown option '-x'"},
      {{"build", "--json", "x.smc"}, "unknown option '--json'"},
      {{"inspect"}, "no ROM file given"},
      {{"inspect", "--json=yes", "x.smc"}, "'--json' takes no value"},
      {{"list"}, "no image file given"},
      {{"list", "a.GBA", "b.GBA"}, "only one image file"},
      {{"list", "--engine-size", "12k", "a.GBA"}, "decimal number"},
      {{"list", "--engine-size", "-4", "a.GBA"}, "decimal number"},
      {{"list", "--engine-size=", "a.GBA"}, "decimal number"},
      {{"list", "--engine-size", "99999999999999999999", "a.GBA"}, "decimal number"},
      {{"assets"}, "no action given"},
      {{"assets", "import", "x.png"}, "unknown action 'import'"},
      {{"assets", "background"}, "background takes one picture"},
      {{"assets", "font", "a.png", "b.png"}, "font takes one font sheet"},
      {{"assets", "export", "a", "b"}, "export takes one folder"},
      {{"assets", "export", "-f"}, "unknown option '-f'"},
      {{"preview", "a.GBA"}, "no output picture given"},
      {{"preview", "a.GBA", "-o"}, "option '-o' needs a value"},
      {{"preview", "-o", "p.png"}, "no image file given"},
      {{"preview", "a.GBA", "b.GBA", "-o", "p.png"}, "only one image file"},
      {{"preview", "a.GBA", "-x", "p.png"}, "unknown option '-x'"},
      {{"assets", "background", "--fit=stretch", "a.png"}, "--fit is crop or pad, not 'stretch'"},
      {{"assets", "background", "--matte", "fff", "a.png"},
       "--matte needs a colour of six hexadecimal digits (RRGGBB), not 'fff'"},
      {{"assets", "background", "--matte", "12345G", "a.png"}, "not '12345G'"},
      {{"assets", "background", "a.png", "--matte"}, "option '--matte' needs a value"},
      {{"assets", "font", "--fit", "a.png"}, "a font sheet is not fitted"},
      {{"assets", "export", "--fit"}, "export reads no picture"},
      // The picture is always PNG data: another name would hide what the file holds.
      {{"preview", "a.GBA", "-o", "p.jpg"}, "its name must end in .png, not 'p.jpg'"},
      {{"preview", "a.GBA", "-o", "p"}, "its name must end in .png"},
      {{"preview", "a.GBA", "-o", ".png"}, "its name must end in .png"},
      {{"preview", "a.GBA", "-o", "p.png.txt"}, "its name must end in .png"},
      {{"preview", "--engine-size", "1e5", "a.GBA", "-o", "p.png"},
       "tarvos-cli preview: --engine-size needs a decimal number, not '1e5'"},
  };
  for (const UsageCase& c : cases) {
    const ToolRun result = runProgram(c.args);
    // The rows have no name, so the printed arguments tell which one failed.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.exitStatus, 2) << shown;
    EXPECT_THAT(result.err, HasSubstr(c.message)) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
  // Checked once after all the rows, so a stray file fails the test without saying which row made
  // it.
  EXPECT_TRUE(snapshotDirectory(work.path()).empty());
}

TEST_F(UsageErrors, HelpGoesToStandardOutput) {
  const UsageCase cases[] = {
      {{"--help"}, "Usage: tarvos-cli COMMAND"},
      {{"-h"}, "Usage: tarvos-cli COMMAND"},
      {{"build", "--help"},
       "Usage: tarvos-cli build [-o FILE] [--force] [--no-remember] ROM [--patch PATCH]..."},
      // Help wins over everything else on the line, and nothing is built.
      {{"build", "missing.smc", "--help"}, "Usage: tarvos-cli build"},
      {{"inspect", "--help"}, "Usage: tarvos-cli inspect [--json] ROM [--patch PATCH]..."},
      {{"list", "-h"}, "Usage: tarvos-cli list [--json] [--engine-size N] IMAGE"},
      {{"assets", "--help"}, "Usage: tarvos-cli assets export [--force] [DIR]"},
      {{"assets", "export", "-h"}, "Usage: tarvos-cli assets export"},
      {{"preview", "--help"}, "Usage: tarvos-cli preview [--force] [--engine-size N] IMAGE -o FILE.png"},
  };
  for (const UsageCase& c : cases) {
    const ToolRun result = run(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.exitStatus, 0) << shown;
    // Help must open with the usage line; what follows it is left free.
    EXPECT_THAT(result.out, StartsWith(c.message)) << shown;
    EXPECT_EQ(result.err, "") << shown;
  }
  EXPECT_TRUE(snapshotDirectory(work.path()).empty());
}

TEST_F(UsageErrors, VersionIsTheProjectVersion) {
  const ToolRun result = runProgram({"--version"});
  EXPECT_EQ(result.exitStatus, 0);
  // The macro has to be a string literal, since it is joined to its neighbours by literal
  // concatenation. The match is exact, down to the one line break.
  EXPECT_EQ(result.out, "tarvos-cli " TARVOS_EXPECTED_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(UsageErrors, DoubleDashEndsTheOptions) {
  // A file whose name starts with a dash.
  const std::string rom = addRom("-game.smc", makeLoRomFile(32768, 0, 0, 21, false));
  // The path addRom returns starts with its folder, so the file is copied to the working folder,
  // where its bare name starts with the dash.
  std::filesystem::copy_file(rom, work.path() / "-game.smc");
  // Without -- the name would be read as options and refused, as -x is in the table above.
  const ToolRun result = run({"inspect", "--json", "--", "-game.smc"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out)[0]["title"], "-game");
}

}  // namespace
}  // namespace tarvos::test
