#include <windows.h>

#include "native_path.h"
#include "wide_text.h"

namespace tarvos {
namespace {

// Directories are limited to 248 characters (room for an 8.3 name), files to 260.
constexpr std::size_t kClassicLimit = 248;
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::wstring fullPathOf(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring windowsPath(std::string_view path) {
  std::wstring wide = toWide(path);
  if (wide.size() < kClassicLimit || wide.starts_with(kLongPrefix)) return wide;
  // The prefix turns off the normalisation Windows otherwise does ('/' to '\', "." and ".."),
  // so the full path is worked out first.
  std::wstring full = fullPathOf(wide);
  if (full.size() < kClassicLimit) return full;
  if (full.starts_with(L"\\\\")) {
    // \\server\share\... becomes \\?\UNC\server\share\...; device paths (\\.\) stay.
    if (full.size() > 2 && (full[2] == L'.' || full[2] == L'?')) return full;
    return std::wstring(kLongUncPrefix) + full.substr(2);
  }
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return std::wstring(kLongPrefix) + full;
  return full;
}

std::filesystem::path fileSystemPath(std::string_view path) {
  return std::filesystem::path(windowsPath(path));
}

std::filesystem::path lexicalPath(std::string_view path) { return std::filesystem::path(toWide(path)); }

std::string pathText(const std::filesystem::path& path) {
  std::wstring_view wide = path.native();
  if (wide.starts_with(kLongUncPrefix)) {
    return "\\\\" + toUtf8(wide.substr(kLongUncPrefix.size()));
  }
  if (wide.starts_with(kLongPrefix)) wide.remove_prefix(kLongPrefix.size());
  return toUtf8(wide);
}

}  // namespace tarvos
