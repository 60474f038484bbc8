#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "file_layer_timing.h"
#include "folder.h"
#include "native_path.h"

namespace tarvos {
namespace {

// A missing file or folder is said in the same words as on every other platform ("No such file
// or directory"); any other error in Windows' own.
std::error_code systemError(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
      error == ERROR_BAD_NETPATH) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return std::error_code(static_cast<int>(error), std::system_category());
}

// A file another program holds open (an emulator running the image, a virus scanner looking at
// a new file) refuses to be renamed or removed; such a refusal is tried again for a while.
bool isHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

template <typename Step>
DWORD retryWhileHeld(Step step) {
  const auto deadline = std::chrono::steady_clock::now() + fileLayerTiming().heldFileWait;
  for (;;) {
    if (step()) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (!isHeld(error) || std::chrono::steady_clock::now() >= deadline) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

std::wstring mutexName(const std::string& digits) {
  return L"Local\\Tarvos.writer." + std::wstring(digits.begin(), digits.end());
}

}  // namespace

std::unique_ptr<Folder> Folder::open(const std::string& path, std::error_code& error) {
  // Held open without FILE_SHARE_DELETE: the folder cannot be renamed or removed (nor swapped
  // for a link) while the set writes in it.
  const HANDLE handle = CreateFileW(windowsPath(path.empty() ? "." : path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = systemError(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information) || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = std::make_error_code(std::errc::not_a_directory);
    CloseHandle(handle);
    return nullptr;
  }
  std::unique_ptr<Folder> folder(new Folder);
  folder->path_ = path;
  folder->handle_ = handle;
  folder->identity_ = {information.dwVolumeSerialNumber,
                       (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return folder;
}

Folder::~Folder() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

Entry Folder::entry(const std::string& name) const {
  const std::wstring path = windowsPath(pathOf(name));
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    Entry entry;
    entry.type = EntryType::Other;
    return entry;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  Entry entry;
  if (!known) {
    entry.type = EntryType::Other;
    return entry;
  }
  const DWORD attributes = information.dwFileAttributes;
  entry.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryType::Directory
                                                           : EntryType::File;
  entry.identity = {information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  entry.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return entry;
}

std::optional<std::string> Folder::linkText(const std::string& name) const {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(fileSystemPath(pathOf(name)), error);
  if (error) return std::nullopt;
  return pathText(target);
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(fileSystemPath(path_.empty() ? "." : path_), error)) {
    names.push_back(pathText(item.path().filename()));
  }
  return names;
}

FilePtr Folder::create(const std::string& name, std::error_code& error) {
  // The C library's fopen does not take "x" on every Windows runtime; _wsopen's O_EXCL does.
  int descriptor = -1;
  if (const errno_t failed = _wsopen_s(&descriptor, windowsPath(pathOf(name)).c_str(),
                                       _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
      failed != 0) {
    error = std::error_code(failed, std::generic_category());
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    _close(descriptor);
  }
  return FilePtr(file);
}

FilePtr Folder::reopen(const std::string& name, const FileIdentity& identity, bool append, std::error_code& error) {
  FilePtr file = openFile(pathOf(name), append ? "ab" : "rb");
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  if (!GetFileInformationByHandle(handle, &information) ||
      !(FileIdentity{information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow} == identity)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  return file;
}

std::error_code Folder::rename(const std::string& from, const std::string& to, bool replace) {
  const std::wstring source = windowsPath(pathOf(from));
  const std::wstring destination = windowsPath(pathOf(to));
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const DWORD error = retryWhileHeld([&] { return MoveFileExW(source.c_str(), destination.c_str(), flags) != 0; });
  if (error == ERROR_SUCCESS) return {};
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
  return systemError(error);
}

std::error_code Folder::link(const std::string& from, const std::string& to) {
  if (!fileLayerTiming().hardLinks) return std::make_error_code(std::errc::operation_not_permitted);
  if (CreateHardLinkW(windowsPath(pathOf(to)).c_str(), windowsPath(pathOf(from)).c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  return systemError(error);
}

std::error_code Folder::remove(const std::string& name) {
  const std::wstring path = windowsPath(pathOf(name));
  const DWORD error = retryWhileHeld([&] { return DeleteFileW(path.c_str()) != 0; });
  return error == ERROR_SUCCESS ? std::error_code() : systemError(error);
}

std::error_code Folder::setPermissions(const std::string&, std::uint32_t) { return {}; }

void Folder::sync() const {}  // MoveFileExW's MOVEFILE_WRITE_THROUGH makes each rename durable

// Flushing a whole volume takes an administrator; each file is flushed on its own.
bool Folder::syncsFileSystems() { return false; }

bool Folder::syncFileSystem() const {
  errno = ENOSYS;
  return false;
}

std::unique_ptr<Folder::Claim> Folder::claim(std::string& digits, std::error_code& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    digits = randomWriterDigits();
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName(digits).c_str());
    if (!mutex) {
      error = systemError(GetLastError());
      return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      continue;
    }
    std::unique_ptr<Claim> claim(new Claim);
    claim->folder_ = this;
    claim->mutex_ = mutex;
    return claim;
  }
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

Folder::Claim::~Claim() {
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
}

bool Folder::cleanIfDead(const std::string& digits, const std::function<void()>& clean) {
  // The system drops a writer's mutex when its last holder ends, killed or not.
  if (HANDLE living = OpenMutexW(SYNCHRONIZE, FALSE, mutexName(digits).c_str())) {
    CloseHandle(living);
    return false;
  }
  clean();
  return true;
}

}  // namespace tarvos

namespace tarvos {

std::string Folder::replaceFailure(const std::string& name, const std::error_code& error) const {
  const int code = error.category() == std::system_category() ? error.value() : 0;
  const DWORD attributes = GetFileAttributesW(windowsPath(pathOf(name)).c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "it is a directory";
  }
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return "the file is read-only";
  }
  if (isHeld(static_cast<DWORD>(code))) {
    return "the file is in use by another program; close it there and try again";
  }
  return error.message();
}

std::optional<FileIdentity> Folder::identityOf(std::FILE* file) {
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool Folder::syncFile(std::FILE* file) {
  if (!fileLayerTiming().syncs) return true;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

}  // namespace tarvos
