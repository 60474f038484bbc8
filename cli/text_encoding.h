#pragma once
// Titles and file names are 8-bit texts; JSON and UTF-8 terminals need Unicode.
#include <string>
#include <string_view>

#include "files/utf8.h"

namespace tarvos::cli {

// A file path as UTF-8: a path that is valid UTF-8 is kept as it is, so it still names the same
// file; any other path is taken as Latin-1.
std::string pathToUtf8(std::string_view path);

// True when the C library's locale, as the environment sets it, uses UTF-8.
bool localeIsUtf8();

// An 8-bit title as a terminal shows it: converted from Latin-1 when the terminal takes UTF-8,
// else the bytes as they are. Control characters become '?', so that a title cannot move the
// cursor or change the terminal's state.
std::string terminalText(std::string_view bytes, bool utf8Terminal);

}  // namespace tarvos::cli
