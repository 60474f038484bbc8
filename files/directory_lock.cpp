#include "directory_lock.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include "file.h"
#include "native_path.h"
#include "path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tarvos {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory)
    : path_(joinPath(directory, kFileName)) {}

DirectoryLock::~DirectoryLock() { release(); }

Status DirectoryLock::acquire(std::chrono::milliseconds wait) {
  if (held_) return Status::success();
  const auto deadline = std::chrono::steady_clock::now() + wait;
#ifdef _WIN32
  if (!handle_) {
    const HANDLE handle = CreateFileW(windowsPath(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return Status::failure(path_ + ": " +
                             std::system_category().message(static_cast<int>(GetLastError())));
    }
    handle_ = handle;
  }
  for (;;) {
    OVERLAPPED start{};
    if (LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &start)) {
      held_ = true;
      return Status::success();
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      return Status::failure(path_ + ": " + std::system_category().message(static_cast<int>(error)));
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
#else
  if (descriptor_ < 0) {
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor_ < 0) return Status::failure(describeErrno(path_, errno));
  }
  for (;;) {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return Status::success();
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Status::failure(describeErrno(path_, errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
#endif
  return Status::failure(path_ +
                         " is locked: another Tarvos program is saving in that folder; try again "
                         "once it has finished");
}

Status DirectoryLock::acquireFor(const std::string& target, std::chrono::milliseconds wait) {
  Status status = acquire(wait);
  if (status.ok()) return status;
  return Status::failure("Can't write to " + target + ": " + status.message() + ".");
}

void DirectoryLock::release() {
#ifdef _WIN32
  if (handle_) {
    if (held_) {
      OVERLAPPED start{};
      UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &start);
    }
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
#else
  // Closing the descriptor ends the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
#endif
  held_ = false;
}

}  // namespace tarvos
