#pragma once
// The tool's commands. Each command takes its arguments (after the command name), writes its
// results to out and its messages to err, and gives the exit status.
#include <ostream>
#include <span>
#include <string>

namespace tarvos::cli {

enum ExitStatus : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  // Where "tarvos.dat", "tarvos.ini", the asset files and the default output are, and what
  // relative paths on the command line are relative to.
  std::string workingDirectory;
  // Titles are converted from Latin-1 to UTF-8 in text output when set.
  bool utf8Terminal = false;
};

int runBuildCommand(std::span<const std::string> args, const CommandContext& context);
int runInspectCommand(std::span<const std::string> args, const CommandContext& context);
int runListCommand(std::span<const std::string> args, const CommandContext& context);
int runAssetsCommand(std::span<const std::string> args, const CommandContext& context);
int runPreviewCommand(std::span<const std::string> args, const CommandContext& context);
int runExtractCommand(std::span<const std::string> args, const CommandContext& context);
int runImportCommand(std::span<const std::string> args, const CommandContext& context);

}  // namespace tarvos::cli
