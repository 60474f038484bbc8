/*
 * Builds the names of a writer's files and takes them apart again. writerName joins target, digits
 * and ending, and puts a hash in the target's place when the result would be too long.
 * parseWriterFileName can't recover a target from that hash, so isTarget rebuilds the name from a
 * candidate and compares.
 */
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
    // Upper case is refused because the names are written with %016llx, which gives lower case.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string Folder::pathOf(const std::string& name) const { return joinPath(path_, name); }

namespace {

constexpr std::string_view kTemporaryEnding = ".tmp";
constexpr std::string_view kOldEnding = ".old";
constexpr std::string_view kBackupEnding = ".bak";

// A ClaimFile also falls through to .tmp, so isTarget matches no candidate against a claim's name.
std::string_view endingOf(WriterFileName::Kind kind) {
  return kind == WriterFileName::KeptOld      ? kOldEnding
         : kind == WriterFileName::KeptBackup ? kBackupEnding
                                              : kTemporaryEnding;
}

// The same in every process (a later writer finds the target by it): FNV-1a.
std::uint64_t stableNameHash(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  // Where char is signed, a byte above 127 would without the cast extend its sign into the high
  // bits and give another hash.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return hash;
}
std::string hashDigits(std::string_view name) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(stableNameHash(name)));
  return digits;
}

std::string writerName(const std::string& target, const std::string& digits, std::string_view ending) {
  std::string name = "." + target + std::string(kMark) + digits + std::string(ending);
  // The long form adds 1 + 8 + 16 + 4 = 29 bytes, so a target of 226 bytes still fits in 255; from
  // 227 on the short form is used, 45 bytes whatever the target.
  if (name.size() <= kLongestFileName) return name;
  return std::string(kMark) + digits + "-" + hashDigits(target) + std::string(ending);
}

}  // namespace

std::string temporaryName(const std::string& target, const std::string& digits) {
  return writerName(target, digits, kTemporaryEnding);
}

std::string keptOldName(const std::string& target, const std::string& digits) {
  return writerName(target, digits, kOldEnding);
}

std::string keptBackupName(const std::string& target, const std::string& digits) {
  return writerName(target, digits, kBackupEnding);
}

std::string claimName(const std::string& digits) { return std::string(kMark) + digits + ".claim"; }

bool WriterFileName::isTarget(const std::string& candidate) const {
  if (!target.empty()) return candidate == target;
  return writerName(candidate, digits, endingOf(kind)) == name;
}

std::optional<WriterFileName> parseWriterFileName(std::string_view name) {
  constexpr std::size_t kEnding = 4;  // ".tmp", ".old", ".bak"
  // The exact length, 8 + 16 + 6 = 30, is tested first, so the substr calls after it stay in
  // range.
  if (name.size() == kMark.size() + kDigits + 6 && name.substr(0, kMark.size()) == kMark &&
      name.substr(name.size() - 6) == ".claim" && isDigits(name.substr(kMark.size(), kDigits))) {
    return WriterFileName{
        WriterFileName::ClaimFile, {}, std::string(name.substr(kMark.size(), kDigits)), std::string(name)};
  }
  // The shortest name with a target is also 30 bytes: the dot, one byte of target, mark, digits
  // and ending.
  if (name.size() < 2 + kMark.size() + kDigits + kEnding || name[0] != '.') return std::nullopt;
  const std::string_view ending = name.substr(name.size() - kEnding);
  if (ending != kTemporaryEnding && ending != kOldEnding && ending != kBackupEnding) return std::nullopt;
  const WriterFileName::Kind kind = ending == kTemporaryEnding ? WriterFileName::Temporary
                                    : ending == kOldEnding     ? WriterFileName::KeptOld
                                                               : WriterFileName::KeptBackup;
  // The short form of a long target's name.
  if (name.size() == kMark.size() + 2 * kDigits + 1 + kEnding && name.substr(0, kMark.size()) == kMark &&
      isDigits(name.substr(kMark.size(), kDigits)) && name[kMark.size() + kDigits] == '-' &&
      isDigits(name.substr(kMark.size() + kDigits + 1, kDigits))) {
    // The target stays empty, which sends isTarget to the hash comparison.
    return WriterFileName{kind, {}, std::string(name.substr(kMark.size(), kDigits)), std::string(name)};
  }
  // Fields are cut from the end, so a target that itself contains the mark stays whole. In
  // ".a.txt.tarvos-<16 digits>.tmp", 34 bytes, the mark starts at 34 - 4 - 16 - 8 = 6 and the
  // target is the 5 bytes from 1, "a.txt".
  const std::string_view digits = name.substr(name.size() - kEnding - kDigits, kDigits);
  const std::string_view mark = name.substr(name.size() - kEnding - kDigits - kMark.size(), kMark.size());
  if (mark != kMark || !isDigits(digits)) return std::nullopt;
  const std::string_view target = name.substr(1, name.size() - 1 - kMark.size() - kDigits - kEnding);
  // "." and ".." name the folder itself and its parent, never a file in it.
  if (target.empty() || target == "." || target == "..") return std::nullopt;
  return WriterFileName{kind, std::string(target), std::string(digits), std::string(name)};
}

std::string randomWriterDigits() {
  // Seeded once per process; later calls continue the same sequence.
  static std::mt19937_64 random{std::random_device{}()};
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

}  // namespace tarvos
