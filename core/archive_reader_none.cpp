// Archives in a build without the archive library: every one is refused with the reason.
#include "archive_reader.h"

namespace tarvos {
namespace {

Status unsupported() { return Status::failure("this build of Tarvos reads no archives"); }

}  // namespace

std::unique_ptr<ArchiveReader> openArchive(const std::string&, Status& error) {
  error = unsupported();
  return nullptr;
}

std::unique_ptr<ArchiveReader> openArchiveInMemory(const std::uint8_t*, std::size_t, std::string_view,
                                                   Status& error) {
  error = unsupported();
  return nullptr;
}

}  // namespace tarvos
