#pragma once
// A file name in the 8-bit character set of titles and of the handheld's font (Latin-1).
#include <string>
#include <string_view>

namespace tarvos {

// The name's characters as Latin-1 bytes; a character beyond Latin-1 becomes '?'. Names are
// UTF-8 inside the program. On Windows, where they come from wide names, a name that is not
// UTF-8 (written by an older program in the ANSI code page) is read in that code page; elsewhere
// such a name keeps its bytes, which are then taken as Latin-1 already.
std::string fileNameToLatin1(std::string_view fileName);

}  // namespace tarvos
