/*
 * Settles which names a working folder reserves, once as a yes-or-no test on a single name and
 * once as a list of names and a name pattern for the output guard. Both forms draw on the same
 * constants and asset table, so a name added to one belongs in the other too. The check on new
 * folders relies on the name test and only looks at the disk.
 */
#include "kept_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "cartridge/assets.h"
#include "files/directory_lock.h"
#include "files/native_path.h"

namespace tarvos {

bool isKeptFileName(std::string_view fileName) {
  const auto& assets = assetTable();
  return sameFileName(fileName, kDatabaseFileName) || isDatabaseCopyName(fileName, kDatabaseFileName) ||
         sameFileName(fileName, kSettingsFileName) || sameFileName(fileName, DirectoryLock::kFileName) ||
         std::any_of(assets.begin(), assets.end(),
                     [&](const AssetRow& asset) { return sameFileName(fileName, asset.fileName); });
}

// With working folder /w and neither level made yet, /w/tarvos.dat/out passes at "out", then is
// refused at "tarvos.dat", whose parent is /w.
Status checkNewFolder(const std::string& directory, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // From the folder up through every folder that is not there yet: each would be made.
  for (fs::path path = lexicalPath(folder).lexically_normal(); path.has_relative_path();
       path = path.parent_path()) {
    if (path.filename().empty()) continue;  // "dir/" ends in an empty name
    if (fs::exists(fileSystemPath(pathText(path)), error)) break;
    const std::string name = pathText(path.filename());
    // Comparing the folders themselves, not their text, also matches /w reached through a link. A
    // parent that does not exist yet gives an error and counts as no match.
    if (isKeptFileName(name) &&
        fs::equivalent(fileSystemPath(pathText(path.parent_path())), fileSystemPath(directory), error)) {
      return Status::failure("Can't make the folder " + pathText(path) + ": " + name +
                             " is a file the working folder keeps; name another folder.");
    }
  }
  return Status::success();
}

ProtectedFiles workingFolderFiles(const std::string& directory) {
  ProtectedFiles kept;
  kept.directory = directory;
  kept.files.push_back({std::string(kDatabaseFileName), "the settings database "});
  kept.files.push_back({std::string(kSettingsFileName), "the settings file "});
  kept.files.push_back({DirectoryLock::kFileName, "the lock file "});
  for (const AssetRow& asset : assetTable()) kept.files.push_back({asset.fileName, "the asset file "});
  // The copies' names are the database's, all in small letters, with ".N.bak".
  kept.families.push_back({[](std::string_view name) { return isDatabaseCopyName(name, kDatabaseFileName); },
                           "the copy of the settings database ",
                           [](std::string_view name) {
                             // Spellings that differ only in case, such as "Tarvos.dat.1.BAK",
                             // come out as one name, "tarvos.dat.1.bak".
                             std::string spelled(name);
                             for (char& c : spelled)
                               c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                             return spelled;
                           }});
  return kept;
}

}  // namespace tarvos
