#pragma once
// An exclusive lock that every Tarvos program takes on "tarvos.lock" in a working directory
// while it reads, merges and replaces tarvos.dat or tarvos.ini there, so that two programs
// writing at once never drop each other's lines. The lock belongs to the open file (flock on
// POSIX systems, LockFileEx on Windows), so it ends with the process, however that ends. The
// lock file itself stays: deleting it while another program waits on it would let a third
// one lock a new file of the same name beside it.
#include <chrono>
#include <string>

#include "status.h"

namespace tarvos {

class DirectoryLock {
public:
  static constexpr const char* kFileName = "tarvos.lock";
  static constexpr std::chrono::milliseconds kDefaultWait{10000};

  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Waits up to wait for the lock. Fails, when another program holds it that long or the lock
  // file cannot be made, with a reason that names the lock file ("<path> is locked: ..."), for
  // the caller to put behind what it could not do.
  Status acquire(std::chrono::milliseconds wait = kDefaultWait);
  bool held() const { return held_; }
  // acquire(), or "Can't write to <target>: <the reason>." for a file written under the lock.
  Status acquireFor(const std::string& target, std::chrono::milliseconds wait = kDefaultWait);
  const std::string& path() const { return path_; }

private:
  void release();

  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
  bool held_ = false;
};

}  // namespace tarvos
