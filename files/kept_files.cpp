/*
 * Decides whether a file name belongs to the files a working directory keeps, and builds the names
 * of database copies. databaseCopyName and isDatabaseCopyName must agree on one form, and all
 * comparisons go through sameLetters, so the rule on letter case lives in one place.
 */
#include "kept_files.h"

#include <algorithm>
#include <cctype>

#include "directory_lock.h"

namespace tarvos {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
#ifdef _WIN32
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
#else
  return a == b;
#endif
}

}  // namespace

bool sameFileName(std::string_view a, std::string_view b) { return sameLetters(a, b); }

std::string databaseCopyName(std::string_view name, unsigned number) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely on "." + std::to_string(...).
  std::string copy(name);
  // Number 0 gives "tarvos.dat.bak", number 2 "tarvos.dat.2.bak".
  if (number > 0) {
    copy += '.';
    copy += std::to_string(number);
  }
  copy += ".bak";
  return copy;
}

bool isDatabaseCopyName(std::string_view fileName, std::string_view name) {
  constexpr std::string_view kEnding = ".bak";
  // The length test comes first so that name and ending cannot overlap and the substr calls stay
  // in range.
  if (fileName.size() < name.size() + kEnding.size() || !sameLetters(fileName.substr(0, name.size()), name) ||
      !sameLetters(fileName.substr(fileName.size() - kEnding.size()), kEnding)) {
    return false;
  }
  // For "tarvos.dat.12.bak" this is ".12".
  const std::string_view between = fileName.substr(name.size(), fileName.size() - name.size() - kEnding.size());
  // A lone "." is too short, and ".0" is refused because number 0 is written without digits.
  if (between.empty()) return true;
  // ".<number>", written as databaseCopyName writes it: no leading zero.
  if (between.size() < 2 || between[0] != '.' || between[1] == '0') return false;
  for (const char c : between.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool isKeptFileName(std::string_view fileName) {
  return sameLetters(fileName, kDatabaseFileName) || isDatabaseCopyName(fileName, kDatabaseFileName) ||
         sameLetters(fileName, kSettingsFileName) || sameLetters(fileName, DirectoryLock::kFileName) ||
         std::any_of(kAssetFileNames.begin(), kAssetFileNames.end(),
                     [&](std::string_view asset) { return sameLetters(fileName, asset); });
}

}  // namespace tarvos
