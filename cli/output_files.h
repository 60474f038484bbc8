#pragma once
// The files one command makes, written all or none: every file goes to a temporary file first,
// and only when all are complete are they renamed into place. A file that exists already is
// replaced only when the user said --force.
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"

namespace tarvos::cli {

struct OutputFile {
  std::string name;  // in the output directory
  std::vector<std::uint8_t> bytes;
};

struct WrittenFile {
  std::string path;
  std::size_t size = 0;
  bool replaced = false;  // a file of that name was there before
};

// Writes the files into directory (made when it is missing). Without force, fails before
// writing anything when one of them exists, naming them all. written lists what was written.
Status writeOutputFiles(const std::string& directory, const std::vector<OutputFile>& files,
                        bool force, std::vector<WrittenFile>& written);

}  // namespace tarvos::cli
