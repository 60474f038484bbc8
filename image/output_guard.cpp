/*
 * Compares the identity of the output file, taken once up front, with that of each file to keep:
 * first the ROMs of the list, then the settings and lock files, then the assets. The first match
 * ends the check and names its file in the message.
 */
#include "output_guard.h"

#include <utility>

#include "core/directory_lock.h"
#include "core/file_identity.h"
#include "core/path.h"
#include "image/assets.h"

namespace tarvos {

Status checkOutputIsNoInput(const std::string& outputPath, const std::vector<GameEntry*>& entries,
                            const std::string& workingDirectory) {
  const std::optional<FileIdentity> output = fileIdentity(outputPath);
  // No identity means there is nothing to overwrite. The comparisons below rely on leaving here:
  // two empty optionals are equal, so a missing ROM would otherwise match a missing output.
  if (!output) return Status::success();
  const auto refuse = [&](const std::string& what) {
    return Status::failure("Can't write to " + outputPath + ": it is " + what + ".");
  };
  for (const GameEntry* entry : entries) {
    const std::string rom = romPath(*entry);
    if (fileIdentity(rom) == output) return refuse("the ROM file " + rom + " of the list");
  }
  const std::pair<const char*, const char*> keptFiles[] = {
      {"tarvos.dat", "the settings database "},
      {"tarvos.dat.bak", "the copy of the settings database "},
      {"tarvos.ini", "the settings file "},
      {DirectoryLock::kFileName, "the lock file "},
  };
  for (const auto& [name, what] : keptFiles) {
    const std::string path = joinPath(workingDirectory, name);
    if (fileIdentity(path) == output) return refuse(what + path);
  }
  for (const AssetRow& row : assetTable()) {
    const std::string path = joinPath(workingDirectory, row.fileName);
    if (fileIdentity(path) == output) return refuse("the asset file " + path);
  }
  return Status::success();
}

}  // namespace tarvos
