#pragma once
// An owned C stream that closes itself, and error texts that name the file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tarvos {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen that hands back ownership; null when the file cannot be opened (errno says why).
FilePtr openFile(const std::string& path, const char* mode);

// Opens a regular file for binary reading; null for a missing file, a directory or a device,
// which no ROM or asset can be.
FilePtr openRegularFileForReading(const std::string& path);

// The file's length in bytes (64-bit on every platform); none when it cannot be measured.
// Leaves the file positioned at its end.
std::optional<std::uint64_t> fileLength(std::FILE* file);

// Moves to a 64-bit offset from the start; false on failure.
bool seekTo(std::FILE* file, std::uint64_t offset);

// "<path>: <reason of errno>", for messages.
std::string describeErrno(const std::string& path, int error);

}  // namespace tarvos
