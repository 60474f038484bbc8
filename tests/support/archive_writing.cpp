/*
 * Writes an archive to disk by streaming members through libarchive. The form selects the format,
 * filter and compression; these and any passphrase are settled before the file is opened, then
 * each member's header goes ahead of its data, and closing comes last. Failures become exceptions
 * through one checking function, and the smart pointers free the writer and the current entry when
 * that happens.
 */
#include "support/archive_writing.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "files/native_path.h"

namespace tarvos::test {
namespace {

// libarchive's results fall as they get worse, so a warning passes while ARCHIVE_FAILED and
// ARCHIVE_FATAL throw. The "?" is used when the writer has no message.
void check(archive* writer, int result, const char* what) {
  if (result < ARCHIVE_WARN) {
    throw std::runtime_error(std::string(what) + ": " +
                             (archive_error_string(writer) ? archive_error_string(writer) : "?"));
  }
}

}  // namespace

const char* archiveEnding(ArchiveForm form) {
  switch (form) {
    case ArchiveForm::ZipDeflate:
    case ArchiveForm::ZipStored:
      return ".zip";
    case ArchiveForm::SevenZip:
      return ".7z";
    case ArchiveForm::Gzip:
      return ".gz";
  }
  return "";
}

void writeArchive(const std::string& path, ArchiveForm form, const std::vector<ArchiveMember>& members,
                  const ArchiveOptions& options) {
  std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  archive* a = writer.get();
  switch (form) {
    case ArchiveForm::ZipDeflate:
      check(a, archive_write_set_format_zip(a), "zip");
      check(a, archive_write_set_options(a, "zip:compression=deflate"), "deflate");
      break;
    case ArchiveForm::ZipStored:
      check(a, archive_write_set_format_zip(a), "zip");
      check(a, archive_write_set_options(a, "zip:compression=store"), "store");
      break;
    case ArchiveForm::SevenZip:
      check(a, archive_write_set_format_7zip(a), "7z");
      if (options.quickSevenZip)
        check(a, archive_write_set_options(a, "7zip:compression=deflate"), "deflate");
      break;
    case ArchiveForm::Gzip:
      check(a, archive_write_add_filter_gzip(a), "gzip");
      // The raw format adds no names or headers of its own, so the gzip filter wraps just the
      // member's bytes.
      check(a, archive_write_set_format_raw(a), "raw");
      break;
  }
  if (!options.passphrase.empty()) {
    check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
    check(a, archive_write_set_passphrase(a, options.passphrase.c_str()), "passphrase");
  }
#ifdef _WIN32
  check(a, archive_write_open_filename_w(a, windowsPath(path).c_str()), "open");
#else
  check(a, archive_write_open_filename(a, path.c_str()), "open");
#endif
  for (const ArchiveMember& member : members) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), member.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes into the header before any data, so it must already count the zeros: 3 bytes
    // and 2 MiB of zeros make 2097155.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.bytes.size() + member.zeros));
    check(a, archive_write_header(a, entry.get()), "header");
    if (!member.bytes.empty()) {
      const la_ssize_t written = archive_write_data(a, member.bytes.data(), member.bytes.size());
      // A short write and a negative error code both differ from the size. ARCHIVE_FATAL is passed
      // on to make check throw.
      if (written != static_cast<la_ssize_t>(member.bytes.size())) check(a, ARCHIVE_FATAL, "data");
    }
    const Bytes block(std::size_t{1} << 20, 0);
    for (std::uint64_t left = member.zeros; left > 0;) {
      // Compared in 64 bits before narrowing, so a count beyond size_t is not cut off. 2.5 MiB
      // goes out as 1, 1 and 0.5 MiB.
      const std::size_t step = left < block.size() ? static_cast<std::size_t>(left) : block.size();
      if (archive_write_data(a, block.data(), step) != static_cast<la_ssize_t>(step))
        check(a, ARCHIVE_FATAL, "data");
      left -= step;
    }
  }
  // Closing writes what is still pending, such as a .zip's central directory. It is done here
  // because the result of archive_write_free in the pointer's deleter is dropped, and a failure
  // would go unnoticed.
  check(a, archive_write_close(a), "close");
}

}  // namespace tarvos::test
