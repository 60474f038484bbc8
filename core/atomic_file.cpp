/*
 * Replaces a file by filling a randomly named temporary beside it and renaming that over the
 * destination once its bytes are synced. The order is open(), any number of write() calls, then
 * commit(). The first failure stays in status_ and makes later writes return false, so a caller
 * may ignore write()'s result and check only commit(). On a failure before the rename, or when a
 * writer is dropped, discard() closes and deletes the temporary.
 */
#include "atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvos {
namespace {

// Staying in the target's directory lets the later rename work without crossing file systems. With
// the random number 255, "a.txt" becomes "a.txt.00000000000000ff.tmp"; the suffix takes 21
// characters and a zero, which fits the 24.
std::string temporaryNameFor(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                static_cast<unsigned long long>(random()));
  return target + suffix;
}

// Where the new contents go: through a symbolic link to the file it names, so that replacing
// the file keeps the link (a file kept elsewhere stays there). A link that leads nowhere is
// replaced itself.
std::string resolveLinks(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

// Makes the written bytes durable before the rename publishes them.
bool syncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

Status AtomicFileWriter::open() {
  destination_ = resolveLinks(target_);
  for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
    temporary_ = temporaryNameFor(destination_);
    // Cleared so that an old EEXIST cannot be mistaken for this attempt's reason. The "x" mode
    // refuses an existing file, and only that refusal is worth another random name.
    errno = 0;
    file_ = openFile(temporary_, "wbx");
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) {
    const int error = errno;
    // Forgets the name, as discard() would otherwise delete a file this writer did not create.
    temporary_.clear();
    fail("Can't write to " + target_, error);
  }
  return status_;
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
  if (!status_.ok()) return false;
  if (!file_) {
    status_ = Status::failure("Can't write to " + target_ + ": the file is not open.");
    return false;
  }
  if (size != 0 && std::fwrite(data, 1, size, file_.get()) != size) {
    fail("Can't write to " + target_, errno);
    return false;
  }
  return true;
}

Status AtomicFileWriter::commit() {
  if (!status_.ok()) {
    discard();
    return status_;
  }
  if (!file_) return Status::failure("Can't write to " + target_ + ": the file is not open.");
  if (std::fflush(file_.get()) != 0 || !syncToDisk(file_.get())) {
    fail("Can't write to " + target_, errno);
    discard();
    return status_;
  }
  // Gives up ownership first: fclose ends the stream even when it fails, so discard() must not
  // close it again.
  std::FILE* raw = file_.release();
  if (std::fclose(raw) != 0) {
    fail("Can't write to " + target_, errno);
    discard();
    return status_;
  }
  std::error_code error;
  // The new file keeps the permissions the user gave the old one.
  const auto old = std::filesystem::status(destination_, error);
  if (!error && std::filesystem::exists(old)) {
    std::filesystem::permissions(temporary_, old.permissions(), error);
  }
  // Permissions that could not be read or copied do not stop the replacement.
  error.clear();
  std::filesystem::rename(temporary_, destination_, error);
  if (error) {
    status_ = Status::failure("Can't replace " + target_ + ": " + error.message());
    discard();
    return status_;
  }
  // The rename used up this name, so the destructor finds nothing to remove.
  temporary_.clear();
  return status_;
}

void AtomicFileWriter::fail(const std::string& what, int error) {
  if (status_.ok()) {
    status_ = Status::failure(error != 0 ? describeErrno(what, error) : what + ": write failed.");
  }
}

void AtomicFileWriter::discard() {
  file_.reset();
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }
}

Status writeFileAtomically(const std::string& path, std::string_view contents) {
  AtomicFileWriter writer(path);
  if (Status opened = writer.open(); !opened.ok()) return opened;
  writer.write(contents);
  return writer.commit();
}

}  // namespace tarvos
