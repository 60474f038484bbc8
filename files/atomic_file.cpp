#include "atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "native_path.h"
#include "path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <chrono>
#include <thread>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvos {
namespace {

// "<target>.<16 lower-case hexadecimal digits>.tmp"; removeLeftoverTemporaryFiles knows the
// same pattern.
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kTemporaryEnding = ".tmp";

std::string randomDigits() {
  static std::mt19937_64 random{std::random_device{}()};
  char digits[kRandomDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

std::string temporaryNameFor(const std::string& target, const std::string& digits) {
  return target + "." + digits + std::string(kTemporaryEnding);
}

// "<target>.<the same digits>.old": the file a set of outputs replaced, kept until all of them
// are in place.
constexpr std::string_view kKeptEnding = ".old";
static_assert(kKeptEnding.size() == kTemporaryEnding.size());

std::string keptNameFor(const std::string& target, const std::string& digits) {
  return target + "." + digits + std::string(kKeptEnding);
}

// "<target>.bak", "<target>.1.bak", "<target>.2.bak", ...: where a replaced file is kept for good.
std::string backupNameFor(const std::string& target, unsigned number) {
  std::string name = target;
  if (number > 0) {
    name += '.';
    name += std::to_string(number);
  }
  name += ".bak";
  return name;
}

// Enough backups of one file for any user; past them the replacement is refused.
constexpr unsigned kMostBackups = 100000;

// Whether name is one of our temporary names for a file called targetName.
bool isTemporaryNameOf(std::string_view name, std::string_view targetName) {
  if (name.size() != targetName.size() + 1 + kRandomDigits + kTemporaryEnding.size()) return false;
  if (name.substr(0, targetName.size()) != targetName || name[targetName.size()] != '.') return false;
  const std::string_view digits = name.substr(targetName.size() + 1, kRandomDigits);
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view ending = name.substr(name.size() - kTemporaryEnding.size());
  return ending == kTemporaryEnding || ending == kKeptEnding;
}

// Whether a second name cannot be made for a file here because the file system has no hard
// links (FAT, many network shares), rather than for a reason that stops any write.
bool hasNoHardLinks(const std::error_code& error) {
  return error == std::errc::operation_not_permitted || error == std::errc::not_supported ||
         error == std::errc::function_not_supported || error == std::errc::cross_device_link ||
         error == std::errc::too_many_links || error == std::errc::operation_not_supported ||
         error == std::errc::invalid_argument;
}

#ifdef _WIN32
// The name of the mutex that marks the temporary file with these digits as a living writer's.
// The system drops the mutex when its last holder ends, killed or not.
std::wstring claimName(std::string_view digits) {
  return L"Local\\Tarvos.writer." + std::wstring(digits.begin(), digits.end());
}
#else
// Holds the new temporary file locked. A cleaner that removed the file between its creation and
// the lock leaves it without a name; then it is made anew.
bool lockAsLiving(int descriptor) {
  while (::flock(descriptor, LOCK_EX) != 0) {
    if (errno != EINTR) return true;  // without locks the file is merely less protected
  }
  struct stat status {};
  return ::fstat(descriptor, &status) != 0 || status.st_nlink > 0;
}

// Makes a rename durable: the directory's entry is on disk once the directory is synced. File
// systems that cannot sync a directory say so, which changes nothing about the rename.
void syncDirectoryOf(const std::string& path) {
#ifdef TARVOS_FUZZ_NO_SYNC
  (void)path;  // the fuzz build never syncs
#else
  const int descriptor = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  ::close(descriptor);
#endif
}
#endif

// Where the new contents go: through a symbolic link to the file it names, so that replacing
// the file keeps the link (a file kept elsewhere stays there). A link that leads nowhere is
// replaced itself.
std::string resolveLinks(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native = fileSystemPath(path);
  if (!std::filesystem::is_symlink(native, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(native, error);
  return error ? path : pathText(target);
}

// Creates the file for writing; fails with EEXIST when it is there already.
FilePtr createNewFile(const std::string& path) {
#ifdef _WIN32
  // The C library's fopen does not take "x" on every Windows runtime; _wsopen's O_EXCL does.
  int descriptor = -1;
  if (_wsopen_s(&descriptor, windowsPath(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (!file) _close(descriptor);
  return FilePtr(file);
#else
  return openFile(path, "wbxe");  // "e": not passed on to programs started meanwhile
#endif
}

// Makes the written bytes durable before the rename publishes them.
bool syncToDisk(std::FILE* file) {
#if defined(TARVOS_FUZZ_NO_SYNC)
  return file != nullptr;  // the fuzz build never syncs
#elif defined(_WIN32)
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
#else
  return fsync(fileno(file)) == 0;
#endif
}

#ifdef _WIN32
// Renames from to to unless a file is there already (then file_exists).
std::error_code renameNoReplace(const std::string& from, const std::string& to) {
  if (MoveFileExW(windowsPath(from).c_str(), windowsPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
  return std::error_code(static_cast<int>(error), std::system_category());
}
#else
// Renames from to to unless a file is there already (then file_exists). A file system without
// renameat2's no-replace flag gets the name made first with O_EXCL, then renamed over.
std::error_code renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::error_code(errno, std::generic_category());
  const int placeholder = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (placeholder < 0) return std::error_code(errno, std::generic_category());
  ::close(placeholder);
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  const std::error_code error(errno, std::generic_category());
  ::unlink(to.c_str());
  return error;
}
#endif

#ifdef _WIN32
// Puts the finished file in place of the target. A target that another program holds open
// (an emulator running the image, a virus scanner looking at a new file) refuses; scanners let
// go within moments, so the move is tried again for a short while before it counts as in use.
Status replaceFile(const std::string& temporary, const std::string& destination,
                   const std::string& target) {
  const std::wstring from = windowsPath(temporary);
  const std::wstring to = windowsPath(destination);
  constexpr int kAttempts = 8;
  constexpr auto kPause = std::chrono::milliseconds(40);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPause);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::success();
    }
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION) {
      break;
    }
  }
  std::string reason;
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    reason = "it is a directory";
  } else if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
             (attributes & FILE_ATTRIBUTE_READONLY)) {
    reason = "the file is read-only";
  } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
             error == ERROR_LOCK_VIOLATION) {
    reason = "the file is in use by another program; close it there and try again";
  } else {
    reason = std::system_category().message(static_cast<int>(error));
  }
  return Status::failure("Can't replace " + target + ": " + reason + ".");
}
#else
Status replaceFile(const std::string& temporary, const std::string& destination,
                   const std::string& target) {
  std::error_code error;
  std::filesystem::rename(temporary, destination, error);
  if (error) return Status::failure("Can't replace " + target + ": " + error.message() + ".");
  // The directory is synced by syncPublished(), once all files of a set are renamed, so that
  // the renames follow each other at once.
  (void)destination;
  return Status::success();
}
#endif

}  // namespace

// Marks the temporary file as a living writer's from before it is made until after it is renamed
// or removed, so that removeLeftoverTemporaryFiles in another build never takes it. Closing the
// file before the rename must not end the mark: on Linux a descriptor of its own keeps the
// file's lock, on Windows a named mutex stands for the file.
struct AtomicFileWriter::Claim {
#ifdef _WIN32
  explicit Claim(const std::string& digits)
      : mutex(CreateMutexW(nullptr, FALSE, claimName(digits).c_str())),
        taken(mutex && GetLastError() == ERROR_ALREADY_EXISTS) {}
  ~Claim() {
    if (mutex) CloseHandle(mutex);
  }
  // A mutex that was there already belongs to a living writer of these digits: try others.
  // Without a mutex at all the file is merely less protected.
  bool claimed() const { return !taken; }
  HANDLE mutex;
  bool taken;
#else
  explicit Claim(std::FILE* file) : descriptor(::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0)) {}
  ~Claim() {
    if (descriptor >= 0) ::close(descriptor);
    if (oldDescriptor >= 0) ::close(oldDescriptor);
  }
  bool claimed() const { return descriptor < 0 || lockAsLiving(descriptor); }
  int descriptor;
  int oldDescriptor = -1;  // holds the replaced file locked while it is kept under its second name
#endif
};

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

