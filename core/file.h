#pragma once
// An owned C stream that closes itself, and error texts that name the file.
#include <cstdio>
#include <memory>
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

// "<path>: <reason of errno>", for messages.
std::string describeErrno(const std::string& path, int error);

}  // namespace tarvos
