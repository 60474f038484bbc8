#pragma once
// The options and operands of one command. Options start with "--"; "-h" is the short form of
// "--help", and an option may have a one-letter short form of its own ("-o FILE" or "-oFILE").
// A value option takes the next argument or "--name=value" (or only the latter, where its value
// may be left out); "--" ends the options.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::cli {

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
  char shortName = 0;  // 0: no short form
  // A value given only as "--name=VALUE"; "--name" alone is a flag and leaves the next argument
  // an operand.
  bool inlineValueOnly = false;
  // Each value belongs to the operand before it ("game.sfc --patch fix.bps"): kept in order in
  // attached, never in values; refused before the first operand.
  bool followsOperand = false;
};

struct AttachedValue {
  std::size_t operand;  // index into operands
  std::string name;
  std::string value;
};

struct ParsedArguments {
  bool help = false;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, std::string, std::less<>> values;  // the last value given wins
  std::vector<std::string> operands;
  std::vector<AttachedValue> attached;

  bool has(std::string_view flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> value(std::string_view name) const;
};

struct ParseOutcome {
  ParsedArguments arguments;
  std::string error;  // empty on success; otherwise a sentence for the usage message
  bool ok() const { return error.empty(); }
};

ParseOutcome parseArguments(std::span<const std::string> args, std::span<const OptionSpec> options);

// A whole decimal number without sign; none for anything else or a value above the maximum.
std::optional<std::uint64_t> parseDecimal(std::string_view text, std::uint64_t maximum);

}  // namespace tarvos::cli
