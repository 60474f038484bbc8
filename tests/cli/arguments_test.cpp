// Whole decimal numbers on the command line.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvos::cli {
namespace {

TEST(ParseDecimal, TakesDigitsUpToTheMaximumAndNothingElse) {
  const struct {
    const char* text;
    std::uint64_t maximum;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 10, 0},
      {"10", 10, 10},
      {"11", 10, std::nullopt},
      {"0010", 10, 10},
      // A digit larger than the maximum itself.
      {"7", 5, std::nullopt},
      {"5", 5, 5},
      {"9", 0, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, std::nullopt},
      {"", 10, std::nullopt},
      {"-1", 10, std::nullopt},
      {"+1", 10, std::nullopt},
      {"1k", 10, std::nullopt},
      {" 1", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDecimal(c.text, c.maximum), c.value) << '"' << c.text << "\" up to " << c.maximum;
  }
}

}  // namespace
}  // namespace tarvos::cli
