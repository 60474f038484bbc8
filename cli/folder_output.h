#pragma once
// Several files written into one folder as one output set: every file or none.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/file.h"
#include "files/output_set.h"
#include "files/status.h"

namespace tarvos::cli {

// Takes a file's bytes block by block; false once the output set failed (it reports why).
using FileWrite = std::function<bool(const std::uint8_t*, std::size_t)>;
// Hands a file's bytes to write block by block; a failure of write is given as
// Status::sinkFailed(), and the output set's own failure (the file and the reason) is reported.
using FileFill = std::function<Status(const FileWrite& write)>;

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

// The file a folder's file replaces as it is now, opened through the handle of the folder the
// checks looked at (no file when there is none), for a file merged with it.
using ReplacedFile = std::function<OutputSet::CurrentFile()>;

// The files written into one folder, asked for one at a time by number, so that a command of
// many files holds no object for each.
class FolderFiles {
public:
  virtual ~FolderFiles() = default;
  virtual std::size_t count() const = 0;
  // File i's name in the folder, the same each time it is asked for.
  virtual std::string name(std::size_t index) = 0;
  // Hands file i's bytes to write (see FileFill). It runs under the folder's lock, after the
  // checks: replaced gives the file it replaces, for a file merged with it.
  virtual Status fill(std::size_t index, const FileWrite& write, const ReplacedFile& replaced) = 0;
  // The bytes fill gives (gave) file i.
  virtual std::uint64_t size(std::size_t index) = 0;
};

// The files of a list.
class FolderFileList : public FolderFiles {
public:
  explicit FolderFileList(const std::vector<FolderFile>& files) : files_(files) {}
  std::size_t count() const override { return files_.size(); }
  std::string name(std::size_t index) override { return files_[index].name; }
  Status fill(std::size_t index, const FileWrite& write, const ReplacedFile&) override;
  std::uint64_t size(std::size_t index) override;

private:
  const std::vector<FolderFile>& files_;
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

// Which files writeFolderFiles lists once they are written: every one, or only those whose
// replaced file is kept under a backup name (a command of many files lists the others itself).
enum class Listed { EveryFile, KeptOnly };

// Writes the files into folder (made when missing), refusing a file that exists unless force.
// A file named as one a working directory keeps (isKeptFileName: tarvos.dat, tarvos.ini, the
// asset files, ...) is the file the command exists to write there; one it replaces (with
// force) is kept under the first free backup name, "tarvos.bin.bak", "tarvos.bin.1.bak", ...
// unless it holds the same bytes. The folder's lock (DirectoryLock) is taken once the checks
// pass (a missing folder made first), and held until the files are in place. On failure
// nothing was written.
Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder, FolderFiles& files,
                        bool force, const ReadInput& input, std::vector<WrittenFile>& written,
                        Listed listed = Listed::EveryFile);
Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        const std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written);

// The lines a command adds to its report for the files it kept: "The old <path> was kept as
// <backup>.", one per file.
std::string keptFilesText(const std::vector<WrittenFile>& written);

}  // namespace tarvos::cli
