/*
 * Deletes one entry of a folder, or merges the settings a closed window left into the folder's
 * files. Both functions return a text for the caller to show, empty when there is nothing to
 * report.
 */
#include "ui/web/folder_changes.h"

#include <filesystem>
#include <system_error>

#include "app/kept_files.h"
#include "config/settings_file.h"
#include "database/database_file.h"
#include "files/directory_lock.h"
#include "files/native_path.h"
#include "files/path.h"
#include "ui/web/staged_files.h"

namespace tarvos::web {

std::string deleteFromFolder(const std::string& folder, const std::string& name) {
  // Checked before the name is joined to a path or the lock is taken, so a refused name touches
  // nothing on disk.
  if (const std::string reason = unusableNameReason(name); !reason.empty()) {
    return name + " could not be deleted: " + reason + ".";
  }
  DirectoryLock lock(folder);
  if (const Status locked = lock.acquire(); !locked) {
    return name + " could not be deleted: " + locked.message() + ".";
  }
  std::error_code error;
  // A name that is already gone sets no error and so counts as deleted; a folder that still has
  // files in it does set one.
  std::filesystem::remove(fileSystemPath(joinPath(folder, name)), error);
  if (error) return name + " could not be deleted (" + error.message() + ").";
  return {};
}

std::string applyLeftEdits(const std::string& folder, const std::string& base, const std::string& result,
                           int rememberList) {
  std::string problems;
  const ProtectedFiles kept = workingFolderFiles(folder);
  if (!result.empty()) {
    // The records as the close found them count as unchanged; storing those it left makes the
    // changed ones the store's changes, and only they are saved.
    SettingsDatabase database;
    (void)readDatabaseText(database, base);
    database.markUnchanged();
    SettingsDatabase closed;
    (void)readDatabaseText(closed, result);
    // If base holds A and B, and result holds A and an edited B, only B is saved. The loop only
    // stores, so a record missing from result is not removed.
    closed.enumerate([&](const GameSettings& record) { database.storeCopy(record); });
    if (database.changes().size() > 0) {
      const std::string path = joinPath(folder, std::string(kDatabaseFileName));
      if (const Status saved = saveDatabaseChanges(database, path, nullptr, &kept); !saved) {
        problems = "The settings changed before the page was left were not saved: " + saved.message();
      }
    }
  }
  // Reached even when the save above failed: -1 leaves the settings file alone, 0 stores an
  // unticked box and 1 a ticked one.
  if (rememberList >= 0) {
    SettingsFile settings(joinPath(folder, std::string(kSettingsFileName)));
    settings.protect(kept);
    (void)settings.writeSaveList(rememberList != 0);
  }
  return problems;
}

}  // namespace tarvos::web
