#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "file_layer_timing.h"
#include "folder.h"
#include "native_path.h"
#include "wide_text.h"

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

// The NT status of a failed call as the Windows error it stands for, set as the last error.
void setLastStatus(NTSTATUS status) { SetLastError(RtlNtStatusToDosError(status)); }

// Opens name inside the folder of the handle folder, relative to that handle, and never
// through a link at the name (FILE_OPEN_REPARSE_POINT opens the link itself): what is opened
// is the entry of that folder, whatever its path or the name lead to by the time. Null with the
// last error set when it cannot be opened.
HANDLE openInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                       FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    setLastStatus(status);
    return nullptr;
  }
  return handle;
}

// FILE_RENAME_INFORMATION(_EX): the new name, relative to a folder's handle.
constexpr ULONG kRenameInformation = 10;
constexpr ULONG kRenameInformationEx = 65;
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;
struct RenameHeader {
  ULONG flags;  // ReplaceIfExists (a BOOLEAN) in the older form, the flags in the newer
  HANDLE rootDirectory;
  ULONG fileNameLength;
};

// Whether the system (or Wine) knows no POSIX-style rename: then the older form is used.
std::atomic<bool> noPosixRename{false};
bool isUnknownRenameForm(NTSTATUS status) {
  constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
  constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
  constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
  constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BB);
  return status == kNotImplemented || status == kInvalidInfoClass || status == kInvalidParameter ||
         status == kNotSupported;
}

