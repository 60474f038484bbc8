#pragma once
// The letters of Latin-1, the character set of titles and of the handheld's font: their case,
// and the order titles are sorted in. Every upper-casing and every comparison of titles
// (the list's Sort, the order of tarvos.dat, the cartridge's headers) goes through here.
#include <string_view>

namespace tarvos {

// The capital of a small letter: a to z, and the Latin-1 small letters 0xE0 to 0xFE but the
// division sign 0xF7. Sharp s (0xDF) and y with diaeresis (0xFF) have no capital in Latin-1
// and stay; every other byte stays as it is.
char upperLatin1(char c);

// Compares two titles: negative, zero or positive. Case does not count (the pairs of
// upperLatin1). An accented letter sorts with its base letter: titles are first compared with
// every letter taken as its base (é as e, ß as s), byte for byte, a title that is the beginning
// of a longer one first; only titles equal that way are then told apart by their accents,
// the first one that differs deciding (the plain letter first). Bytes that are no letter sort
// by their value, those beyond ASCII after every ASCII character. Pure ASCII titles are thus
// ordered as bytes with A to Z taken as a to z.
int compareTitles(std::string_view a, std::string_view b);

}  // namespace tarvos
