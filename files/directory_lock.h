#pragma once
// An exclusive lock that every Tarvos program takes on "tarvos.lock" in a working directory
// while it reads, merges and replaces tarvos.dat or tarvos.ini there, so that two programs
// writing at once never drop each other's lines. The lock belongs to the open file (flock on
// POSIX systems, LockFileEx on Windows), so it ends with the process, however that ends. The
// lock file itself stays: deleting it while another program waits on it would let a third
// one lock a new file of the same name beside it. The lock file is opened without following a
// link: a link, a folder or anything but a regular file of that name is refused, naming it.
#include <chrono>
#include <optional>
#include <string>

#include "status.h"

namespace tarvos {

class Folder;

class DirectoryLock {
public:
  static constexpr const char* kFileName = "tarvos.lock";

  explicit DirectoryLock(const std::string& directory);
  // The lock of a folder already open: the lock file is opened through its handle, so that the
  // folder locked is the one written in, whatever its path names meanwhile. The folder must
  // outlive the lock.
  explicit DirectoryLock(const Folder& folder);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Waits up to wait (by default fileLayerTiming().lockWait, 10 s) for the lock. Fails, when another program
  // holds it that long or the lock file cannot be made, with a reason that names the lock file ("<path> is
  // locked: ..."), for the caller to put behind what it could not do.
  Status acquire(std::optional<std::chrono::milliseconds> wait = std::nullopt);
  bool held() const { return held_; }
  // acquire(), or "Can't write to <target>: <the reason>." for a file written under the lock.
  Status acquireFor(const std::string& target, std::optional<std::chrono::milliseconds> wait = std::nullopt);
  const std::string& path() const { return path_; }
  // Whether this lock is held and is the lock of that folder (its lock file the one there now).
  bool locks(const Folder& folder) const;

private:
  // The platform's part (directory_lock_posix.cpp, directory_lock_win.cpp): opens the lock file
  // once, refusing what is not a regular file; tries the lock without waiting (none: taken, a
  // failure: the reason, empty: held by another); ends it.
  Status openLockFile();
  enum class Attempt { Taken, Busy, Failed };
  Attempt tryLock(std::string& reason);
  void release();

  std::string path_;
  const Folder* folder_ = nullptr;
  [[maybe_unused]] void* handle_ = nullptr;  // Windows
  [[maybe_unused]] int descriptor_ = -1;     // POSIX
  bool held_ = false;
};

}  // namespace tarvos
