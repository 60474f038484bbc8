#pragma once
// Sinks and entries shared by the image tests.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/byte_sink.h"
#include "core/game.h"
#include "core/rom_file.h"
#include "support/test_support.h"

namespace tarvos::test {

// Keeps every byte in memory.
class MemorySink : public ByteSink {
public:
  bool write(const void* data, std::size_t size) override {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
    return true;
  }
  Status status() const override { return Status::success(); }
  Bytes bytes;
};

// Accepts writes until its failAt-th (counted from 1), which fails, and counts every write
// attempted after that.
class FailingSink : public ByteSink {
public:
  explicit FailingSink(int failAt) : failAt_(failAt) {}
  bool write(const void*, std::size_t) override {
    ++attempts_;
    if (failed_) {
      ++writesAfterFailure_;
      return false;
    }
    if (attempts_ == failAt_) {
      failed_ = true;
      return false;
    }
    return true;
  }
  Status status() const override {
    return failed_ ? Status::failure("Can't write to test sink: disk full.") : Status::success();
  }
  int attempts() const { return attempts_; }
  int writesAfterFailure() const { return writesAfterFailure_; }

private:
  int failAt_;
  int attempts_ = 0;
  int writesAfterFailure_ = 0;
  bool failed_ = false;
};

// size bytes that differ from their neighbours and from other seeds.
inline Bytes patternBytes(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) * 13 + seed) & 0xFF);
  }
  return bytes;
}

// An entry for a file as adding the game would make it: size, copier header and crc taken
// from the file.
inline std::unique_ptr<GameEntry> entryFor(const std::string& directory, const std::string& name,
                                           std::string_view title = "Game") {
  auto entry = std::make_unique<GameEntry>();
  entry->directory = std::make_shared<const std::string>(directory);
  entry->fileName = name;
  const std::optional<RomInspection> inspection = inspectRomFile(romPath(*entry));
  if (inspection) {
    entry->headerSkip = inspection->headerSkip;
    entry->settings.romSize = inspection->romSize();
    entry->settings.crc = inspection->crc;
    entry->settings.flags = inspection->detectedFlags;
  }
  setTitle(entry->settings, title);
  return entry;
}

// The size bytes from at, or fewer where bytes ends first.
inline Bytes slice(const Bytes& bytes, std::size_t at, std::size_t size) {
  at = std::min(at, bytes.size());
  size = std::min(size, bytes.size() - at);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

}  // namespace tarvos::test
