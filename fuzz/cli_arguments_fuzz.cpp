// The command-line tool's argument parsing: NUL-separated arguments of any bytes. What it
// accepts is made of the arguments given; decimal values are digits within their maximum.
#include <algorithm>
#include <vector>

#include "cli/arguments.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest = tarvos::fuzz::asText(data, size);
  while (!rest.empty()) {
    // Without a further NUL, find gives npos and min makes it the remaining size. "a\0\0b" gives
    // "a", "" and "b", but a single NUL at the end adds no empty argument.
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // Two options take a value and two are bare flags, so the checks below can tell when a name
  // lands in the wrong list.
  static constexpr tarvos::cli::OptionSpec kOptions[] = {
      {"output", true, 'o'}, {"force", false}, {"json", false}, {"engine-size", true}};
  const tarvos::cli::ParseOutcome parsed = tarvos::cli::parseArguments(args, kOptions);
  if (parsed.ok()) {
    for (const std::string& operand : parsed.arguments.operands) {
      // An operand must equal a whole argument; a trimmed or altered one fails.
      FUZZ_CHECK(std::find(args.begin(), args.end(), operand) != args.end());
    }
    for (const auto& [name, value] : parsed.arguments.values) {
      FUZZ_CHECK(name == "output" || name == "engine-size");
    }
    for (const std::string& flag : parsed.arguments.flags) FUZZ_CHECK(flag == "force" || flag == "json");
  }
  for (const std::string& arg : args) {
    // The maximum itself is allowed, and a refused argument is simply skipped.
    const auto number = tarvos::cli::parseDecimal(arg, 1u << 30);
    if (!number) continue;
    FUZZ_CHECK(*number <= (1u << 30));
    // all_of holds for an empty range, so emptiness needs its own check.
    FUZZ_CHECK(!arg.empty() &&
               std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; }));
  }
  return 0;
}
