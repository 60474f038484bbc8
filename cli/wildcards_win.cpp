#include "cli/wildcards.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "files/wide_text.h"

namespace tarvos::cli {
namespace {

// The options of the commands whose value is the next argument (an output name, a colour, a
// number), written with or without their short form; "--name=VALUE" is one argument anyway.
constexpr std::array<std::string_view, 4> kOptionsWithValue = {"--output", "-o", "--matte", "--engine-size"};

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// The files in the folder that the pattern's last part matches, as the pattern's folder part
// followed by each name.
std::vector<std::string> matchingFiles(const std::string& pattern) {
  const std::size_t slash = pattern.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  if (!hasWildcard(pattern.substr(folder.size())) || hasWildcard(folder)) return {};

  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileExW(toWide(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(toUtf8(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);

  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareStringOrdinal(toWide(a).c_str(), -1, toWide(b).c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  for (std::string& name : names) name = folder + name;
  return names;
}

}  // namespace

std::vector<std::string> expandWildcards(const std::vector<std::string>& args) {
  std::vector<std::string> expanded;
  bool optionsEnded = false;
  bool valueNext = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg.front() == '-';
    const bool isValue = valueNext;
    valueNext = isOption &&
                std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), arg) != kOptionsWithValue.end();
    if (!optionsEnded && arg == "--") optionsEnded = true;
    std::vector<std::string> files;
    if (i > 0 && !isOption && !isValue && hasWildcard(arg)) files = matchingFiles(arg);
    if (files.empty()) {
      expanded.push_back(arg);
    } else {
      expanded.insert(expanded.end(), files.begin(), files.end());
    }
  }
  return expanded;
}

}  // namespace tarvos::cli