Status AtomicFileWriter::open() {
  destination_ = resolveLinks(target_);
  for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
    const std::string digits = randomDigits();
    digits_ = digits;
    temporary_ = temporaryNameFor(destination_, digits);
#ifdef _WIN32
    claim_ = std::make_unique<Claim>(digits);
    if (!claim_->claimed()) continue;
#endif
    errno = 0;
    file_ = createNewFile(temporary_);
    if (!file_ && errno != EEXIST) break;
#ifndef _WIN32
    if (file_) {
      claim_ = std::make_unique<Claim>(file_.get());
      if (!claim_->claimed()) file_.reset();
    }
#endif
  }
  if (!file_) {
    const int error = refineOpenError(temporary_, errno);
    temporary_.clear();
    fail("Can't write to " + target_, error);
  }
  return status_;
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
  if (!status_.ok()) return false;
  if (!file_) {
    status_ = Status::failure("Can't write to " + target_ + ": the file is not open.");
    return false;
  }
  if (size != 0 && std::fwrite(data, 1, size, file_.get()) != size) {
    fail("Can't write to " + target_, errno);
    return false;
  }
  return true;
}

Status AtomicFileWriter::finish() {
  if (!status_.ok()) {
    discard();
    return status_;
  }
  if (!file_) return Status::failure("Can't write to " + target_ + ": the file is not open.");
  if (std::fflush(file_.get()) != 0 || !syncToDisk(file_.get())) {
    fail("Can't write to " + target_, errno);
    discard();
    return status_;
  }
  std::FILE* raw = file_.release();
  if (std::fclose(raw) != 0) {
    fail("Can't write to " + target_, errno);
    discard();
    return status_;
  }
#ifndef _WIN32
  // The new file keeps the permissions the user gave the old one. (Windows keeps none in mode
  // bits; its read-only attribute makes the replacement fail instead.)
  std::error_code error;
  const auto old = std::filesystem::status(destination_, error);
  if (!error && std::filesystem::exists(old)) {
    std::filesystem::permissions(temporary_, old.permissions(), error);
  }
#endif
  return status_;
}

