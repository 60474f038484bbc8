#include "kept_files.h"

#include <algorithm>
#include <cctype>

#include "cartridge/assets.h"
#include "files/directory_lock.h"

namespace tarvos {

bool isKeptFileName(std::string_view fileName) {
  const auto& assets = assetTable();
  return sameFileName(fileName, kDatabaseFileName) || isDatabaseCopyName(fileName, kDatabaseFileName) ||
         sameFileName(fileName, kSettingsFileName) || sameFileName(fileName, DirectoryLock::kFileName) ||
         std::any_of(assets.begin(), assets.end(),
                     [&](const AssetRow& asset) { return sameFileName(fileName, asset.fileName); });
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
                             std::string spelled(name);
                             for (char& c : spelled)
                               c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                             return spelled;
                           }});
  return kept;
}

}  // namespace tarvos
