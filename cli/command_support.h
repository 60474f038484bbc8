#pragma once
// What the commands share: how they report usage errors and failures, and how they read paths
// and the engine's size from their arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "files/status.h"

namespace tarvos::cli {

struct ParsedArguments;

// Reports a usage error of a command on err and gives kExitUsage.
int usageError(const CommandContext& context, std::string_view command, std::string_view message);

// Reports a failure on err and gives kExitFailure.
int failure(const CommandContext& context, std::string_view message);

// Where a refusal's message says that nothing was written: on a line of its own, or behind the
// last sentence of its last line.
enum class NothingWritten { OnItsOwnLine, InTheLastLine };

// Reports a failure after which every file is as it was, adding "Nothing was written." to the
// message, and gives kExitFailure.
int refused(const CommandContext& context, std::string_view message,
            NothingWritten where = NothingWritten::OnItsOwnLine);
int refused(const CommandContext& context, const Status& status,
            NothingWritten where = NothingWritten::OnItsOwnLine);

// An output that checkReplaceable refused, with how to replace it anyway: "Can't write to
// <file>: <reason>; use --force to replace it."
std::string notReplacedMessage(const std::string& file, const std::string& reason);

// The argument as an absolute, lexically normalised path (relative to the working directory).
std::string absolutePath(const CommandContext& context, const std::string& argument);

// The engine image's size in the image a command reads: the value of --engine-size, else the
// rounded size of "tarvos.bin" in the working directory when there is one, else the built-in
// engine's size. A value that is no decimal number is reported as a usage error of the
// command, and none is given: the caller then exits with kExitUsage.
std::optional<std::uint64_t> engineSizeFor(const ParsedArguments& arguments, const CommandContext& context,
                                           std::string_view command);

}  // namespace tarvos::cli
