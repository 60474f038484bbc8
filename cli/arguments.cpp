#include "arguments.h"

#include <algorithm>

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
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      continue;
    }
    if (arg[1] != '-') {
      const auto spec = std::find_if(options.begin(), options.end(),
                                     [&](const OptionSpec& option) { return option.shortName == arg[1]; });
      if (spec == options.end() || (!spec->takesValue && arg.size() > 2)) {
        outcome.error = "unknown option '" + arg + "'";
        return outcome;
      }
      if (!spec->takesValue) {
        parsed.flags.emplace(spec->name);
      } else if (arg.size() > 2) {
        parsed.values[std::string(spec->name)] = arg.substr(2);
      } else if (i + 1 < args.size()) {
        parsed.values[std::string(spec->name)] = args[++i];
      } else {
        outcome.error = "option '" + arg + "' needs a value";
        return outcome;
      }
      continue;
    }
    const std::string_view body = std::string_view(arg).substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const auto spec = std::find_if(options.begin(), options.end(),
                                   [&](const OptionSpec& option) { return option.name == name; });
    if (spec == options.end()) {
      outcome.error = "unknown option '--" + std::string(name) + "'";
      return outcome;
    }
    if (!spec->takesValue) {
      if (equals != std::string_view::npos) {
        outcome.error = "option '--" + std::string(name) + "' takes no value";
        return outcome;
      }
      parsed.flags.emplace(name);
      continue;
    }
    if (equals != std::string_view::npos) {
      parsed.values[std::string(name)] = std::string(body.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      parsed.values[std::string(name)] = args[++i];
    } else {
      outcome.error = "option '--" + std::string(name) + "' needs a value";
      return outcome;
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
    if (digit > maximum || value > (maximum - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tarvos::cli
