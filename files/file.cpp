#include "file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "native_path.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#endif

namespace tarvos {
namespace {

// Whether the nearest part of the path that exists, above its last name, is something other
// than a folder.
[[maybe_unused]] bool runsThroughAFile(const std::string& path) {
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
#ifdef _WIN32
  return FilePtr(_wfopen(windowsPath(path).c_str(), toWide(mode).c_str()));
#else
  return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

#ifdef _WIN32
// Asks the file itself what it is: the C library's stat calls devices such as NUL missing,
// though they open, and a device or pipe taken for a missing file would be read for ever.
std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error) {
  using std::filesystem::file_type;
  error.clear();
  const HANDLE handle = CreateFileW(windowsPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
        reason == ERROR_INVALID_NAME || reason == ERROR_BAD_NETPATH) {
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
    case FILE_TYPE_CHAR: type = file_type::character; break;
    case FILE_TYPE_PIPE: type = file_type::fifo; break;
    default: break;
  }
  CloseHandle(handle);
  return std::filesystem::file_status(type);
}
#else
std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error) {
  return std::filesystem::status(path, error);
}
#endif

int refineOpenError(const std::string& path, int error) {
#ifdef _WIN32
  if (error == ENOENT && runsThroughAFile(path)) return ENOTDIR;
#else
  (void)path;
#endif
  return error;
}

FilePtr openRegularFileForReading(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileStatus(path, error))) return nullptr;
  return openFile(path, "rb");
}

std::optional<std::uint64_t> fileLength(std::FILE* file) {
#ifdef _WIN32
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

std::string openFailureReason(const std::string& path, int openError) {
  std::error_code error;
  const auto status = fileStatus(path, error);
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "it is a directory";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  return openError != 0 ? std::strerror(openError) : "unknown error";
}

FileText readFileIfPresent(const std::string& path) {
  FileText result;
  const auto failure = [&](const std::string& reason) {
    result.status = Status::failure("Can't read " + path + ": " + reason + ".");
    return result;
  };
  std::error_code error;
  const auto status = fileStatus(path, error);
  // Only a file that is not there is missing; a folder in the path that is a file is a fault.
  if (error == std::errc::no_such_file_or_directory) return result;
  if (error) return failure(error.message());
  // Checked before opening: a pipe would block and a device might never end.
  if (!std::filesystem::is_regular_file(status)) return failure(openFailureReason(path, 0));
  errno = 0;
  FilePtr file = openFile(path, "rb");
  if (!file) {
    if (refineOpenError(path, errno) == ENOENT) return result;  // removed in the meantime
    return failure(openFailureReason(path, errno));
  }
  std::string text;
  // Room for the whole file at once: growing by doubling would copy it several times and
  // leave the smaller blocks behind in the heap, up to twice its size in memory.
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(fileSystemPath(path), sizeError);
  if (!sizeError && size < text.max_size()) text.reserve(static_cast<std::size_t>(size));
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
  if (std::ferror(file.get())) return failure(errno != 0 ? std::strerror(errno) : "read error");
  result.text = std::move(text);
  return result;
}

std::string readProblem(const std::string& path) {
  std::error_code error;
  const auto status = fileStatus(path, error);
  if (error) return path + ": " + error.message();
  if (status.type() == std::filesystem::file_type::directory) return path + ": is a directory";
  if (status.type() != std::filesystem::file_type::regular) return path + ": not a regular file";
  errno = 0;
  if (!openFile(path, "rb")) return describeErrno(path, refineOpenError(path, errno));
  return {};
}

std::string describeErrno(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

}  // namespace tarvos
