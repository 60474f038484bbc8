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

// Opens a regular file for binary reading; null for a missing file, a directory or a device,
// which no ROM or asset can be.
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