// Gives the file of the handle the name to in the folder of the handle folder. With POSIX
// semantics where the system has them (a file another program holds open, sharing its
// deletion, is replaced all the same), else the classic rename. The call under
// SetFileInformationByHandle is made directly: Wine's SetFileInformationByHandle takes a
// relative new name as relative to the current directory, not to the folder's handle.
NTSTATUS renameHandle(HANDLE file, HANDLE folder, const std::wstring& to, bool replace) {
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(RenameHeader, fileNameLength) + sizeof(ULONG) + nameBytes +
                                    sizeof(wchar_t));
  RenameHeader header{};
  header.rootDirectory = folder;
  header.fileNameLength = static_cast<ULONG>(nameBytes);
  IO_STATUS_BLOCK io{};
  const auto call = [&](ULONG form, ULONG flags) {
    header.flags = flags;
    std::memcpy(buffer.data(), &header, offsetof(RenameHeader, fileNameLength) + sizeof(ULONG));
    std::memcpy(buffer.data() + offsetof(RenameHeader, fileNameLength) + sizeof(ULONG), to.data(), nameBytes);
    return NtSetInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                static_cast<FILE_INFORMATION_CLASS>(form));
  };
  if (!noPosixRename) {
    const NTSTATUS status =
        call(kRenameInformationEx, (replace ? kRenameReplaceIfExists : 0) | kRenamePosixSemantics);
    if (!isUnknownRenameForm(status)) return status;
    noPosixRename = true;
  }
  return call(kRenameInformation, replace ? 1 : 0);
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
  if (!GetFileInformationByHandle(handle, &information) ||
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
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
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

void Folder::forEachName(const std::function<void(const std::string& name)>& visit) const {
  std::error_code error;
  for (const auto& item :
       std::filesystem::directory_iterator(fileSystemPath(path_.empty() ? "." : path_), error)) {
    visit(pathText(item.path().filename()));
  }
}

FilePtr Folder::create(const std::string& name, std::error_code& error) {
  // The C library's fopen does not take "x" on every Windows runtime; _wsopen's O_EXCL does.
  int descriptor = -1;
  if (const errno_t failed =
          _wsopen_s(&descriptor, windowsPath(pathOf(name)).c_str(),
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

FilePtr Folder::reopen(const std::string& name, const FileIdentity& identity, bool append,
                       std::error_code& error) {
  FilePtr file = openFile(pathOf(name), append ? "ab" : "rb");
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  if (!GetFileInformationByHandle(handle, &information) ||
      !(FileIdentity{information.dwVolumeSerialNumber, (std::uint64_t{information.nFileIndexHigh} << 32) |
                                                           information.nFileIndexLow} == identity)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  return file;
}

std::error_code Folder::rename(const std::string& from, const std::string& to, bool replace) {
  // Both names are taken relative to the folder's handle: the entry from is opened through it
  // (a link as the link, never what it names) and renamed by that handle to the name to in the
  // same folder, so no path is looked up again between the check and the rename.
  const std::wstring source = toWide(from);
  const std::wstring destination = toWide(to);
  const auto folder = static_cast<HANDLE>(handle_);
  const DWORD error = retryWhileHeld([&] {
    const HANDLE file = openInFolder(folder, source, DELETE | FILE_READ_ATTRIBUTES);
    if (!file) return false;
    const NTSTATUS status = renameHandle(file, folder, destination, replace);
    CloseHandle(file);
    if (status < 0) setLastStatus(status);
    return status >= 0;
  });
  if (error == ERROR_SUCCESS) return {};
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
    return std::make_error_code(std::errc::file_exists);
  return systemError(error);
}

std::error_code Folder::link(const std::string& from, const std::string& to) {
  if (!fileLayerTiming().hardLinks) return std::make_error_code(std::errc::operation_not_permitted);
  if (CreateHardLinkW(windowsPath(pathOf(to)).c_str(), windowsPath(pathOf(from)).c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
    return std::make_error_code(std::errc::file_exists);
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

std::error_code Folder::makeFolder(const std::string& name) {
  if (CreateDirectoryW(windowsPath(pathOf(name)).c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
    return std::make_error_code(std::errc::file_exists);
  return systemError(error);
}

std::unique_ptr<Folder> Folder::openFolder(const std::string& name, std::error_code& error) const {
  // A link (a reparse point) of that name is refused, not followed.
  const Entry found = entry(name);
  if (found.type == EntryType::Link) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return nullptr;
  }
  if (found.type != EntryType::Directory) {
    error = std::make_error_code(found.type == EntryType::Missing ? std::errc::no_such_file_or_directory
                                                                  : std::errc::not_a_directory);
    return nullptr;
  }
  std::unique_ptr<Folder> folder = open(pathOf(name), error);
  // Held open, it can no longer be swapped: it must still be the folder looked at.
  if (folder && !(folder->identity() == found.identity)) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return nullptr;
  }
  return folder;
}

std::error_code Folder::removeFolder(const std::string& name) {
  if (RemoveDirectoryW(windowsPath(pathOf(name)).c_str())) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_DIR_NOT_EMPTY) return std::make_error_code(std::errc::directory_not_empty);
  return systemError(error);
}

std::error_code Folder::setPermissions(const std::string&, std::uint32_t) { return {}; }

// NTFS journals each rename itself; there is no folder to flush (MoveFileEx's write-through
// concerned only moves made as a copy).
void Folder::sync() const {}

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
    // The claim file marks the writer's files as a writer's; the mutex tells that it lives.
    const std::string name = claimName(digits);
    const HANDLE file = CreateFileW(windowsPath(pathOf(name)).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD failed = GetLastError();
      CloseHandle(mutex);
      if (failed == ERROR_FILE_EXISTS || failed == ERROR_ALREADY_EXISTS) continue;
      error = systemError(failed);
      return nullptr;
    }
    CloseHandle(file);
    std::unique_ptr<Claim> claim(new Claim);
    claim->folder_ = this;
    claim->name_ = name;
    claim->mutex_ = mutex;
    return claim;
  }
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

Folder::Claim::~Claim() {
  if (!mutex_) return;
  if (!keepFile_) folder_->remove(name_);
  CloseHandle(static_cast<HANDLE>(mutex_));
}

bool Folder::cleanIfDead(const std::string& digits, const std::function<bool()>& clean) {
  // The system drops a writer's mutex when its last holder ends, killed or not.
  if (HANDLE living = OpenMutexW(SYNCHRONIZE, FALSE, mutexName(digits).c_str())) {
    CloseHandle(living);
    return false;
  }
  const std::string name = claimName(digits);
  // No claim file: these are no writer's files (or a writer's that made them all go).
  if (entry(name).type != EntryType::File) return false;
  if (clean()) remove(name);
  return true;
}

}  // namespace tarvos

namespace tarvos {

std::string Folder::replaceFailure(const std::string& name, const std::error_code& error) const {
  const int code = error.category() == std::system_category() ? error.value() : 0;
  const DWORD attributes = GetFileAttributesW(windowsPath(pathOf(name)).c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "it is a directory";
  }
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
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
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
    return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool Folder::syncFile(std::FILE* file) {
  if (!fileLayerTiming().syncs) return true;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

}  // namespace tarvos
