#include "latin1_letters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarvos {
namespace {

// Where a byte sorts: its base (the small ASCII letter of a letter, the byte itself for
// anything else) and its accent, 0 for none. Two bytes with the same pair are the same letter
// in another case.
struct Weights {
  std::uint8_t base = 0;
  std::uint8_t accent = 0;
};

enum Accent : std::uint8_t {
  kGrave = 1,
  kAcute,
  kCircumflex,
  kTilde,
  kDiaeresis,
  kRing,
  kCedilla,
  kStroke,
  kLigature,
  kEth,
  kThorn,
  kSharp
};

constexpr std::array<Weights, 256> makeTable() {
  std::array<Weights, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool capital = (byte >= 'A' && byte <= 'Z');
    table[byte] = {static_cast<std::uint8_t>(capital ? byte + ('a' - 'A') : byte), 0};
  }
  // The small letters 0xDF to 0xFF: base letter and accent. The division sign (0xF7) is none.
  constexpr struct {
    char base;
    Accent accent;
  } kSmall[] = {
      {'s', kSharp},      {'a', kGrave},      {'a', kAcute},     {'a', kCircumflex}, {'a', kTilde},
      {'a', kDiaeresis},  {'a', kRing},       {'a', kLigature},  {'c', kCedilla},    {'e', kGrave},
      {'e', kAcute},      {'e', kCircumflex}, {'e', kDiaeresis}, {'i', kGrave},      {'i', kAcute},
      {'i', kCircumflex}, {'i', kDiaeresis},  {'d', kEth},       {'n', kTilde},      {'o', kGrave},
      {'o', kAcute},      {'o', kCircumflex}, {'o', kTilde},     {'o', kDiaeresis},  {'\0', Accent{}},
      {'o', kStroke},     {'u', kGrave},      {'u', kAcute},     {'u', kCircumflex}, {'u', kDiaeresis},
      {'y', kAcute},      {'t', kThorn},      {'y', kDiaeresis},
  };
  for (unsigned i = 0; i < std::size(kSmall); ++i) {
    const unsigned small = 0xDF + i;
    if (kSmall[i].base == '\0') continue;
    const Weights letter{static_cast<std::uint8_t>(kSmall[i].base), kSmall[i].accent};
    table[small] = letter;
    if (small >= 0xE0 && small != 0xFF) table[small - 0x20] = letter;  // its capital
  }
  return table;
}

constexpr std::array<Weights, 256> kWeights = makeTable();

Weights weightsOf(char c) { return kWeights[static_cast<unsigned char>(c)]; }

}  // namespace

char upperLatin1(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7)) {
    return static_cast<char>(byte - 0x20);
  }
  return c;
}

int compareTitles(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned x = weightsOf(a[i]).base;
    const unsigned y = weightsOf(b[i]).base;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned x = weightsOf(a[i]).accent;
    const unsigned y = weightsOf(b[i]).accent;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace tarvos
