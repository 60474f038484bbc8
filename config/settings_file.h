#pragma once
// "tarvos.ini": whether the game list is remembered, the directory files were last added from,
// and the list of the last build. Every read looks at the file as it is now; every write
// replaces the file atomically and keeps all other lines as they were.
//   [config]  savelist = 0 or 1 (missing: 1), romdir = a directory (missing: ".")
//   [romlist] count = n, then 0 = path, 1 = path, ... (a path is directory, separator, name)
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace tarvos {

struct RememberedGame {
  std::string directory;
  std::string fileName;
};

class SettingsFile {
public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // Ticked unless the stored value reads as 0; a missing file or key counts as ticked.
  bool readSaveList() const;
  Status writeSaveList(bool ticked);

  std::string readRomDir() const;
  Status writeRomDir(std::string_view directory);

  // Writes count and positions 0 to n-1 in one replacement; higher positions stay untouched.
  Status writeRomList(const std::vector<std::string>& paths);
  // The remembered games in position order; values without a separator are skipped.
  std::vector<RememberedGame> readRomList() const;

private:
  std::string path_;
};

}  // namespace tarvos
