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
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  return openFile(path, "rb");
}

std::string describeErrno(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

}  // namespace tarvos
