// Numbers read as scanf's "%x" and "%i" read them.
#include "core/scan_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvos {
namespace {

struct ScanCase {
  const char* text;
  std::optional<std::uint32_t> value;  // none: no number could be read
  std::size_t end;                     // where the number ends when one is read
};

void expectScan(std::optional<std::uint32_t> (*scan)(std::string_view, std::size_t&), const char* kind,
                const ScanCase& c) {
  std::size_t pos = 0;
  const auto value = scan(c.text, pos);
  EXPECT_EQ(value, c.value) << kind << " of \"" << c.text << '"';
  EXPECT_EQ(pos, c.value ? c.end : 0) << kind << " of \"" << c.text << "\" ends there";
}

TEST(ScanHex, ReadsAsPercentX) {
  const ScanCase cases[] = {
      {"7E0000", 0x7E0000, 6},
      {"0x7E0000", 0x7E0000, 8},
      {"0X1f|", 0x1F, 4},
      {"abcDEF", 0xABCDEF, 6},
      {" \t+5", 5, 4},
      {"-8", 0xFFFFFFF8, 2},
      {"-0x10", 0xFFFFFFF0, 5},
      {"12|34", 0x12, 2},
      {"0xg", 0, 1},        // "0x" without a digit is the number 0
      {"100000000", 0, 9},  // overflow keeps the low 32 bits
      {"123456789", 0x23456789, 9},
      {"", std::nullopt, 0},
      {"   ", std::nullopt, 0},
      {"x", std::nullopt, 0},
      {"|5", std::nullopt, 0},
      {"- 5", std::nullopt, 0},
      {"+", std::nullopt, 0},
  };
  for (const ScanCase& c : cases) expectScan(scanHex, "%x", c);
}

TEST(ScanInteger, ReadsAsPercentI) {
  const ScanCase cases[] = {
      {"7E0000", 7, 1},  // decimal digits up to the E
      {"0x7E0000", 0x7E0000, 8},
      {"0XfF", 0xFF, 4},
      {"010", 8, 3},
      {"08", 0, 1},
      {"09", 0, 1},
      {"0", 0, 1},
      {"-8", 0xFFFFFFF8, 2},
      {" +5", 5, 3},
      {"\t12", 12, 3},
      {"100", 100, 3},
      {"4294967296", 0, 10},  // overflow keeps the low 32 bits
      {"4294967301", 5, 10},
      {"", std::nullopt, 0},
      {"x", std::nullopt, 0},
      {"FF", std::nullopt, 0},
      {"-", std::nullopt, 0},
  };
  for (const ScanCase& c : cases) expectScan(scanInteger, "%i", c);
}

TEST(ScanHex, StartsAtTheGivenPosition) {
  const std::string text = "0012ABCD|7E0010";
  std::size_t pos = 9;
  EXPECT_EQ(scanHex(text, pos), 0x7E0010u);
  EXPECT_EQ(pos, text.size());
  pos = text.size();
  EXPECT_EQ(scanHex(text, pos), std::nullopt);
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace tarvos
