/*
 * Backs fuzz inputs with a reusable memory file and a temporary directory, aborting when either
 * can't be set up.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

namespace tarvos::fuzz {

MemoryFile::MemoryFile() {
  descriptor_ = memfd_create("tarvos-fuzz", 0);
  if (descriptor_ < 0) std::abort();
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() { close(descriptor_); }

const std::string& MemoryFile::hold(const std::uint8_t* data, std::size_t size) {
  // Without emptying first, 3 bytes held after 10 would leave a 10-byte file with 7 stale bytes.
  if (ftruncate(descriptor_, 0) != 0) std::abort();
  std::size_t written = 0;
  while (written < size) {
    // A short write resumes at the explicit offset; the descriptor's own position stays put.
    const ssize_t now = pwrite(descriptor_, data + written, size - written, static_cast<off_t>(written));
    if (now <= 0) std::abort();
    written += static_cast<std::size_t>(now);
  }
  return path_;
}

std::string scratchDirectory() {
  static std::string made;
  const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/tarvos-fuzz-XXXXXX";
  // mkdtemp fills in the X's within pattern itself.
  if (!mkdtemp(pattern.data())) std::abort();
  // One directory per process, removed when the run ends normally.
  made = pattern;
  // made is constructed before this registration, so it is destroyed only after the handler has
  // run.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return pattern;
}

}  // namespace tarvos::fuzz
