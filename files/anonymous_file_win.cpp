#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "anonymous_file.h"

namespace tarvos {
namespace {

std::string lastErrorText() {
  const DWORD code = GetLastError();
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

AnonymousFile openAnonymousFile(std::string& reason) {
  // The C library's tmpfile may try the root of the drive, which a user cannot write to: the
  // file is made in the user's temporary folder instead, deleted by the system when its last
  // handle closes.
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  wchar_t name[MAX_PATH];
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"trv", 0, name) == 0) {
    reason = lastErrorText();
    return nullptr;
  }
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = lastErrorText();
    DeleteFileW(name);
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor == -1) {
    reason = "cannot open the temporary file";
    CloseHandle(handle);
    return nullptr;
  }
  AnonymousFile file(_fdopen(descriptor, "w+b"));
  if (!file) {
    reason = "cannot open the temporary file";
    _close(descriptor);
  }
  return file;
}

bool seekAnonymousFile(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace tarvos
