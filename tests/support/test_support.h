#pragma once
// Small helpers shared by the tests: a temporary directory and whole-file reads and writes.
// Paths are UTF-8 texts, as the program takes them.
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of name inside the directory.
  std::string file(std::string_view name) const;

private:
  std::filesystem::path path_;
};

using Bytes = std::vector<std::uint8_t>;

void writeFile(const std::string& path, const Bytes& bytes);
void writeTextFile(const std::string& path, std::string_view text);
Bytes readFile(const std::string& path);
std::string readTextFile(const std::string& path);

// The names of the entries of a folder.
std::set<std::string> namesIn(const std::filesystem::path& dir);

// The little-endian 32-bit number at at (bytes.at: a test reading past the end fails loudly).
inline std::uint32_t readLittleEndian32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// "%08X", as the database file writes a crc.
std::string hex8(std::uint32_t value);

// The folder of real SNES ROMs, or an empty path when it is not there.
std::filesystem::path realRomsDirectory();
// The folder of patches for them (patches.tsv lists them), or an empty path when it is not there.
std::filesystem::path realPatchesDirectory();

}  // namespace tarvos::test
