/*
 * Opens, measures and positions C streams with 64-bit offsets, hiding the differences between
 * Windows and POSIX calls.
 */
#include "file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvos {

FilePtr openFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

FilePtr openRegularFileForReading(const std::string& path) {
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path cannot be examined, so
  // a missing file simply gives null.
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  return openFile(path, "rb");
}

std::optional<std::uint64_t> fileLength(std::FILE* file) {
#ifdef _WIN32
  // On Windows long has 32 bits, so plain fseek and ftell could not handle files of 2 GiB and
  // more.
  if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
  const long long end = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
  const off_t end = ftello(file);
#endif
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::string describeErrno(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

}  // namespace tarvos
