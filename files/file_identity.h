#pragma once
// Which file a path names, independent of how the path is spelt: "./x.smc", "X.SMC" on a
// file system that ignores case, a hard link and a symbolic link all name the same file.
#include <cstdint>
#include <optional>
#include <string>

namespace tarvos {

// Device and inode on POSIX systems; volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file the path names, with symbolic links followed; none when there is
// no such file (or it cannot be looked at).
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Both paths name one existing file.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace tarvos
