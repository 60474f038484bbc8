#include <windows.h>

#include "file_identity.h"
#include "native_path.h"

namespace tarvos {

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  // Opened for no access at all, so a file another program holds open still answers;
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory answer too.
  const HANDLE handle =
      CreateFileW(windowsPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace tarvos
