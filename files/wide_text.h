#pragma once
// Windows only: paths and texts are UTF-8 inside the program and UTF-16 at each call of the
// wide (W) Windows functions.
#ifdef _WIN32
#include <string>
#include <string_view>

#include "files/utf8.h"

namespace tarvos {

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 (a name written by an older program in the
// ANSI code page) are read in the ANSI code page instead.
std::wstring toWide(std::string_view utf8);

// UTF-16 to UTF-8.
std::string toUtf8(std::wstring_view wide);

}  // namespace tarvos
#endif
