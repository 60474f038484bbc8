#pragma once
// Archives made by the tests themselves with libarchive's writer, so that no archiving program
// is needed (under Wine neither).
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarvos::test {

enum class ArchiveForm { ZipDeflate, ZipStored, SevenZip, Gzip };

struct ArchiveMember {
  std::string name;
  Bytes bytes;
  std::uint64_t zeros = 0;  // zero bytes behind bytes, written in blocks (a huge member costs no memory)
};

struct ArchiveOptions {
  // Members are encrypted with this passphrase (.zip only), when it is not empty.
  std::string passphrase;
  // A .7z packs with deflate, quick on huge runs of zeros, instead of its default LZMA.
  bool quickSevenZip = false;
};

// Writes the members into a new archive at path, in the order given. A .gz holds exactly one
// member, stored without a name.
void writeArchive(const std::string& path, ArchiveForm form, const std::vector<ArchiveMember>& members,
                  const ArchiveOptions& options = {});

// The file name ending of each form: ".zip", ".7z", ".gz".
const char* archiveEnding(ArchiveForm form);

}  // namespace tarvos::test
