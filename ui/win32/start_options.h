#pragma once
// The command line of Tarvos.exe: its options and the ROM files to add. Everything that does not
// start with '-' is a file, and so is everything after "--".
#include <string>
#include <vector>

namespace tarvos::win32 {

struct StartOptions {
  bool help = false;
  bool version = false;
  bool fromMenu = false;            // --from-menu: work in Documents\Tarvos
  std::vector<std::wstring> files;  // as given, in order
  std::wstring unknownOption;       // the first option that is not ours
};

// The arguments after the program's name.
StartOptions parseStartOptions(const std::vector<std::wstring>& arguments);

// The texts of the message boxes that --help, --version and an unknown option show.
std::wstring helpText();
std::wstring versionText();
std::wstring unknownOptionText(const std::wstring& option);

// Makes Documents\Tarvos when it is missing and makes it the current directory, as the Start
// menu entry and "Open with" start the program: their own current directory means nothing to
// the user (the program's folder, or the folder of the ROM opened). Gives an empty text on
// success, else a sentence (UTF-8) that names the folder and the reason.
std::string enterMenuWorkingDirectory();

}  // namespace tarvos::win32
