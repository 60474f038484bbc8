// tarvos-cli: the builder for scripts and for users without a desktop.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/text_encoding.h"
#include "files/native_path.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/wildcards.h"
#include "files/wide_text.h"
#endif

namespace {

// The arguments after the program's name, as UTF-8. On Windows they come from the wide command
// line (argv holds them in the ANSI code page, which cannot carry every file name), with their
// wildcards expanded as a Windows program does.
std::vector<std::string> argumentsOf(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(tarvos::toUtf8(wide[i]));
  LocalFree(wide);
  return tarvos::cli::expandWildcards(args);
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

// Output is UTF-8. A Windows console shows it right while its output code page is UTF-8, so
// that is set for the run and the console's own page given back at the end; output redirected
// to a file or pipe is passed on as the bytes it is.
class ConsoleForUtf8 {
public:
  ConsoleForUtf8() {
#ifdef _WIN32
    DWORD mode = 0;
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      if (GetConsoleMode(GetStdHandle(which), &mode)) {
        previous_ = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        break;
      }
    }
#endif
  }
  ~ConsoleForUtf8() {
#ifdef _WIN32
    if (previous_ != 0) SetConsoleOutputCP(previous_);
#endif
  }
  // Whether output goes to a console that now shows UTF-8 (Windows only).
  bool isUtf8() const { return previous_ != 0; }
  ConsoleForUtf8(const ConsoleForUtf8&) = delete;
  ConsoleForUtf8& operator=(const ConsoleForUtf8&) = delete;

private:
  unsigned previous_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const ConsoleForUtf8 console;
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "tarvos-cli: Can't find the current directory: " << error.message() << "\n";
    return tarvos::cli::kExitFailure;
  }
  const std::vector<std::string> args = argumentsOf(argc, argv);
  const tarvos::cli::CommandContext context{std::cout, std::cerr, tarvos::pathText(current),
                                            console.isUtf8() || tarvos::cli::localeIsUtf8()};
  const int status = tarvos::cli::runCli(args, context);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarvos-cli: Can't write to standard output.\n";
    return tarvos::cli::kExitFailure;
  }
  std::cerr.flush();
  return status;
}
