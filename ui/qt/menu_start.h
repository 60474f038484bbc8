#pragma once
// A start from the desktop's menu has no meaningful current directory (often "/" or the home
// folder), so the program then works in one visible folder of its own, ~/Tarvos.
#include <string>

namespace tarvos::qt {

// Makes ~/Tarvos when it is missing and makes it the current directory, which the window then
// takes as its working directory. Gives an empty text on success, else a sentence that names
// the folder and the reason.
std::string enterMenuWorkingDirectory();

}  // namespace tarvos::qt
