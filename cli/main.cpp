// tarvos-cli: the builder for scripts and for users without a desktop.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "core/native_path.h"

#ifdef _WIN32
#include <windows.h>

#include "core/wide_text.h"
#endif

namespace {

// The arguments after the program's name, as UTF-8. On Windows they come from the wide command
// line: argv holds them in the ANSI code page, which cannot carry every file name.
std::vector<std::string> argumentsOf(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(tarvos::toUtf8(wide[i]));
  LocalFree(wide);
  return args;
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

// Output is UTF-8. A Windows console shows it right once its output code page is UTF-8; output
// redirected to a file or pipe is passed on as the bytes it is.
void prepareConsole() {
#ifdef _WIN32
  DWORD mode = 0;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (GetConsoleMode(GetStdHandle(which), &mode)) {
      SetConsoleOutputCP(CP_UTF8);
      return;
    }
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  prepareConsole();
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "tarvos-cli: Can't find the current directory: " << error.message() << "\n";
    return tarvos::cli::kExitFailure;
  }
  const std::vector<std::string> args = argumentsOf(argc, argv);
  const tarvos::cli::CommandContext context{std::cout, std::cerr, tarvos::pathText(current)};
  const int status = tarvos::cli::runCli(args, context);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarvos-cli: Can't write to standard output.\n";
    return tarvos::cli::kExitFailure;
  }
  return status;
}
