// tarvos-cli: the builder for scripts and for users without a desktop.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/text_encoding.h"

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "tarvos-cli: Can't find the current directory: " << error.message() << "\n";
    return tarvos::cli::kExitFailure;
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tarvos::cli::CommandContext context{std::cout, std::cerr, current.string(),
                                            tarvos::cli::localeIsUtf8()};
  const int status = tarvos::cli::runCli(args, context);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarvos-cli: Can't write to standard output.\n";
    return tarvos::cli::kExitFailure;
  }
  return status;
}
