/*
 * Sorts a command's arguments into flags, values, operands and attached values in one pass from
 * left to right. Each option is first matched to its specification, then filed by what that
 * specification allows. The first mistake ends the pass with a message, so callers must check ok()
 * before using the arguments, which are then only partly filled.
 */
#include "arguments.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tarvos::cli {

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

ParseOutcome parseArguments(std::span<const std::string> args, std::span<const OptionSpec> options) {
  ParseOutcome outcome;
  ParsedArguments& parsed = outcome.arguments;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // A lone "-" and everything after "--" are operands.
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help does not end the pass, so a mistake later in the list still yields an error.
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      continue;
    }
    // Each form gives the option, the value written into the argument if any, and the name
    // messages show; what follows is the same for both.
    const OptionSpec* spec = nullptr;
    std::optional<std::string> inlineValue;
    std::string shown;
    if (arg[1] != '-') {
      // "-o FILE" or "-oFILE"; a flag's letter stands alone.
      const auto found = std::find_if(options.begin(), options.end(), [&](const OptionSpec& option) {
        return option.shortName != 0 && option.shortName == arg[1];
      });
      if (found == options.end() || (!found->takesValue && arg.size() > 2)) {
        outcome.error = "unknown option '" + arg + "'";
        return outcome;
      }
      spec = &*found;
      // The short form knows no equals sign: "-o=x" gives the value "=x".
      if (arg.size() > 2) inlineValue = arg.substr(2);
      shown = arg.substr(0, 2);
    } else {
      // "--name", "--name VALUE" or "--name=VALUE".
      const std::string_view body = std::string_view(arg).substr(2);
      const std::size_t equals = body.find('=');
      // Without "=" the count is npos and the whole body is the name; "a=b=c" splits at the first
      // sign into "a" and "b=c".
      const std::string_view name = body.substr(0, equals);
      const auto found = std::find_if(options.begin(), options.end(),
                                      [&](const OptionSpec& option) { return option.name == name; });
      if (found == options.end()) {
        outcome.error = "unknown option '--" + std::string(name) + "'";
        return outcome;
      }
      spec = &*found;
      if (equals != std::string_view::npos) inlineValue = std::string(body.substr(equals + 1));
      shown = "--" + std::string(name);
    }
    // Tested before takesValue, which may be false here and would make "--name=VALUE" an error.
    if (spec->inlineValueOnly) {
      // "--name" alone is a flag; only "--name=VALUE" gives it a value.
      if (inlineValue) {
        parsed.values[std::string(spec->name)] = std::move(*inlineValue);
      } else {
        parsed.flags.emplace(spec->name);
      }
    } else if (!spec->takesValue) {
      if (inlineValue) {
        outcome.error = "option '" + shown + "' takes no value";
        return outcome;
      }
      parsed.flags.emplace(spec->name);
    } else {
      if (!inlineValue && i + 1 >= args.size()) {
        outcome.error = "option '" + shown + "' needs a value";
        return outcome;
      }
      // The next argument is taken whatever it looks like, even "--"; ++i keeps it from being
      // parsed again.
      std::string value = inlineValue ? std::move(*inlineValue) : args[++i];
      if (!spec->followsOperand) {
        parsed.values[std::string(spec->name)] = std::move(value);
      } else if (parsed.operands.empty()) {
        outcome.error = "option '" + shown + "' must follow the file it belongs to";
        return outcome;
      } else {
        parsed.attached.push_back({parsed.operands.size() - 1, std::string(spec->name), std::move(value)});
      }
    }
  }
  return outcome;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text, std::uint64_t maximum) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value cannot wrap. With maximum 255 and value 25, digit 5
    // passes as (255 - 5) / 10 is 25, but digit 6 gives 24 and is refused. The first test keeps
    // maximum - digit from going below zero.
    if (digit > maximum || value > (maximum - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tarvos::cli
