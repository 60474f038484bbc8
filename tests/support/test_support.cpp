/*
 * Gives tests a private directory and moves whole files between disk and memory. Text reads and
 * writes go through the byte versions, so no line ending is translated on any platform. Failures
 * of file access throw, which ends the test that asked, whereas the TempDir destructor ignores
 * errors and the lookups of the real ROM and patch folders answer with an empty path.
 */
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "files/native_path.h"

namespace tarvos::test {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tarvos-test-" + std::to_string(random()) + std::to_string(random()));
    std::error_code error;
    // False without an error means the name is already taken. Only a directory created here is
    // adopted, since the destructor deletes whatever path_ names.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

std::string TempDir::file(std::string_view name) const { return pathText(path_ / lexicalPath(name)); }

// Uses the error_code overloads throughout, because an exception leaving a destructor would end
// the whole test program.
TempDir::~TempDir() {
  std::error_code ignored;
  // Directories made read-only by a test are made writable again so they can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  // A directory is visited before its contents, so its permissions are widened before the
  // increment tries to open it.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fileSystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here: the write then does nothing and the stream stays failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeTextFile(const std::string& path, std::string_view text) {
  writeFile(path, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
  std::ifstream in(fileSystemPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Read in blocks straight into the vector: a copy byte by byte costs seconds per snapshot of
  // a folder in the unoptimised, sanitized build.
  constexpr std::size_t kBlock = 65536;
  Bytes bytes;
  std::size_t used = 0;
  for (;;) {
    bytes.resize(used + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + used), static_cast<std::streamsize>(kBlock));
    // The last read is usually short and sets the fail state, but gcount still tells how much
    // arrived. A file of 70000 bytes gives 65536, then 4464; an empty one gives 0 and an empty
    // vector.
    used += static_cast<std::size_t>(in.gcount());
    if (!in) break;
  }
  // Reaching the end sets eof and fail but not bad, so bad singles out a real read error.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  bytes.resize(used);
  return bytes;
}

std::string readTextFile(const std::string& path) {
  const Bytes bytes = readFile(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::filesystem::path realRomsDirectory() {
  std::error_code error;
  const std::filesystem::path dir = TARVOS_ROMS_DIR;
  return std::filesystem::is_directory(dir, error) ? std::filesystem::canonical(dir, error)
                                                   : std::filesystem::path();
}

// The folder counts as present only if patches.tsv is in it; an empty folder gives an empty path.
std::filesystem::path realPatchesDirectory() {
  std::error_code error;
  const std::filesystem::path dir = TARVOS_PATCHES_DIR;
  return std::filesystem::is_regular_file(dir / "patches.tsv", error) ? std::filesystem::canonical(dir, error)
                                                                      : std::filesystem::path();
}

// Looks at one level only, subfolders included by name. The set makes comparisons independent of
// the order in which the system lists entries.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir))
    names.insert(pathText(item.path().filename()));
  return names;
}

// Pads with zeros to eight digits: 0x1A gives "0000001A".
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace tarvos::test
