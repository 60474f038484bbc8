/*
 * Opens, measures and positions files through POSIX calls. openForReading checks the open
 * descriptor rather than the path, then wraps it in a stream that owns it from then on.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file.h"

namespace tarvos {

FilePtr openFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

OpenedForReading openForReading(const std::string& path) {
  OpenedForReading opened;
  // Without O_NONBLOCK, opening a pipe that has no writer would wait for one; O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    opened.error = errno;
    opened.reason = std::strerror(opened.error);
    return opened;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    // error stays 0, which tells callers that the open itself worked. After a failed fstat the
    // zeroed mode gives the second reason.
    opened.reason = S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
    ::close(descriptor);
    return opened;
  }
  // A regular file reads as usual from here on.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  opened.file = FilePtr(::fdopen(descriptor, "rb"));
  if (!opened.file) {
    // errno is saved before close can overwrite it; after a failed fdopen the descriptor is still
    // ours to close.
    opened.error = errno;
    opened.reason = std::strerror(opened.error);
    ::close(descriptor);
  }
  return opened;
}

std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error) {
  return std::filesystem::status(path, error);
}

// POSIX open already gives ENOTDIR for a path through a file.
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
