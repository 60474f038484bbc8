#pragma once
// Several files written into one folder as one output set: every file or none.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/file.h"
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
  // Where the file it replaced is kept; empty when none is.
  std::string backup;
};

// The file a command reads while it writes, which it must never write over, and how a refusal
// names it ("the picture x.png being read").
struct ReadInput {
  std::string path;
  std::string description;
};

// The file files[index] replaces as it is now, read through the handle of the folder that is
// written (no text when there is none).
using CurrentContents = std::function<FileText(std::size_t index)>;
// Runs under the folder's lock, after the checks and before anything is written: it may change
// the files' bytes (extract merges the folder's database here), or fail, and then nothing is.
using UnderLock = std::function<Status(std::vector<FolderFile>& files, const CurrentContents& current)>;

// Writes the files into folder (made when missing), refusing a file that exists unless force.
// A file named as one a working directory keeps (isKeptFileName: tarvos.dat, tarvos.ini, the
// asset files, ...) is the file the command exists to write there; one it replaces (with
// force) is kept under the first free backup name, "tarvos.bin.bak", "tarvos.bin.1.bak", ...
// unless it holds the same bytes. The folder's lock (DirectoryLock) is taken once the checks
// pass, when the folder exists, and held until the files are in place. On failure nothing was
// written.
Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written, const UnderLock& underLock = {});

// The lines a command adds to its report for the files it kept: "The old <path> was kept as
// <backup>.", one per file.
std::string keptFilesText(const std::vector<WrittenFile>& written);

}  // namespace tarvos::cli
