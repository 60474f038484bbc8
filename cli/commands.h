#pragma once
// The tool's commands and what they share. Each command takes its arguments (after the command
// name), writes its results to out and its messages to err, and gives the exit status.
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tarvos::cli {

struct ParsedArguments;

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

// Reports a usage error of a command on err and gives kExitUsage.
int usageError(const CommandContext& context, std::string_view command, std::string_view message);

// Reports a failure on err and gives kExitFailure.
int failure(const CommandContext& context, std::string_view message);

// The argument as an absolute, lexically normalised path (relative to the working directory).
std::string absolutePath(const CommandContext& context, const std::string& argument);

// The engine image's size in the image a command reads: the value of --engine-size, else the
// rounded size of "tarvos.bin" in the working directory when there is one, else the built-in
// engine's size. A value that is no decimal number is reported as a usage error of the
// command, and none is given: the caller then exits with kExitUsage.
std::optional<std::uint64_t> engineSizeFor(const ParsedArguments& arguments, const CommandContext& context,
                                           std::string_view command);

}  // namespace tarvos::cli
