/*
 * Takes device and inode from stat, which follows links, so a dangling link has no identity.
 */
#include <sys/stat.h>

#include "file_identity.h"

namespace tarvos {

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace tarvos
