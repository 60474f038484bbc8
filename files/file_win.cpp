#include <windows.h>
#include <io.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "file.h"
#include "native_path.h"
#include "wide_text.h"

namespace tarvos {
namespace {

// Whether the nearest part of the path that exists, above its last name, is something other
// than a folder. Windows calls a path through a file missing, where POSIX says "not a directory".
bool runsThroughAFile(const std::string& path) {
  const std::filesystem::path whole = lexicalPath(path);
  std::filesystem::path above = whole.parent_path();
  std::filesystem::path previous = whole;
  while (!above.empty() && above != previous) {
    std::error_code error;
    const auto status = std::filesystem::status(fileSystemPath(pathText(above)), error);
    if (!error) return !std::filesystem::is_directory(status);
    if (error != std::errc::no_such_file_or_directory) return false;
    previous = above;
    above = above.parent_path();
  }
  return false;
}

}  // namespace

FilePtr openFile(const std::string& path, const char* mode) {
  return FilePtr(_wfopen(windowsPath(path).c_str(), toWide(mode).c_str()));
}

OpenedForReading openForReading(const std::string& path) {
  OpenedForReading opened;
  errno = 0;
  FilePtr file = openFile(path, "rb");
  if (!file) {
    opened.error = refineOpenError(path, errno);
    std::error_code error;
    const auto status = fileStatus(path, error);
    opened.reason = !error && std::filesystem::is_directory(status)
                        ? "it is a directory"
                        : std::string(std::strerror(opened.error));
    if (opened.reason == "it is a directory") opened.error = 0;
    return opened;
  }
  // What was opened, asked of its handle: a pipe or a device (NUL, CON) is no file to read.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    opened.reason = "it is not a regular file";
    return opened;
  }
  opened.file = std::move(file);
  return opened;
}

// Asks the file itself what it is: the C library's stat calls devices such as NUL missing,
// though they open, and a device or pipe taken for a missing file would be read for ever.
std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error) {
  using std::filesystem::file_type;
  error.clear();
  const HANDLE handle =
      CreateFileW(windowsPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND || reason == ERROR_INVALID_NAME ||
        reason == ERROR_BAD_NETPATH) {
      error = std::make_error_code(runsThroughAFile(path) ? std::errc::not_a_directory
                                                          : std::errc::no_such_file_or_directory);
      return std::filesystem::file_status(error == std::errc::not_a_directory ? file_type::none
                                                                              : file_type::not_found);
    }
    error = std::error_code(static_cast<int>(reason), std::system_category());
    return std::filesystem::file_status(file_type::none);
  }
  file_type type = file_type::unknown;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (GetFileInformationByHandle(handle, &information)) {
        type = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_type::directory
                                                                         : file_type::regular;
      }
      break;
    }
    case FILE_TYPE_CHAR:
      type = file_type::character;
      break;
    case FILE_TYPE_PIPE:
      type = file_type::fifo;
      break;
    default:
      break;
  }
  CloseHandle(handle);
  return std::filesystem::file_status(type);
}

int refineOpenError(const std::string& path, int error) {
  if (error == ENOENT && runsThroughAFile(path)) return ENOTDIR;
  return error;
}

std::optional<std::uint64_t> fileLength(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
  const long long end = _ftelli64(file);
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
  struct _stat64 status {};
  if (_fstat64(_fileno(file), &status) != 0 || status.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

}  // namespace tarvos
