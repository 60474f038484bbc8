#pragma once
// An owned C stream that closes itself, and error texts that name the file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "status.h"

namespace tarvos {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen that hands back ownership; null when the file cannot be opened (errno says why).
// The path is UTF-8; on Windows the wide function opens it, so any name works.
FilePtr openFile(const std::string& path, const char* mode);

// std::filesystem::status of a UTF-8 path. A path that runs through a file ("plain/x" where
// plain is a file) fails with "not a directory" on every platform; Windows alone would call
// it missing, and a caller would take an unreadable path for an absent file.
std::filesystem::file_status fileStatus(const std::string& path, std::error_code& error);

// The errno of a failed open, with "no such file" made "not a directory" when a folder in the
// path is a file, as fileStatus does.
int refineOpenError(const std::string& path, int error);

// A file opened for binary reading without waiting on it: opened without blocking (a pipe or a
// device swapped in would hold the open up for ever), then refused unless what was opened is
// a regular file. Without a file: error is the open's errno, or 0 when what is there is no
// regular file; reason says why in words ("it is a directory", "it is not a regular file").
struct OpenedForReading {
  FilePtr file;
  int error = 0;
  std::string reason;
};
OpenedForReading openForReading(const std::string& path);

// Opens a regular file for binary reading (openForReading); null for a missing file, a
// directory, a pipe or a device, which no ROM or asset can be.
FilePtr openRegularFileForReading(const std::string& path);

// The file's length in bytes (64-bit on every platform); none when it cannot be measured.
// Leaves the file positioned at its end.
std::optional<std::uint64_t> fileLength(std::FILE* file);

// The size the file system gives for the open file (64-bit on every platform); none when it
// gives none. Leaves the file's position where it is: one call, where fileLength takes two.
std::optional<std::uint64_t> openFileSize(std::FILE* file);

// Moves to a 64-bit offset from the start; false on failure.
bool seekTo(std::FILE* file, std::uint64_t offset);

// Why a file cannot be opened for reading, for messages: "it is a directory", "it is not a
// regular file", or the system's reason (openError, the errno of the failed open).
std::string openFailureReason(const std::string& path, int openError);

// A whole file as text. A missing file gives no text and success: our files may not exist yet.
// A folder, pipe or device (which could block or never end) and a failed read give a failure
// "Can't read <path>: <reason>.", so a caller never replaces a file it could not see.
struct FileText {
  Status status = Status::success();
  std::optional<std::string> text;
};
// A file longer than limit bytes is not read past it: a failure "Can't read <path>: it is
// larger than <limit> bytes, ...".
FileText readFileIfPresent(const std::string& path, std::uint64_t limit = UINT64_MAX);

// Whether a file named on a command line can be read: success for a regular file that opens
// for reading, else a problemWith the path and the reason ("is a directory", "not a regular
// file" or the system's reason).
Status checkReadable(const std::string& path);

// "<path>: <reason of errno>", for messages.
std::string describeErrno(const std::string& path, int error);

}  // namespace tarvos
