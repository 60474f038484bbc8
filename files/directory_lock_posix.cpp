#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "directory_lock.h"
#include "file.h"
#include "folder.h"

namespace tarvos {

Status DirectoryLock::openLockFile() {
  if (descriptor_ >= 0) return Status::success();
  // Not followed: a link named tarvos.lock would make the lock create or lock a file elsewhere.
  // O_NONBLOCK: a pipe of that name must not hold the open up.
  // A folder held open is reached through its handle, not its path.
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int descriptor =
      folder_ ? ::openat(folder_->descriptor_, kFileName, flags, 0666) : ::open(path_.c_str(), flags, 0666);
  if (descriptor < 0) {
    const int error = errno;
    struct stat status {};
    const int looked = folder_ ? ::fstatat(folder_->descriptor_, kFileName, &status, AT_SYMLINK_NOFOLLOW)
                               : ::lstat(path_.c_str(), &status);
    if ((error == ELOOP || error == EMLINK) && looked == 0 && S_ISLNK(status.st_mode)) {
      return Status::failure(path_ + ": it is a symbolic link, not a lock file of Tarvos; remove it");
    }
    if (error == EISDIR) return Status::failure(path_ + ": it is a directory, not a lock file of Tarvos");
    return Status::failure(describeErrno(path_, error));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return Status::failure(path_ + ": it is not a regular file, not a lock file of Tarvos");
  }
  descriptor_ = descriptor;
  return Status::success();
}

DirectoryLock::Attempt DirectoryLock::tryLock(std::string& reason) {
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
  if (errno == EWOULDBLOCK || errno == EINTR) return Attempt::Busy;
  reason = std::strerror(errno);
  return Attempt::Failed;
}

bool DirectoryLock::locks(const Folder& folder) const {
  struct stat status {};
  if (!held_ || ::fstat(descriptor_, &status) != 0) return false;
  const Entry there = folder.entry(kFileName);
  return there.type == EntryType::File &&
         there.identity == FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                        static_cast<std::uint64_t>(status.st_ino)};
}

void DirectoryLock::release() {
  // Closing the descriptor ends the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  held_ = false;
}

}  // namespace tarvos
