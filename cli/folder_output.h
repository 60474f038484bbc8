#pragma once
// Several files written into one folder as one output set: every file or none.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/status.h"

namespace tarvos::cli {

// Hands a file's bytes to write block by block; a failure whose message is empty came from
// write, whose own failure the output set reports.
using FileFill = std::function<Status(const std::function<bool(const std::uint8_t*, std::size_t)>& write)>;

struct FolderFile {
  FolderFile(std::string fileName, std::vector<std::uint8_t> contents)
      : name(std::move(fileName)), bytes(std::move(contents)) {}
  FolderFile(std::string fileName, std::uint64_t fileSize, FileFill contents)
      : name(std::move(fileName)), fill(std::move(contents)), size(fileSize) {}

  std::string name;
  std::vector<std::uint8_t> bytes;
  // When given, the file's contents instead of bytes, size bytes written in blocks (a large
  // file is never held whole).
  FileFill fill;
  std::uint64_t size = 0;
};

struct WrittenFile {
  std::string path;
  std::size_t size = 0;
  bool replaced = false;
};

// The file a command reads while it writes, which it must never write over, and how a refusal
// names it ("the picture x.png being read").
struct ReadInput {
  std::string path;
  std::string description;
};

// Writes the files into folder (made when missing), refusing a file that exists unless force.
// A file named as one a working directory keeps (isKeptFileName: tarvos.dat, tarvos.ini, the
// asset files, ...) is the file the command exists to write there. On failure the message ends with "Nothing was
// written." and nothing was.
Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        const std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written);

}  // namespace tarvos::cli
