#pragma once
// Checking and making UTF-8, the form paths take inside the program and the form Unicode
// consumers (JSON, UTF-8 terminals, the windows) need of 8-bit titles.
#include <string>
#include <string_view>

namespace tarvos {

// Each byte as the character of the same code point (Latin-1), written as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// Well-formed UTF-8 (see isValidUtf8) as Latin-1 bytes: each character of U+0000 to U+00FF as the
// byte of its code point, every other character as one '?'.
std::string utf8ToLatin1(std::string_view text);

// Well-formed UTF-8 as RFC 3629 allows it: no overlong forms, no surrogates, at most U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace tarvos
