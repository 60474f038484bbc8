#pragma once
// Shared pieces of the fuzz targets: a failed property aborts, so libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace tarvos::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A path through which the bytes can be opened as a file, without touching a disk: a memory
// file of this process, seen through /proc.
class MemoryFile {
public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  // Replaces the contents and gives the path.
  const std::string& hold(const std::uint8_t* data, std::size_t size);

private:
  int descriptor_ = -1;
  std::string path_;
};

// Whether a target that checks its work in memory on every input also runs its command on real
// files for this one: about one input in 16, chosen by its bytes so that a finding reproduces.
// Writing the files costs most of a run and is the file layer's work, which its tests cover
// (races, refusals); the sample checks that the command agrees with the work in memory.
inline bool sampledForFiles(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return (hash >> 28) == 0;
}

// A fresh directory in memory (/dev/shm when it is there), for targets that work on files.
std::string scratchDirectory();

}  // namespace tarvos::fuzz
