/*
 * Turns the arguments into StartOptions, words the message texts and moves the process into its
 * folder under Documents. Parsing only records what it finds: it shows nothing and changes no
 * directory, so acting on the result is left to the caller.
 */
#include "ui/win32/start_options.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/version.h"
#include "files/wide_text.h"

namespace tarvos::win32 {

StartOptions parseStartOptions(const std::vector<std::wstring>& arguments) {
  StartOptions parsed;
  bool optionsEnded = false;
  for (const std::wstring& arg : arguments) {
    // A lone "-" is too short to be an option and counts as a file; empty arguments are dropped.
    if (optionsEnded || arg.size() < 2 || arg.front() != L'-') {
      if (!arg.empty()) parsed.files.push_back(arg);
    } else if (arg == L"--") {
      // The marker itself is not stored. After it, "-a.sfc" or even a second "--" is taken as a
      // file.
      optionsEnded = true;
    } else if (arg == L"--help" || arg == L"-h") {
      parsed.help = true;
    } else if (arg == L"--version") {
      parsed.version = true;
    } else if (arg == L"--from-menu") {
      parsed.fromMenu = true;
    } else if (parsed.unknownOption.empty()) {
      // Parsing goes on after an unknown option: "-x --version -y" gives unknownOption "-x" and
      // still sets version.
      parsed.unknownOption = arg;
    }
  }
  return parsed;
}

std::wstring helpText() {
  return L"Usage: Tarvos.exe [--from-menu] [ROM...]\n"
         L"\n"
         L"Opens the Tarvos window, which builds a Game Boy Advance cartridge image from SNES ROM "
         L"files. It works in the current folder: \"tarvos.dat\", \"tarvos.ini\", the engine image "
         L"\"tarvos.bin\" and the image \"Tarvos.GBA\" are there. ROM files named on the command line "
         L"are added to the list, after the games it remembers, as Add files adds them.\n"
         L"\n"
         L"Options:\n"
         L"  --from-menu\twork in Documents\\Tarvos instead (made when missing), as the Start menu "
         L"entry and Open with do\n"
         L"  --version\tshow the version\n"
         L"  -h, --help\tshow this help\n"
         L"\n"
         L"For scripts, use tarvos-cli.exe.";
}

std::wstring versionText() { return L"Tarvos " + toWide(kVersion); }

std::wstring unknownOptionText(const std::wstring& option) {
  return L"Unknown option '" + option + L"'.\nTarvos.exe --help shows the options.";
}

std::string enterMenuWorkingDirectory() {
  PWSTR documents = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &documents);
  // Copied before the shell's buffer is freed, which has to happen even when the call failed.
  std::wstring documentsPath = SUCCEEDED(found) && documents != nullptr ? documents : L"";
  CoTaskMemFree(documents);
  if (documentsPath.empty()) return "Can't find your Documents folder, where the folder Tarvos belongs.";
  const std::filesystem::path folder = std::filesystem::path(documentsPath) / L"Tarvos";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists is no error. Entering it is tried only after that step succeeds,
  // so error keeps the first failure. The current directory belongs to the whole process: relative
  // paths used later resolve against this folder.
  if (!error) std::filesystem::current_path(folder, error);
  if (error) return "Can't work in the folder " + toUtf8(folder.wstring()) + ": " + error.message() + ".";
  return {};
}

}  // namespace tarvos::win32
