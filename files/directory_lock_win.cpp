/*
 * Keeps the lock as an exclusive byte range on an open handle of the lock file. openLockFile() has
 * to succeed first, since tryLock() uses handle_ unchecked. The handle outlives a Busy try and a
 * timed-out acquire(), and goes only in release().
 */
#include <windows.h>

#include <system_error>

#include "directory_lock.h"
#include "folder.h"
#include "native_path.h"

namespace tarvos {
namespace {

std::string systemMessage(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

}  // namespace

Status DirectoryLock::openLockFile() {
  if (handle_) return Status::success();
  // FILE_FLAG_OPEN_REPARSE_POINT: a link (or junction) of that name is opened itself, not
  // followed, and then refused.
  const HANDLE handle =
      CreateFileW(windowsPath(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read before GetFileAttributesW, which may overwrite it. The attributes serve only the
    // message: without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW cannot open a directory.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(windowsPath(path_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status::failure(path_ + ": it is a directory, not a lock file of Tarvos");
    }
    return Status::failure(path_ + ": " + systemMessage(error));
  }
  // Asked of the handle, not the path, so the file checked is the one locked. handle_ is set only
  // after the last check; each refusal closes the handle itself.
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return Status::failure(path_ + ": " + systemMessage(error));
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    CloseHandle(handle);
    return Status::failure(path_ + ": it is a symbolic link, not a lock file of Tarvos; remove it");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Status::failure(path_ + ": it is not a regular file, not a lock file of Tarvos");
  }
  handle_ = handle;
  return Status::success();
}

DirectoryLock::Attempt DirectoryLock::tryLock(std::string& reason) {
  OVERLAPPED start{};
  // Locks one byte at offset 0, which works in an empty file too, as a range may lie past the end.
  // Without LOCKFILE_FAIL_IMMEDIATELY the call would block beyond acquire()'s deadline.
  if (LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &start)) {
    return Attempt::Taken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Attempt::Busy;
  reason = systemMessage(error);
  return Attempt::Failed;
}

bool DirectoryLock::locks(const Folder& folder) const {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!held_ || !GetFileInformationByHandle(static_cast<HANDLE>(handle_), &information)) return false;
  // The open file may have been renamed meanwhile, so volume and file index are compared, not
  // names. The index joins two halves: high 1 and low 2 give 0x100000002.
  const Entry there = folder.entry(kFileName);
  return there.type == EntryType::File &&
         there.identity ==
             FileIdentity{information.dwVolumeSerialNumber,
                          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

void DirectoryLock::release() {
  if (handle_) {
    // The range must match the one tryLock() locked. Unlocking before the close frees it at once,
    // where Windows may end a closed handle's locks later.
    if (held_) {
      OVERLAPPED start{};
      UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &start);
    }
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
  held_ = false;
}

}  // namespace tarvos
