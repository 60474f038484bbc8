#pragma once
// Several files written into one folder as one output set: every file or none.
#include <cstdint>
#include <string>
#include <vector>

#include "files/status.h"

namespace tarvos::cli {

struct FolderFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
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
