#include "file.h"

#include "native_path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvos {

FilePtr openRegularFileForReading(const std::string& path) { return openForReading(path).file; }

std::string openFailureReason(const std::string& path, int openError) {
  std::error_code error;
  const auto status = fileStatus(path, error);
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "it is a directory";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  return openError != 0 ? std::strerror(openError) : "unknown error";
}

FileText readFileIfPresent(const std::string& path, std::uint64_t limit) {
  FileText result;
  const auto failure = [&](const std::string& reason) {
    result.status = Status::failure("Can't read " + path + ": " + reason + ".");
    return result;
  };
  std::error_code error;
  (void)fileStatus(path, error);
  // Only a file that is not there is missing; a folder in the path that is a file is a fault.
  if (error == std::errc::no_such_file_or_directory) return result;
  if (error) return failure(error.message());
  // A pipe would block and a device might never end: what is opened is looked at, not the name.
  OpenedForReading opened = openForReading(path);
  if (!opened.file) {
    if (refineOpenError(path, opened.error) == ENOENT) return result;  // removed in the meantime
    return failure(opened.reason);
  }
  FilePtr file = std::move(opened.file);
  std::string text;
  const auto tooLarge = [&] {
    return failure("it is larger than " + std::to_string(limit) +
                   " bytes, more than such a file holds; it is left as it is");
  };
  if (const auto size = openFileSize(file.get())) {
    if (*size > limit) return tooLarge();
    // Room for the whole file at once: growing by doubling would copy it several times and
    // leave the smaller blocks behind in the heap, up to twice its size in memory.
    if (*size < text.max_size()) text.reserve(static_cast<std::size_t>(*size));
  }
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    // It may grow while it is read.
    if (text.size() + got > limit) return tooLarge();
    text.append(block, got);
  }
  if (std::ferror(file.get())) return failure(errno != 0 ? std::strerror(errno) : "read error");
  result.text = std::move(text);
  return result;
}

Status checkReadable(const std::string& path) {
  std::error_code error;
  const auto status = fileStatus(path, error);
  if (error) return Status::problemWith(path, error.message());
  if (status.type() == std::filesystem::file_type::directory)
    return Status::problemWith(path, "is a directory");
  if (status.type() != std::filesystem::file_type::regular) {
    return Status::problemWith(path, "not a regular file");
  }
  const OpenedForReading opened = openForReading(path);
  if (opened.file) return Status::success();
  if (opened.error == 0)
    return Status::problemWith(
        path, opened.reason == "it is a directory" ? "is a directory" : "not a regular file");
  return Status::problemWith(path, std::strerror(refineOpenError(path, opened.error)));
}

std::string describeErrno(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace tarvos
