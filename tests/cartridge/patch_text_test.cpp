#include "cartridge/patch_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvos {
namespace {

struct PairCase {
  char first;
  char second;
  int value;
};

TEST(HexPairValue, AcceptsOnlyDigitsAndCapitalsAToF) {
  const PairCase cases[] = {
      {'0', '0', 0x00},
      {'0', '9', 0x09},
      {'9', '9', 0x99},
      {'A', 'F', 0xAF},
      {'F', 'F', 0xFF},
      {'1', 'C', 0x1C},
      // Lower case never counts: the text is upper-cased before any pair is read.
      {'a', '0', -1},
      {'0', 'f', -1},
      // Neighbours of the digit ranges in the character table.
      {'G', '0', -1},
      {'0', 'G', -1},
      {':', '0', -1},
      {'0', ':', -1},
      {'/', '0', -1},
      {'@', '0', -1},
      {'0', '@', -1},
      // High bytes, which a signed char makes negative.
      {'\xB0', '0', -1},
      {'0', '\xC1', -1},
      {'\xFF', '\xFF', -1},
      {'0', '\0', -1},
      {' ', '1', -1},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(hexPairValue(c.first, c.second), c.value)
        << "pair " << static_cast<int>(static_cast<unsigned char>(c.first)) << ","
        << static_cast<int>(static_cast<unsigned char>(c.second));
  }
}

constexpr std::uint8_t kUntouched = 0x11;
constexpr std::int32_t kDataSize = 0x300;

struct PatchCase {
  const char* name;
  std::string text;
  std::map<std::int32_t, std::uint8_t> stored;  // every other byte keeps kUntouched
};

// Offsets and bytes are hexadecimal throughout; the data is 0x300 bytes long.
const std::vector<PatchCase>& patchCases() {
  static const std::vector<PatchCase> cases = {
      {"entries separated by a comma", "|1F0=EAEA,200=00\n", {{0x1F0, 0xEA}, {0x1F1, 0xEA}, {0x200, 0x00}}},
      {"lower-case digits", "|1f0=eaea,200=0b\n", {{0x1F0, 0xEA}, {0x1F1, 0xEA}, {0x200, 0x0B}}},
      {"odd digit count, comma after", "|1F0=EAE,200=00\n", {{0x1F0, 0xEA}}},
      {"odd digit count, space after", "|1F0=EAE 200=00\n", {{0x1F0, 0xEA}, {0x200, 0x00}}},
      {"semicolon separator", "|1F0=EA;200=00", {{0x1F0, 0xEA}, {0x200, 0x00}}},
      {"bar separator", "|10=AB|20=CD\n", {{0x10, 0xAB}, {0x20, 0xCD}}},
      {"no separator before the next offset",
       "|1F0=EAEA200=00",
       {{0x1F0, 0xEA}, {0x1F1, 0xEA}, {0x1F2, 0x20}}},
      {"equals sign inside a run", "|1F0=AB=CD", {{0x1F0, 0xAB}}},
      {"text between the offset and the equals sign", "|1F0 XYZ=AB", {{0x1F0, 0xAB}}},
      {"white space and 0x before the offset", "|  0x1F0=AB", {{0x1F0, 0xAB}}},
      {"first character is not a bar", "1F0=AB", {{0xF0, 0xAB}}},
      {"ends right after its last pair", "|1F0=ABCD", {{0x1F0, 0xAB}, {0x1F1, 0xCD}}},
      {"ends on a lone digit", "|1F0=ABC", {{0x1F0, 0xAB}}},
      {"no equals sign", "|1F0 AB\n", {}},
      {"empty text", "", {}},
      {"bar alone", "|", {}},
      {"negative offset", "|-10=ABAB,1F0=CD\n", {{0x1F0, 0xCD}}},
      {"offset with the top bit set", "|80000000=ABAB,1F0=CD\n", {{0x1F0, 0xCD}}},
      // A run that starts before the data stores nothing, even the pair that would land on 0.
      {"run from -1 into the data", "|FFFFFFFF=ABCD\n", {}},
      {"offset at the end of the data", "|300=AA,0=BB\n", {{0x000, 0xBB}}},
      {"run that starts inside and runs past the end",
       "|2FE=AABBCCDD,100=EE\n",
       {{0x2FE, 0xAA}, {0x2FF, 0xBB}, {0x100, 0xEE}}},
      {"largest offset, run beyond it", "|7FFFFFFF=AABBCC,0=DD\n", {{0x000, 0xDD}}},
      {"lone separator then end", "|1F0=AB,", {{0x1F0, 0xAB}}},
  };
  return cases;
}

TEST(ApplyPatchText, StoresEachPairAtItsOffsetAndNothingElse) {
  for (const PatchCase& c : patchCases()) {
    SCOPED_TRACE(c.name);
    // Exactly the data's size, so a store outside it is caught by the address sanitizer too.
    std::vector<std::uint8_t> data(kDataSize, kUntouched);
    std::string text = c.text;
    applyPatchText(data.data(), kDataSize, text);
    for (std::int32_t i = 0; i < kDataSize; ++i) {
      const auto expected = c.stored.find(i);
      const std::uint8_t want = expected == c.stored.end() ? kUntouched : expected->second;
      EXPECT_EQ(data[static_cast<std::size_t>(i)], want) << "offset 0x" << std::hex << i;
    }
  }
}

TEST(ApplyPatchText, UpperCasesTheSharedTextInPlaceAndNothingElse) {
  auto shared = std::make_shared<std::string>("|1f0=ab, zz;\xe9\xfc~q\n");
  const auto alsoHeld = shared;  // another entry made from the same record
  std::vector<std::uint8_t> data(kDataSize, 0);
  applyPatchText(data.data(), kDataSize, *shared);
  EXPECT_EQ(*alsoHeld, "|1F0=AB, ZZ;\xe9\xfc~Q\n");
  EXPECT_EQ(data[0x1F0], 0xAB);
}

TEST(ApplyPatchText, EmptyDataTakesNoStore) {
  std::string text = "|0=AB\n";
  applyPatchText(nullptr, 0, text);
  EXPECT_EQ(text, "|0=AB\n");
}

}  // namespace
}  // namespace tarvos
