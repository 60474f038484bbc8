// Windows only: tarvos-cli.exe started with a wildcard, quoted or not, takes the files it
// matches, as if they had been named one by one.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

class CliWildcardRun : public CliTest {};

TEST_F(CliWildcardRun, BuildTakesTheFilesAPatternMatches) {
  const std::string second = addRom("second.sfc", makeLoRomFile(65536, 0, 1, 2, false));
  const std::string first = addRom("First.SFC", makeLoRomFile(32768, 0, 1, 1, false));
  addRom("other.smc", makeLoRomFile(32768, 0, 1, 3, false));

  const ToolRun named = runProgram({"build", "--no-remember", "-o", "named.gba", first, second});
  ASSERT_EQ(named.exitStatus, 0) << named.err;
  const ToolRun matched = runProgram({"build", "--no-remember", "-o", "matched.gba", roms.file("*.sfc")});
  ASSERT_EQ(matched.exitStatus, 0) << matched.err;
  EXPECT_EQ(readFile(work.file("matched.gba")), readFile(work.file("named.gba")));
}

TEST_F(CliWildcardRun, APatternThatMatchesNothingIsNamedInTheMessage) {
  const ToolRun result = runProgram({"build", "--no-remember", roms.file("none*.sfc")});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("none*.sfc"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tarvos::test
