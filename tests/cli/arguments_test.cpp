// The options and operands of a command line, and whole decimal numbers on it.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvos::cli {
namespace {

// The maximum is inclusive, and text that is refused gives an empty optional, not zero. Two kinds
// of row guard the unsigned arithmetic: 18446744073709551616 is one above UINT64_MAX and would
// wrap to 0 if the digits were simply added up, and "7" up to 5 or "9" up to 0 would wrap in a
// check that subtracts the digit from the maximum.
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

// The fields are the long name, whether a value must follow, the short letter, and whether a value
// may only be written in with '='. "json" has no letter, which is why "-j" is unknown further
// down.
constexpr OptionSpec kOptions[] = {
    {"output", true, 'o'}, {"force", false, 'f'}, {"json", false}, {"fit", false, 0, true}};

TEST(ParseArguments, ShortAndLongFormsGiveTheSameValuesAndFlags) {
  const struct {
    std::vector<std::string> args;
    // The comparator is part of the map's type, so it has to be the one the parser uses or the
    // comparison below does not compile.
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> flags;
    std::vector<std::string> operands;
  } cases[] = {
      {{"-o", "a.png", "x"}, {{"output", "a.png"}}, {}, {"x"}},
      {{"-oa.png", "x"}, {{"output", "a.png"}}, {}, {"x"}},
      {{"--output", "a.png", "x"}, {{"output", "a.png"}}, {}, {"x"}},
      {{"--output=a.png", "x"}, {{"output", "a.png"}}, {}, {"x"}},
      // A value may start with a dash or hold '=', and may be empty when written in.
      {{"-o", "-x", "--output=b=c"}, {{"output", "b=c"}}, {}, {}},
      {{"--output="}, {{"output", ""}}, {}, {}},
      {{"-f", "--json", "-", "--", "-o"}, {}, {"force", "json"}, {"-", "-o"}},
      // A value written in only: alone, the option is a flag and the next argument an operand.
      {{"--fit", "a.png"}, {}, {"fit"}, {"a.png"}},
      {{"--fit=pad", "a.png"}, {{"fit", "pad"}}, {}, {"a.png"}},
  };
  for (const auto& c : cases) {
    const ParseOutcome outcome = parseArguments(c.args, kOptions);
    const std::string shown = ::testing::PrintToString(c.args);
    // A failed parse ends the test here, since comparing its values and operands would only add
    // misleading failures.
    ASSERT_TRUE(outcome.ok()) << shown << ": " << outcome.error;
    EXPECT_EQ(outcome.arguments.values, c.values) << shown;
    EXPECT_EQ(outcome.arguments.flags, c.flags) << shown;
    EXPECT_EQ(outcome.arguments.operands, c.operands) << shown;
    EXPECT_FALSE(outcome.arguments.help) << shown;
  }
}

// The name is reported without a written-in value, so "--bogus=1" gives '--bogus'. In "-fx" the
// letter f takes no value, so the x cannot be one and the whole argument is named.
TEST(ParseArguments, NamesTheOptionAsWrittenInItsError) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-o"}, "option '-o' needs a value"},
      {{"x", "--output"}, "option '--output' needs a value"},
      {{"--json=yes"}, "option '--json' takes no value"},
      {{"-fx"}, "unknown option '-fx'"},
      {{"-j"}, "unknown option '-j'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseArguments(c.args, kOptions).error, c.error) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace tarvos::cli
