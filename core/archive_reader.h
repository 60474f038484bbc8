#pragma once
// Reading the members of a .zip, .7z or .gz archive, one after another. This is the only place
// that knows the archive library; a build without it (TARVOS_ARCHIVES off) compiles
// archive_reader_none.cpp instead, whose reader refuses every archive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/status.h"

namespace tarvos {

struct ArchiveMemberHeader {
  std::string name;  // the member's path inside the archive, '/' between folders
  bool regularFile = false;
  bool encrypted = false;
  std::optional<std::uint64_t> size;  // as the archive states it; none when it does not say
};

class ArchiveReader {
public:
  virtual ~ArchiveReader() = default;
  // Moves to the next member and gives its header; none at the end of the archive or on a
  // failure, which status() then tells.
  virtual std::optional<ArchiveMemberHeader> next() = 0;
  // Replaces the contents of into with the current member's bytes. Never decompresses more than
  // limit + 1 bytes, whatever the archive claims: a member that would be longer fails with
  // tooLarge set. into grows with the bytes that really arrive, never from the stated size
  // alone (a damaged member may claim any size); when the size is stated and the member holds
  // it, into ends up allocated to exactly that size rounded up to a multiple of 4.
  virtual Status readData(std::vector<std::uint8_t>& into, std::uint64_t limit, bool& tooLarge) = 0;
  // Whether moving past a member means decompressing it whole (a .7z's members share their
  // compressed stream), rather than stepping over its compressed bytes.
  virtual bool passingDecompresses() const = 0;
  // Success, or why the archive cannot be read ("it is damaged: ...").
  virtual Status status() const = 0;
};

// Opens the archive at path (UTF-8), whose name's ending (.zip, .7z or .gz) says its form; on
// failure null, and error says why.
std::unique_ptr<ArchiveReader> openArchive(const std::string& path, Status& error);

// Opens an archive held in memory, which must outlive the reader; kind is a file name whose
// ending (.zip, .7z or .gz) says the archive's form.
std::unique_ptr<ArchiveReader> openArchiveInMemory(const std::uint8_t* data, std::size_t size,
                                                   std::string_view kind, Status& error);

}  // namespace tarvos
