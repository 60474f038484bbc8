#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "anonymous_file.h"

namespace tarvos {

AnonymousFile openAnonymousFile(std::string& reason) {
  // Made in the system's temporary folder and unlinked at once.
  AnonymousFile file(std::tmpfile());
  if (!file) reason = std::strerror(errno);
  return file;
}

bool seekAnonymousFile(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace tarvos
