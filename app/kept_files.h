#pragma once
// The files a working folder keeps for every build made there: the settings database and its
// copies, the settings file, the lock file and the asset files (the asset table's names). No
// command writes over them, except the one that exists to write that file; the file layer
// learns them from here (workingFolderFiles).
#include <string>
#include <string_view>

#include "files/backup_name.h"
#include "files/protected_files.h"
#include "files/status.h"

namespace tarvos {

inline constexpr std::string_view kDatabaseFileName = "tarvos.dat";
inline constexpr std::string_view kSettingsFileName = "tarvos.ini";

// The copies a save keeps of a database file it could not read whole, for a file called name:
// "<name>.bak" first, then "<name>.1.bak", "<name>.2.bak" and so on; none is ever replaced.
inline std::string databaseCopyName(std::string_view name, unsigned number) {
  return backupName(name, number);
}
// Whether fileName is one of those names (letter case ignored on Windows).
inline bool isDatabaseCopyName(std::string_view fileName, std::string_view name) {
  return isBackupName(fileName, name);
}
// Whether fileName is one a working folder keeps: the database or one of its copies, the
// settings file, the lock file or an asset file (letter case ignored on Windows).
bool isKeptFileName(std::string_view fileName);

// Refuses a folder to be made (folder, or a missing folder above it) directly in the working
// folder directory under a name it keeps: "tarvos.dat" made a folder would stop every later
// build and import there. A folder there already is no refusal (nothing is made).
Status checkNewFolder(const std::string& directory, const std::string& folder);

// The kept files of the working folder directory, for an OutputSet's guard.
ProtectedFiles workingFolderFiles(const std::string& directory);

}  // namespace tarvos
