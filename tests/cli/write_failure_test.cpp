// A write the system refuses part-way (here a file-size limit) fails the command with the file
// it was writing and the system's reason, and leaves nothing half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include "cli_fixture.h"

namespace tarvos::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

#ifndef _WIN32
// Runs the program with every file it writes limited to limit bytes, and SIGXFSZ ignored, so
// that a write past the limit fails with EFBIG instead of ending the program. Standard output
// goes nowhere; standard error (shorter than the limit) is given.
ToolRun runWithFileSizeLimit(const fs::path& workingDirectory, const std::vector<std::string>& args,
                             rlim_t limit) {
  TempDir logs;
  struct rlimit unlimited {};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  // The child takes both from this process; they are given back at once.
  struct rlimit limited = unlimited;
  limited.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const pid_t pid = startTool(workingDirectory, args, "/dev/null", logs.file("err"));
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  sigaction(SIGXFSZ, &previous, nullptr);
  ToolRun run;
  if (pid < 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const Bytes err = readFile(logs.file("err"));
  run.err.assign(err.begin(), err.end());
  return run;
}
#endif

class WriteFailure : public CliTest {};

TEST_F(WriteFailure, AFileSizeLimitIsReportedWithTheFileAndTheReason) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows";
#else
  const std::string rom = addRom("game.smc", makeLoRomFile(65536, 0, 1, 7, false));
  ASSERT_EQ(run({"build", "--no-remember", "-o", roms.file("cart.gba"), rom}).exitStatus, 0);
  // A database longer than the limit, which import writes again whole.
  std::string lines;
  for (int i = 1; i <= 60; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%08X|Game number %d|0|0|0|0|0|0\n", 0x1000 + i, i);
    lines += line;
  }
  struct Case {
    std::vector<std::string> args;
    std::string file;  // the file named in the message
  };
  const std::vector<Case> cases = {
      {{"extract", roms.file("cart.gba"), "out"}, work.file("out/tarvos.bin")},
      {{"assets", "export", "out"}, work.file("out/")},
      {{"build", "--no-remember", rom}, work.file("Tarvos.GBA")},
      {{"import", roms.file("cart.gba")}, work.file("tarvos.dat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    fs::remove_all(work.file("out"));
    writeFile(work.file("tarvos.dat"), Bytes(lines.begin(), lines.end()));
    const auto before = snapshotDirectory(work.path());
    const ToolRun limited = runWithFileSizeLimit(work.path(), c.args, 1024);
    EXPECT_EQ(limited.exitStatus, 1);
    EXPECT_THAT(limited.err, HasSubstr(c.file));
    EXPECT_THAT(limited.err, HasSubstr("File too large"));
    EXPECT_THAT(limited.err, Not(HasSubstr("Unknown error")));
    EXPECT_EQ(snapshotDirectory(work.path()), before) << limited.err;
  }
#endif
}

}  // namespace
}  // namespace tarvos::test
