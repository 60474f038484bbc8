#include "archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "files/native_path.h"
#include "files/path.h"

namespace tarvos {
namespace {

enum class Form { None, Zip, SevenZip, Gzip };

bool endsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

Form formOf(std::string_view path) {
  if (endsWithNoCase(path, ".zip")) return Form::Zip;
  if (endsWithNoCase(path, ".7z")) return Form::SevenZip;
  if (endsWithNoCase(path, ".gz")) return Form::Gzip;
  return Form::None;
}

// The name a .gz member gets when its header names none: the archive's own name without ".gz".
std::string gzipMemberName(std::string_view archiveName) {
  archiveName = fileNameOf(archiveName);
  archiveName.remove_suffix(3);
  return std::string(archiveName);
}

class LibArchiveReader : public ArchiveReader {
public:
  LibArchiveReader(Form form, std::string name) : form_(form), name_(std::move(name)) {
    archive_ = archive_read_new();
    switch (form) {
      case Form::Zip:
        archive_read_support_format_zip(archive_);
        break;
      case Form::SevenZip:
        archive_read_support_format_7zip(archive_);
        break;
      case Form::Gzip:
        // A .gz is one compressed file, read in the raw form. Not as tar: a ROM whose data
        // starts with zero blocks would read as an empty tar archive.
        archive_read_support_filter_gzip(archive_);
        archive_read_support_format_raw(archive_);
        break;
      case Form::None:
        break;
    }
  }
  ~LibArchiveReader() override { archive_read_free(archive_); }
  LibArchiveReader(const LibArchiveReader&) = delete;
  LibArchiveReader& operator=(const LibArchiveReader&) = delete;

  Status open(const std::string& path) {
#ifdef _WIN32
    const int result = archive_read_open_filename_w(archive_, windowsPath(path).c_str(), kBlockSize);
#else
    const int result = archive_read_open_filename(archive_, path.c_str(), kBlockSize);
#endif
    return opened(result);
  }

  Status openMemory(const std::uint8_t* data, std::size_t size) {
    return opened(archive_read_open_memory(archive_, data, size));
  }

  std::optional<ArchiveMemberHeader> next() override {
    if (!status_.ok()) return std::nullopt;
    // libarchive 3.6 fails on a .7z member that follows one whose data was skipped without
    // being started; one byte read first lets it skip the rest as it should.
    if (form_ == Form::SevenZip && inMember_ && !started_) {
      std::uint8_t first = 0;
      if (archive_read_data(archive_, &first, 1) < 0) {
        noteFailure();
        return std::nullopt;
      }
    }
    inMember_ = false;
    started_ = false;
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF) return std::nullopt;
    if (result < ARCHIVE_WARN) {
      noteFailure();
      return std::nullopt;
    }
    // Anything but gzip under the raw form would hand out the file itself as its only member.
    if (form_ == Form::Gzip && archive_filter_code(archive_, 0) != ARCHIVE_FILTER_GZIP) {
      status_ = Status::failure("it is not a gzip file");
      return std::nullopt;
    }
    ArchiveMemberHeader header;
    const bool raw = archive_format(archive_) == ARCHIVE_FORMAT_RAW;
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    header.name = raw || !name ? gzipMemberName(name_) : std::string(name);
    header.regularFile = raw || archive_entry_filetype(entry) == AE_IFREG;
    header.encrypted = archive_entry_is_encrypted(entry) != 0;
    if (!raw && archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
      header.size = static_cast<std::uint64_t>(archive_entry_size(entry));
    }
    size_ = header.size;
    inMember_ = true;
    return header;
  }

  Status readData(std::vector<std::uint8_t>& into, std::uint64_t limit, bool& tooLarge) override {
    tooLarge = false;
    if (!status_.ok()) return status_;
    started_ = true;
    into.clear();
    if (size_ && *size_ > limit) {
      tooLarge = true;
      return Status::failure("it is larger than " + std::to_string(limit) + " bytes");
    }
    // The buffer grows as bytes arrive, up to the stated size (with room for the pad bytes to a
    // multiple of 4, which an image adds behind ROM data) or else up to the limit.
    const std::size_t most = size_ ? static_cast<std::size_t>(*size_) : static_cast<std::size_t>(limit);
    const std::size_t room = size_ ? (most + 3) & ~std::size_t{3} : most;
    std::size_t got = 0;
    for (;;) {
      if (got == into.size()) {
        if (got == most) break;
        const std::size_t step = std::min(room, std::max(kFirstStep, got * 2));
        reserveKeeping(into, got, step);
        into.resize(std::min(most, step));
      }
      const la_ssize_t read = archive_read_data(archive_, into.data() + got, into.size() - got);
      if (read < 0) {
        into.clear();
        return fail();
      }
      if (read == 0) break;
      got += static_cast<std::size_t>(read);
    }
    into.resize(got);
    if (size_ && got < most) {
      into.clear();
      status_ = Status::failure("it is damaged: a member ends before its stated size");
      return status_;
    }
    if (got < most) return Status::success();
    // One byte more tells a member that holds more than its header says, or more than the limit.
    std::uint8_t extra = 0;
    const la_ssize_t more = archive_read_data(archive_, &extra, 1);
    if (more < 0) {
      into.clear();
      return fail();
    }
    if (more == 0) return Status::success();
    into.clear();
    if (size_) {
      status_ = Status::failure("it is damaged: a member holds more than its stated size");
      return status_;
    }
    tooLarge = true;
    return Status::failure("it is larger than " + std::to_string(limit) + " bytes");
  }

  bool passingDecompresses() const override { return form_ == Form::SevenZip; }

  Status status() const override { return status_; }

private:
  static constexpr std::size_t kBlockSize = 1 << 16;
  static constexpr std::size_t kFirstStep = 1 << 16;

  // Makes into (holding got bytes) hold at least wanted bytes, allocating exactly that much.
  static void reserveKeeping(std::vector<std::uint8_t>& into, std::size_t got, std::size_t wanted) {
    if (into.capacity() >= wanted) return;
    std::vector<std::uint8_t> bigger;
    bigger.reserve(wanted);
    bigger.assign(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got));
    into.swap(bigger);
  }

  Status opened(int result) {
    if (result != ARCHIVE_OK) noteFailure();
    return status_;
  }

  // Keeps libarchive's reason in status_, which status() gives from then on.
  void noteFailure() {
    const char* text = archive_error_string(archive_);
    status_ = Status::failure(std::string("it is damaged or no archive: ") +
                              (text && *text ? text : "unknown error"));
  }
  Status fail() {
    noteFailure();
    return status_;
  }

  Form form_;
  std::string name_;
  archive* archive_ = nullptr;
  std::optional<std::uint64_t> size_;
  bool inMember_ = false;  // next() gave a member
  bool started_ = false;   // its data was read from
  Status status_ = Status::success();
};

}  // namespace

std::unique_ptr<ArchiveReader> openArchive(const std::string& path, Status& error) {
  auto reader = std::make_unique<LibArchiveReader>(formOf(path), path);
  error = reader->open(path);
  if (!error.ok()) return nullptr;
  return reader;
}

std::unique_ptr<ArchiveReader> openArchiveInMemory(const std::uint8_t* data, std::size_t size,
                                                   std::string_view kind, Status& error) {
  auto reader = std::make_unique<LibArchiveReader>(formOf(kind), std::string(kind));
  error = reader->openMemory(data, size);
  if (!error.ok()) return nullptr;
  return reader;
}

}  // namespace tarvos
