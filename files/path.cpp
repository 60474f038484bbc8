/*
 * Builds and takes apart path texts without touching the disk. directoryOf rests on
 * splitAtLastSeparator and mends the two cases where dropping the separator would change the
 * folder meant.
 */
#include "path.h"

namespace tarvos {

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory);
  path.push_back(kPathSeparator);
  path.append(name);
  return path;
}

std::optional<std::pair<std::string, std::string>> splitAtLastSeparator(std::string_view path) {
  const auto at = path.find_last_of(kSeparators);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(path.substr(0, at)), std::string(path.substr(at + 1))};
}

std::string_view fileNameOf(std::string_view path) {
  // Both separators count on every platform here, unlike kSeparators: "a\b" gives "b" on Linux
  // too.
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string directoryOf(std::string_view path) {
  const auto parts = splitAtLastSeparator(path);
  if (!parts) return ".";
  const std::string& directory = parts->first;
  if (isDriveOnly(directory)) return directory + kPathSeparator;
  // The last separator stood first: "/x" splits into "" and "x", and the folder is the root.
  if (directory.empty()) return std::string(1, kPathSeparator);
  return directory;
}

}  // namespace tarvos
