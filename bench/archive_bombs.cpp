// Writes the archives bench/bounded-memory.sh feeds to the command-line tool: a solid .7z whose
// first member is a text of SIZE zero bytes (streamed, never held) in front of a 32 KiB ROM.
//   tarvos_archive_bombs FILE.7z SIZE
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(archive* writer, int result, const char* what) {
  if (result < ARCHIVE_WARN) {
    std::fprintf(stderr, "%s: %s\n", what, archive_error_string(writer) ? archive_error_string(writer) : "?");
    std::exit(1);
  }
}

void member(archive* writer, const char* name, std::uint64_t zeros, const std::vector<std::uint8_t>& bytes) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(zeros + bytes.size()));
  check(writer, archive_write_header(writer, entry), "header");
  archive_entry_free(entry);
  const std::vector<std::uint8_t> block(std::size_t{1} << 20, 0);
  for (std::uint64_t left = zeros; left > 0;) {
    const std::size_t step = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    if (archive_write_data(writer, block.data(), step) != static_cast<la_ssize_t>(step))
      check(writer, ARCHIVE_FATAL, "data");
    left -= step;
  }
  if (!bytes.empty() &&
      archive_write_data(writer, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())) {
    check(writer, ARCHIVE_FATAL, "data");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarvos_archive_bombs FILE.7z SIZE\n");
    return 2;
  }
  archive* writer = archive_write_new();
  check(writer, archive_write_set_format_7zip(writer), "7z");
  // Deflate packs gigabytes of zeros in seconds; LZMA would take minutes.
  check(writer, archive_write_set_options(writer, "7zip:compression=deflate"), "deflate");
  check(writer, archive_write_open_filename(writer, argv[1]), "open");
  member(writer, "readme.txt", std::strtoull(argv[2], nullptr, 10), {});
  std::vector<std::uint8_t> rom(0x8000);
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 7 + 3);
  member(writer, "game.sfc", 0, rom);
  check(writer, archive_write_close(writer), "close");
  archive_write_free(writer);
  return 0;
}
