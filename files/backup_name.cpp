#include "backup_name.h"

#include <cctype>

namespace tarvos {

std::string backupName(std::string_view name, unsigned number) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely on "." + std::to_string(...).
  std::string copy(name);
  if (number > 0) {
    copy += '.';
    copy += std::to_string(number);
  }
  copy += ".bak";
  return copy;
}

bool isBackupName(std::string_view fileName, std::string_view name) {
  constexpr std::string_view kEnding = ".bak";
  if (fileName.size() < name.size() + kEnding.size() ||
      !sameFileName(fileName.substr(0, name.size()), name) ||
      !sameFileName(fileName.substr(fileName.size() - kEnding.size()), kEnding)) {
    return false;
  }
  const std::string_view between =
      fileName.substr(name.size(), fileName.size() - name.size() - kEnding.size());
  if (between.empty()) return true;
  // ".<number>", written as backupName writes it: no leading zero.
  if (between.size() < 2 || between[0] != '.' || between[1] == '0') return false;
  for (const char c : between.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace tarvos
