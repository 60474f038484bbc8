#pragma once
// Titles and the other texts of the controls are 8-bit: each byte is shown as the UTF-16 unit of
// the same value (Latin-1), and read back the same way.
#include <string>
#include <string_view>

namespace tarvos::win32 {

std::wstring latin1ToWide(std::string_view text);

// Units beyond Latin-1 (which the rules cannot store) become '?'.
std::string wideToLatin1(std::wstring_view text);

}  // namespace tarvos::win32
