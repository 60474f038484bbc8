#include "folder.h"

#include <random>

#include "path.h"

namespace tarvos {
namespace {

constexpr std::string_view kMark = ".tarvos-";
constexpr std::size_t kDigits = 16;

bool isDigits(std::string_view text) {
  if (text.size() != kDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string Folder::pathOf(const std::string& name) const { return joinPath(path_, name); }

std::string temporaryName(const std::string& target, const std::string& digits) {
  return "." + target + std::string(kMark) + digits + ".tmp";
}

std::string keptOldName(const std::string& target, const std::string& digits) {
  return "." + target + std::string(kMark) + digits + ".old";
}

std::string claimName(const std::string& digits) { return std::string(kMark) + digits + ".claim"; }

std::optional<WriterFileName> parseWriterFileName(std::string_view name) {
  constexpr std::size_t kEnding = 4;  // ".tmp", ".old"
  if (name.size() == kMark.size() + kDigits + 6 && name.substr(0, kMark.size()) == kMark &&
      name.substr(name.size() - 6) == ".claim" && isDigits(name.substr(kMark.size(), kDigits))) {
    return WriterFileName{WriterFileName::ClaimFile, {}, std::string(name.substr(kMark.size(), kDigits))};
  }
  if (name.size() < 2 + kMark.size() + kDigits + kEnding || name[0] != '.') return std::nullopt;
  const std::string_view ending = name.substr(name.size() - kEnding);
  if (ending != ".tmp" && ending != ".old") return std::nullopt;
  const std::string_view digits = name.substr(name.size() - kEnding - kDigits, kDigits);
  const std::string_view mark = name.substr(name.size() - kEnding - kDigits - kMark.size(), kMark.size());
  if (mark != kMark || !isDigits(digits)) return std::nullopt;
  const std::string_view target = name.substr(1, name.size() - 1 - kMark.size() - kDigits - kEnding);
  if (target.empty() || target == "." || target == "..") return std::nullopt;
  return WriterFileName{ending == ".tmp" ? WriterFileName::Temporary : WriterFileName::KeptOld,
                        std::string(target), std::string(digits)};
}

std::string randomWriterDigits() {
  static std::mt19937_64 random{std::random_device{}()};
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

}  // namespace tarvos
