#pragma once
// The command line of tarvos-cli: picks the command and runs it.
#include <span>
#include <string>

#include "commands.h"

namespace tarvos::cli {

// args are the arguments after the program's name.
int runCli(std::span<const std::string> args, const CommandContext& context);

}  // namespace tarvos::cli
