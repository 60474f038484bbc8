/*
 * Works on one directory through a descriptor held open for the Folder's whole life. Entries are
 * named relative to it with the *at calls, so the work stays in the same directory even if its
 * path is renamed or replaced meanwhile. A writer takes a claim, a file kept under flock while the
 * Claim lives, and cleanIfDead tries that same lock to tell a dead writer's files from a living
 * one's. The settings of fileLayerTiming can switch hard links and syncs off.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_layer_timing.h"
#include "folder.h"

namespace tarvos {
namespace {

// Reads errno, so it must run before any other call that may change it; that is why the failure
// paths here call it before close or unlinkat.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Whatever is no regular file, link or directory (a pipe, a socket, a device) becomes Special.
// Device and inode together identify a file. A mode of 0100644 gives File with permissions 0644;
// the mask also keeps the setuid, setgid and sticky bits.
Entry entryOf(const struct stat& status) {
  Entry entry;
  entry.type = S_ISREG(status.st_mode)   ? EntryType::File
               : S_ISLNK(status.st_mode) ? EntryType::Link
               : S_ISDIR(status.st_mode) ? EntryType::Directory
                                         : EntryType::Special;
  entry.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  entry.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
  return entry;
}

}  // namespace

std::unique_ptr<Folder> Folder::open(const std::string& path, std::error_code& error) {
  // An empty path means the current directory. A link at the end of path is followed here, while
  // openFolder refuses one.
  const int descriptor = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = lastError();
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = lastError();
    ::close(descriptor);
    return nullptr;
  }
  std::unique_ptr<Folder> folder(new Folder);
  folder->path_ = path;
  folder->descriptor_ = descriptor;
  folder->identity_ = entryOf(status).identity;
  return folder;
}

Folder::~Folder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Entry Folder::entry(const std::string& name) const {
  struct stat status {};
  // Looks at a link itself, not at its target. Any failure, not just a missing name, gives a
  // default Entry.
  if (::fstatat(descriptor_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return entryOf(status);
}

std::optional<std::string> Folder::linkText(const std::string& name) const {
  char text[4096];
  const ssize_t length = ::readlinkat(descriptor_, name.c_str(), text, sizeof text);
  // readlinkat cuts a long text silently and adds no terminator, so a full buffer counts as
  // failure: 4095 bytes are returned, 4096 are not.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

void Folder::forEachName(const std::function<void(const std::string& name)>& visit) const {
  // closedir closes the descriptor given to fdopendir, so the walk needs its own. Opening "." anew
  // also gives it its own read position; a dup would share one, and a second walk would start
  // where the first ended.
  const int copy = ::openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  DIR* directory = ::fdopendir(copy);
  if (!directory) {
    ::close(copy);
    return;
  }
  std::string name;
  while (const dirent* item = ::readdir(directory)) {
    // The string is reused for each entry, so a visitor that keeps the name must copy it.
    name = item->d_name;
    if (name != "." && name != "..") visit(name);
  }
  ::closedir(directory);
}

// O_EXCL makes any existing entry of that name, even a dangling link, fail with EEXIST. Once
// fdopen succeeds the stream owns the descriptor.
FilePtr Folder::create(const std::string& name, std::error_code& error) {
  const int descriptor =
      ::openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = lastError();
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (!file) {
    error = lastError();
    ::close(descriptor);
    return nullptr;
  }
  return FilePtr(file);
}

// Opens first and checks afterwards on the descriptor, so a file swapped in under the name is
// noticed. O_NONBLOCK keeps the open from waiting on a pipe put there. A different file, or one
// that is not regular, is reported as missing.
FilePtr Folder::reopen(const std::string& name, const FileIdentity& identity, bool append,
                       std::error_code& error) {
  const int descriptor =
      ::openat(descriptor_, name.c_str(),
               (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = lastError();
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !(entryOf(status).identity == identity) ||
      !S_ISREG(status.st_mode)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, append ? "ab" : "rb");
  if (!file) {
    error = lastError();
    ::close(descriptor);
    return nullptr;
  }
  return FilePtr(file);
}

std::error_code Folder::rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    if (::renameat(descriptor_, from.c_str(), descriptor_, to.c_str()) != 0) return lastError();
    return {};
  }
#ifdef RENAME_NOREPLACE
  if (::renameat2(descriptor_, from.c_str(), descriptor_, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Just these two errors lead on to the placeholder way below; any other, such as EEXIST for a
  // taken name, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
  // A file system (or a C library: the browser's has no renameat2) without the no-replace flag:
  // the name is taken first with O_EXCL, so that the rename replaces only that empty file of ours.
  const int placeholder =
      ::openat(descriptor_, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (placeholder < 0) return lastError();
  ::close(placeholder);
  if (::renameat(descriptor_, from.c_str(), descriptor_, to.c_str()) == 0) return {};
  // Saved before unlinkat, which may change errno. The placeholder goes so that a failed rename
  // does not leave an empty file at the new name.
  const std::error_code error = lastError();
  ::unlinkat(descriptor_, to.c_str(), 0);
  return error;
}

std::error_code Folder::link(const std::string& from, const std::string& to) {
  // With hard links switched off the caller gets EPERM, the error Linux gives for a file system
  // that has none.
  if (!fileLayerTiming().hardLinks) return std::make_error_code(std::errc::operation_not_permitted);
  if (::linkat(descriptor_, from.c_str(), descriptor_, to.c_str(), 0) != 0) return lastError();
  return {};
}

std::error_code Folder::remove(const std::string& name) {
  if (::unlinkat(descriptor_, name.c_str(), 0) != 0) return lastError();
  return {};
}

std::error_code Folder::makeFolder(const std::string& name) {
  if (::mkdirat(descriptor_, name.c_str(), 0777) != 0) return lastError();
  return {};
}

std::unique_ptr<Folder> Folder::openFolder(const std::string& name, std::error_code& error) const {
  // O_NOFOLLOW refuses a link at name. The new Folder has its own descriptor and does not depend
  // on this one staying open.
  const int descriptor =
      ::openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = lastError();
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = lastError();
    ::close(descriptor);
    return nullptr;
  }
  std::unique_ptr<Folder> folder(new Folder);
  folder->path_ = pathOf(name);
  folder->descriptor_ = descriptor;
  folder->identity_ = entryOf(status).identity;
  return folder;
}

std::error_code Folder::removeFolder(const std::string& name) {
  if (::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR) != 0) return lastError();
  return {};
}

std::error_code Folder::setPermissions(const std::string& name, std::uint32_t permissions) {
  if (::fchmodat(descriptor_, name.c_str(), static_cast<mode_t>(permissions), 0) != 0) return lastError();
  return {};
}

void Folder::sync() const {
  // Makes changes to the directory's entries, such as renames, durable; a failure is not reported.
  if (fileLayerTiming().syncs) (void)::fsync(descriptor_);
}

bool Folder::syncsFileSystems() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

bool Folder::syncFileSystem() const {
  // Switched-off syncs count as success, here and in syncFile.
  if (!fileLayerTiming().syncs) return true;
#ifdef __linux__
  return ::syncfs(descriptor_) == 0;
#else
  errno = ENOSYS;
  return false;
#endif
}

std::unique_ptr<Folder::Claim> Folder::claim(std::string& digits, std::error_code& error) {
  // A name already taken and a file removed by a cleaner each use up one attempt. After eight the
  // error is file_exists, and digits still holds the last try.
  for (int attempt = 0; attempt < 8; ++attempt) {
    digits = randomWriterDigits();
    const std::string name = claimName(digits);
    const int descriptor =
        ::openat(descriptor_, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      error = lastError();
      return nullptr;
    }
    // A cleaner that took the new file for a dead writer's between its creation and the lock
    // removed it: then it is made anew.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat status {};
    // No links left means the file was removed before the lock was won: a lock on it would guard a
    // name that others no longer find.
    if (::fstat(descriptor, &status) != 0 || status.st_nlink == 0) {
      ::close(descriptor);
      continue;
    }
    std::unique_ptr<Claim> claim(new Claim);
    claim->folder_ = this;
    claim->name_ = name;
    claim->descriptor_ = descriptor;
    return claim;
  }
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

Folder::Claim::~Claim() {
  if (descriptor_ >= 0) {
    // Removed before the close that drops the lock, so no cleaner can lock the file in between. A
    // kept file stays behind unlocked, and cleanIfDead then treats its writer as dead.
    if (!keepFile_) folder_->remove(name_);
    ::close(descriptor_);
  }
}

bool Folder::cleanIfDead(const std::string& digits, const std::function<bool()>& clean) {
  const std::string name = claimName(digits);
  const int descriptor = ::openat(descriptor_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // No claim file: these are no writer's files (or a writer's that made them all go).
  if (descriptor < 0) return false;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return false;  // held: a living writer's
  }
  // The lock is held while clean runs, which keeps a second cleaner out. If clean returns false
  // the claim file stays, so a later call can try again; the result is true either way.
  if (clean()) ::unlinkat(descriptor_, name.c_str(), 0);
  ::close(descriptor);
  return true;
}

}  // namespace tarvos

namespace tarvos {

std::string Folder::replaceFailure(const std::string&, const std::error_code& error) const {
  return error.message();
}

std::optional<FileIdentity> Folder::identityOf(std::FILE* file) {
  struct stat status {};
  if (::fstat(fileno(file), &status) != 0) return std::nullopt;
  // Built from the same two numbers as in entryOf, so the identities can be compared.
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// fsync does not see what is still in the stream's own buffer; the caller has to fflush first.
bool Folder::syncFile(std::FILE* file) { return !fileLayerTiming().syncs || ::fsync(fileno(file)) == 0; }

}  // namespace tarvos
