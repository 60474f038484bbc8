#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "file.h"

namespace tarvos {

FilePtr openFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error) {
  return std::filesystem::status(path, error);
}

int refineOpenError(const std::string&, int error) { return error; }

std::optional<std::uint64_t> fileLength(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
  const off_t end = ftello(file);
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || status.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace tarvos