Status AtomicFileWriter::keepOld() {
  if (!status_.ok() || temporary_.empty()) return status_;
  std::error_code error;
  const std::filesystem::path destination = fileSystemPath(destination_);
  const auto type = std::filesystem::symlink_status(destination, error).type();
  replacedAFile_ = !error && type != std::filesystem::file_type::not_found;
  if (!replacedAFile_) return status_;
  if (type == std::filesystem::file_type::directory) {
    status_ = Status::failure("Can't write to " + target_ + ": it is a directory.");
    discard();
    return status_;
  }
  if (backup_) {
    // A second name made with link() is never made over a file there: the first free name wins.
    for (unsigned number = 0; number < kMostBackups; ++number) {
      old_ = backupNameFor(destination_, number);
      error.clear();
      std::filesystem::create_hard_link(destination, fileSystemPath(old_), error);
      if (!error) {
        oldIsLink_ = true;
        return status_;
      }
      if (error != std::errc::file_exists) break;
    }
    old_.clear();
    if (error && !hasNoHardLinks(error)) {
      status_ = Status::failure("Can't write to " + target_ + ": " + error.message() + ".");
      discard();
      return status_;
    }
    // Without hard links the old file is renamed to its backup name at publish().
    oldIsLink_ = false;
    return status_;
  }
  old_ = keptNameFor(destination_, digits_);
  for (int attempt = 0; attempt < 8; ++attempt) {
#ifndef _WIN32
    // The kept file is locked before it gets its second name, so that a cleaner never takes it
    // for a killed writer's; a file replaced meanwhile is locked anew.
    if (claim_->oldDescriptor >= 0) ::close(claim_->oldDescriptor);
    claim_->oldDescriptor = ::open(destination_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (claim_->oldDescriptor >= 0) {
      while (::flock(claim_->oldDescriptor, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
#endif
    error.clear();
    std::filesystem::create_hard_link(destination, fileSystemPath(old_), error);
    if (error) break;
#ifndef _WIN32
    struct stat locked {};
    struct stat kept {};
    if (claim_->oldDescriptor >= 0 &&
        (::fstat(claim_->oldDescriptor, &locked) != 0 || ::lstat(old_.c_str(), &kept) != 0 ||
         locked.st_ino != kept.st_ino || locked.st_dev != kept.st_dev)) {
      ::unlink(old_.c_str());
      continue;
    }
#endif
    oldIsLink_ = true;
    return status_;
  }
  if (error && !hasNoHardLinks(error)) {
    old_.clear();
    status_ = Status::failure("Can't write to " + target_ + ": " + error.message() + ".");
    discard();
    return status_;
  }
  // Without hard links the old file is renamed away just before the new one takes its name.
  oldIsLink_ = false;
  return status_;
}

Status AtomicFileWriter::publish() {
  if (!status_.ok()) return status_;
  if (temporary_.empty()) return Status::failure("Can't write to " + target_ + ": the file is not open.");
  if (replacedAFile_ && !oldIsLink_ && backup_) {
    std::error_code error;
    for (unsigned number = 0; number < kMostBackups; ++number) {
      old_ = backupNameFor(destination_, number);
      error = renameNoReplace(destination_, old_);
      if (error != std::errc::file_exists) break;
    }
    if (error) {
      status_ = Status::failure("Can't replace " + target_ + ": " + error.message() + ".");
      old_.clear();
      discard();
      return status_;
    }
  } else if (replacedAFile_ && !oldIsLink_ && !old_.empty()) {
    std::error_code error;
    std::filesystem::rename(fileSystemPath(destination_), fileSystemPath(old_), error);
    if (error) {
      status_ = Status::failure("Can't replace " + target_ + ": " + error.message() + ".");
      old_.clear();
      discard();
      return status_;
    }
  }
  status_ = replaceFile(temporary_, destination_, target_);
  if (!status_.ok()) {
    if (replacedAFile_ && !oldIsLink_ && !old_.empty()) {
      std::error_code ignored;
      std::filesystem::rename(fileSystemPath(old_), fileSystemPath(destination_), ignored);
      old_.clear();
    }
    discard();
    return status_;
  }
  temporary_.clear();
  published_ = true;
  return status_;
}

Status AtomicFileWriter::restore() {
  if (!published_) return Status::success();
  if (replacedAFile_ && !old_.empty()) {
    Status back = replaceFile(old_, destination_, target_);
    if (!back.ok()) return back;
    old_.clear();
  } else {
    std::error_code error;
    std::filesystem::remove(fileSystemPath(destination_), error);
    if (error) return Status::failure("Can't remove " + target_ + ": " + error.message() + ".");
  }
  published_ = false;
  return Status::success();
}

void AtomicFileWriter::dropOld() {
  if (backup_ && published_ && !old_.empty()) {
    backupPath_ = old_;
    old_.clear();
  }
  if (!old_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(fileSystemPath(old_), ignored);
    old_.clear();
  }
  if (temporary_.empty()) claim_.reset();  // only once both names are gone
}

void AtomicFileWriter::syncPublished() const {
#ifndef _WIN32
  // MoveFileExW's MOVEFILE_WRITE_THROUGH does the same on Windows.
  syncDirectoryOf(destination_);
#endif
}

Status AtomicFileWriter::commit() {
  if (Status finished = finish(); !finished.ok()) return finished;
  if (Status published = publish(); !published.ok()) return published;
  syncPublished();
  dropOld();
  return status_;
}

void AtomicFileWriter::fail(const std::string& what, int error) {
  if (status_.ok()) {
    status_ = Status::failure(error != 0 ? describeErrno(what, error) + "." : what + ": write failed.");
  }
}

void AtomicFileWriter::discard() {
  file_.reset();
  std::error_code ignored;
  if (!temporary_.empty()) {
    std::filesystem::remove(fileSystemPath(temporary_), ignored);
    temporary_.clear();
  }
  // A second name of the old file goes while the old file still has its own. Once the new file
  // is in place, the kept one is the only copy of the old contents: it stays when restore()
  // failed, and the next writer's cleanup takes it.
  if (!old_.empty() && oldIsLink_ && !published_) std::filesystem::remove(fileSystemPath(old_), ignored);
  old_.clear();
  claim_.reset();  // only once the names are gone
}

namespace {

// Removes the files among candidates that no living writer holds.
std::size_t removeDeadWritersFiles(const std::vector<std::string>& candidates) {
  std::size_t removed = 0;
  for (const std::string& candidate : candidates) {
#ifdef _WIN32
    // A living writer holds the mutex of its file's digits; while it writes, it also holds the
    // file open without sharing deletion, so the delete would fail anyway.
    const std::string_view digits = std::string_view(candidate).substr(
        candidate.size() - kRandomDigits - kTemporaryEnding.size(), kRandomDigits);
    if (HANDLE living = OpenMutexW(SYNCHRONIZE, FALSE, claimName(digits).c_str())) {
      CloseHandle(living);
      continue;
    }
    if (DeleteFileW(windowsPath(candidate).c_str())) ++removed;
#else
    // A living writer holds its file locked; the lock of a killed one ended with it.
    const int descriptor = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(candidate.c_str()) == 0) ++removed;
    ::close(descriptor);
#endif
  }
  return removed;
}

// Our files in directory whose names pass isOurs: regular files only (a link or a folder of
// such a name is not a file we made).
template <typename IsOurs>
std::vector<std::string> writersFilesIn(const std::string& directory, IsOurs isOurs) {
  std::vector<std::string> candidates;
  std::error_code error;
  std::filesystem::directory_iterator entries(fileSystemPath(directory), error);
  if (error) return candidates;
  for (const auto& entry : entries) {
    const std::string name = pathText(entry.path().filename());
    std::error_code typeError;
    if (isOurs(name) && entry.is_regular_file(typeError) && !entry.is_symlink(typeError)) {
      candidates.push_back(joinPath(directory, name));
    }
  }
  return candidates;
}

}  // namespace

std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath) {
  const std::string destination = resolveLinks(targetPath);
  const auto parts = splitAtLastSeparator(destination);
  const std::string targetName = parts ? parts->second : destination;
  return removeDeadWritersFiles(writersFilesIn(
      directoryOf(destination), [&](std::string_view name) { return isTemporaryNameOf(name, targetName); }));
}

std::size_t removeLeftoverTemporaryFilesIn(const std::string& directory) {
  constexpr std::size_t kSuffix = 1 + kRandomDigits + kTemporaryEnding.size();
  return removeDeadWritersFiles(writersFilesIn(directory, [&](std::string_view name) {
    return name.size() > kSuffix && isTemporaryNameOf(name, name.substr(0, name.size() - kSuffix));
  }));
}

}  // namespace tarvos
