/*
 * Takes the lock by polling: acquire() has the platform's openLockFile() open the lock file, then
 * repeats tryLock() until it gives Taken or Failed, or the deadline passes. held_ becomes true
 * only after Taken, and a second acquire() while it is true succeeds without another try.
 */
#include "directory_lock.h"

#include <thread>

#include "file_layer_timing.h"
#include "folder.h"
#include "path.h"

namespace tarvos {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory) : path_(joinPath(directory, kFileName)) {}

DirectoryLock::DirectoryLock(const Folder& folder)
    : path_(joinPath(folder.path(), kFileName)), folder_(&folder) {}

DirectoryLock::~DirectoryLock() { release(); }

Status DirectoryLock::acquire(std::optional<std::chrono::milliseconds> wait) {
  if (held_) return Status::success();
  // Set before the file is opened and looked at only after a try, so a wait of 0 still tries once.
  // A wait of 50 ms tries at about 0, 20, 40 and 60 ms, then gives up.
  const auto deadline = std::chrono::steady_clock::now() + wait.value_or(fileLayerTiming().lockWait);
  if (Status opened = openLockFile(); !opened) return opened;
  for (;;) {
    std::string reason;
    switch (tryLock(reason)) {
      case Attempt::Taken:
        held_ = true;
        return Status::success();
      case Attempt::Failed:
        return Status::failure(path_ + ": " + reason);
      case Attempt::Busy:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  return Status::failure(path_ +
                         " is locked: another Tarvos program is saving in that folder; try again "
                         "once it has finished");
}

Status DirectoryLock::acquireFor(const std::string& target, std::optional<std::chrono::milliseconds> wait) {
  Status status = acquire(wait);
  if (status.ok()) return status;
  return Status::failure("Can't write to " + target + ": " + status.message() + ".");
}

}  // namespace tarvos
