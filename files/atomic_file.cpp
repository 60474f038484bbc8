#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "backup_name.h"
#include "native_path.h"
#include "path.h"

namespace tarvos {
namespace {

// Enough backups of one file for any user; past them the replacement is refused.
constexpr unsigned kMostBackups = 100000;
// As many links in a row as Linux follows.
constexpr int kMostLinks = 40;

// Whether a second name cannot be made for a file here because the file system has no hard
// links (FAT, many network shares) or refuses one for this file, rather than for a reason that
// stops any write.
bool hasNoHardLinks(const std::error_code& error) {
  return error == std::errc::operation_not_permitted || error == std::errc::not_supported ||
         error == std::errc::function_not_supported || error == std::errc::cross_device_link ||
         error == std::errc::too_many_links || error == std::errc::operation_not_supported ||
         error == std::errc::invalid_argument || error == std::errc::permission_denied;
}

struct IdentityKey {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>{}(identity.index * 0x9E3779B97F4A7C15ull ^ identity.volume);
  }
};

// Removes or puts back the files of killed writers in folder, except those of ownDigits.
std::size_t cleanFolder(Folder& folder, const std::string* ownDigits) {
  std::map<std::string, std::vector<WriterFileName>> byWriter;
  for (const std::string& name : folder.names()) {
    if (auto parsed = parseWriterFileName(name)) {
      if (ownDigits && parsed->digits == *ownDigits) continue;
      byWriter[parsed->digits].push_back(std::move(*parsed));
    }
  }
  std::size_t cleaned = 0;
  for (const auto& writer : byWriter) {
    const std::string& digitsOf = writer.first;
    const std::vector<WriterFileName>& files = writer.second;
    folder.cleanIfDead(digitsOf, [&] {
      for (const WriterFileName& file : files) {
        if (file.kind == WriterFileName::ClaimFile) {
          folder.remove(claimName(digitsOf));  // a claim file the platform did not drop itself
          continue;
        }
        const std::string name = file.kind == WriterFileName::Temporary ? temporaryName(file.target, digitsOf)
                                                                        : keptOldName(file.target, digitsOf);
        // A link or a folder of such a name is not a file we made.
        if (folder.entry(name).type != EntryType::File) continue;
        if (file.kind == WriterFileName::KeptOld && folder.entry(file.target).type == EntryType::Missing) {
          // The writer was killed between renaming the old file away and the new one in: the
          // old file is the only copy, and goes back under its name.
          if (!folder.rename(name, file.target, false)) ++cleaned;
        } else if (!folder.remove(name)) {
          ++cleaned;
        }
      }
    });
  }
  return cleaned;
}

}  // namespace

struct WriteFolders::Opened {
  std::unique_ptr<Folder> folder;
  std::unique_ptr<Folder::Claim> claim;
  std::string digits;
  bool cleaned = false;
};

WriteFolders::WriteFolders() = default;
WriteFolders::~WriteFolders() = default;

Folder* WriteFolders::open(const std::string& path, std::error_code& error) {
  if (const auto known = byPath_.find(path); known != byPath_.end()) return known->second->folder.get();
  std::unique_ptr<Folder> folder = Folder::open(path, error);
  if (!folder) return nullptr;
  // Two spellings of one folder share its handle and claim.
  for (const auto& opened : folders_) {
    if (opened->folder->identity() == folder->identity()) {
      byPath_.emplace(path, opened.get());
      return opened->folder.get();
    }
  }
  auto opened = std::make_unique<Opened>();
  opened->folder = std::move(folder);
  byPath_.emplace(path, opened.get());
  folders_.push_back(std::move(opened));
  return folders_.back()->folder.get();
}

std::optional<WriteFolders::Place> WriteFolders::resolve(const std::string& target, std::error_code& error) {
  std::string path = target;
  std::optional<Place> link;  // the last link followed
  for (int step = 0; step <= kMostLinks; ++step) {
    const auto parts = splitAtLastSeparator(path);
    const std::string directory = parts ? directoryOf(path) : std::string(".");
    const std::string name = parts ? parts->second : path;
    Folder* folder = open(directory, error);
    if (!folder) {
      // A link whose folder is missing leads nowhere: the link itself is replaced.
      if (link) {
        error.clear();
        return link;
      }
      return std::nullopt;
    }
    Place place{folder, name, {}};
    if (name.empty() || name == "." || name == "..") {
      place.entry.type = EntryType::Directory;
      return place;
    }
    place.entry = folder->entry(name);
    if (place.entry.type == EntryType::Missing && link) return link;
    if (place.entry.type != EntryType::Link) return place;
    const std::optional<std::string> text = folder->linkText(name);
    if (!text) return place;
    link = place;
    path = lexicalPath(*text).is_absolute() ? *text : joinPath(directory, *text);
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return std::nullopt;
}

const std::string* WriteFolders::claim(Folder& folder, std::error_code& error) {
  for (const auto& opened : folders_) {
    if (opened->folder.get() != &folder) continue;
    if (!opened->claim) {
      opened->claim = folder.claim(opened->digits, error);
      if (!opened->claim) return nullptr;
    }
    return &opened->digits;
  }
  error = std::make_error_code(std::errc::bad_file_descriptor);
  return nullptr;
}

void WriteFolders::clean(Folder& folder) {
  for (const auto& opened : folders_) {
    if (opened->folder.get() != &folder || opened->cleaned) continue;
    opened->cleaned = true;
    cleanFolder(folder, opened->claim ? &opened->digits : nullptr);
  }
}

void WriteFolders::releaseClaims() {
  for (const auto& opened : folders_) opened->claim.reset();
}

void WriteFolders::syncAll() const {
  for (const auto& opened : folders_) {
    if (opened->claim) opened->folder->sync();
  }
}

bool WriteFolders::syncFileSystems() const {
  for (const auto& opened : folders_) {
    if (opened->claim && !opened->folder->syncFileSystem()) return false;
  }
  return true;
}

AtomicFileWriter::AtomicFileWriter(std::string targetPath)
    : target_(std::move(targetPath)), own_(std::make_unique<WriteFolders>()), folders_(own_.get()) {}

AtomicFileWriter::AtomicFileWriter(std::string targetPath, WriteFolders& folders, WriteFolders::Place place)
    : target_(std::move(targetPath)), folders_(&folders), place_(std::move(place)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

std::string AtomicFileWriter::destinationPath() const {
  return place_.folder ? place_.folder->pathOf(place_.name) : target_;
}

Status AtomicFileWriter::open() {
  std::error_code error;
  if (!place_.folder) {
    auto place = folders_->resolve(target_, error);
    if (!place) {
      failWith(target_, error);
      return status_;
    }
    place_ = std::move(*place);
  }
  if (place_.entry.type == EntryType::Directory) {
    status_ = Status::cannotWrite(target_, "it is a directory");
    return status_;
  }
  const std::string* digits = folders_->claim(folder(), error);
  if (!digits) {
    failWith(target_, error);
    return status_;
  }
  if (own_) folders_->clean(folder());
  const std::string name = temporaryName(place_.name, *digits);
  file_ = folder().create(name, error);
  if (!file_) {
    failWith(target_, error);
    return status_;
  }
  temporary_ = name;
  const auto identity = Folder::identityOf(file_.get());
  if (!identity) {
    failWith(target_, std::error_code(errno, std::generic_category()));
    discard();
    return status_;
  }
  temporaryIdentity_ = *identity;
  if (folders_->openWriter && folders_->openWriter != this) folders_->openWriter->suspend();
  folders_->openWriter = this;
  return status_;
}

void AtomicFileWriter::suspend() {
  if (folders_->openWriter == this) folders_->openWriter = nullptr;
  if (!file_) return;
  if (std::fflush(file_.get()) != 0) fail(target_, errno);
  std::FILE* raw = file_.release();
  if (std::fclose(raw) != 0) fail(target_, errno);
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
  if (!status_.ok()) return false;
  if (temporary_.empty()) {
    status_ = Status::failure("Can't write to " + target_ + ": the file is not open.");
    return false;
  }
  if (!file_) {
    std::error_code error;
    file_ = folder().reopen(temporary_, temporaryIdentity_, true, error);
    if (!file_) {
      failWith(target_, error);
      return false;
    }
  }
  if (folders_->openWriter != this) {
    if (folders_->openWriter) folders_->openWriter->suspend();
    folders_->openWriter = this;
  }
  if (size != 0 && std::fwrite(data, 1, size, file_.get()) != size) {
    fail(target_, errno);
    return false;
  }
  return true;
}

Status AtomicFileWriter::finish(bool sync) {
  if (!status_.ok()) {
    discard();
    return status_;
  }
  if (temporary_.empty()) return Status::failure("Can't write to " + target_ + ": the file is not open.");
  if (!file_ && sync) {
    // Written and closed earlier: opened once more for the sync (for writing: Windows flushes
    // only a handle that may write).
    std::error_code error;
    file_ = folder().reopen(temporary_, temporaryIdentity_, true, error);
    if (!file_) {
      failWith(target_, error);
      discard();
      return status_;
    }
  }
  if (file_) {
    if (std::fflush(file_.get()) != 0 || (sync && !Folder::syncFile(file_.get()))) {
      fail(target_, errno);
      discard();
      return status_;
    }
    if (folders_->openWriter == this) folders_->openWriter = nullptr;
    std::FILE* raw = file_.release();
    if (std::fclose(raw) != 0) {
      fail(target_, errno);
      discard();
      return status_;
    }
  }
  // The new file keeps the permissions the user gave the old one. (Windows keeps none in mode
  // bits; its read-only attribute makes the replacement fail instead.)
  const Entry old = folder().entry(place_.name);
  if (old.type == EntryType::File && old.permissions != 0)
    folder().setPermissions(temporary_, old.permissions);
  return status_;
}

Status AtomicFileWriter::keepOld() {
  if (!status_.ok() || temporary_.empty()) return status_;
  const Entry current = folder().entry(place_.name);
  replacedAFile_ = current.type != EntryType::Missing;
  if (!replacedAFile_) return status_;
  if (current.type == EntryType::Directory) {
    status_ = Status::cannotWrite(target_, "it is a directory");
    discard();
    return status_;
  }
  std::error_code error;
  if (backup_) {
    // A second name made by link() is never made over a file there: the first free name wins.
    for (unsigned number = 0; number < kMostBackups; ++number) {
      old_ = backupName(place_.name, number);
      error = folder().link(place_.name, old_);
      if (error != std::errc::file_exists) break;
    }
  } else {
    old_ = keptOldName(place_.name, *folders_->claim(folder(), error));
    error = folder().link(place_.name, old_);
  }
  if (!error) {
    oldIsLink_ = true;
    return status_;
  }
  old_.clear();
  if (!hasNoHardLinks(error)) {
    failWith(target_, error);
    discard();
    return status_;
  }
  // Without hard links the old file is renamed away just before the new one takes its name.
  oldIsLink_ = false;
  return status_;
}

Status AtomicFileWriter::publish() {
  if (!status_.ok()) return status_;
  if (temporary_.empty()) return Status::failure("Can't write to " + target_ + ": the file is not open.");
  std::error_code error;
  if (replacedAFile_ && !oldIsLink_) {
    if (backup_) {
      for (unsigned number = 0; number < kMostBackups; ++number) {
        old_ = backupName(place_.name, number);
        error = folder().rename(place_.name, old_, false);
        if (error != std::errc::file_exists) break;
      }
    } else {
      std::error_code claimError;
      old_ = keptOldName(place_.name, *folders_->claim(folder(), claimError));
      error = folder().rename(place_.name, old_, false);
    }
    if (error) {
      status_ = Status::failure("Can't replace " + target_ + ": " +
                                folder().replaceFailure(place_.name, error) + ".");
      old_.clear();
      discard();
      return status_;
    }
  }
  error = folder().rename(temporary_, place_.name, true);
  if (error) {
    status_ = Status::failure("Can't replace " + target_ + ": " +
                              folder().replaceFailure(place_.name, error) + ".");
    if (replacedAFile_ && !oldIsLink_ && !old_.empty()) {
      if (!folder().rename(old_, place_.name, true)) old_.clear();
    }
    discard();
    return status_;
  }
  temporary_.clear();
  published_ = true;
  return status_;
}

Status AtomicFileWriter::restore() {
  if (!published_) return Status::success();
  if (replacedAFile_ && !old_.empty()) {
    if (const std::error_code error = folder().rename(old_, place_.name, true)) {
      return Status::failure("Can't replace " + target_ + ": " + folder().replaceFailure(place_.name, error) +
                             ".");
    }
    old_.clear();
  } else if (const std::error_code error = folder().remove(place_.name)) {
    return Status::failure("Can't remove " + target_ + ": " + error.message() + ".");
  }
  published_ = false;
  return Status::success();
}

void AtomicFileWriter::dropOld() {
  if (backup_ && published_ && !old_.empty()) {
    backupPath_ = folder().pathOf(old_);
    old_.clear();
  }
  if (!old_.empty()) {
    folder().remove(old_);
    old_.clear();
  }
}

void AtomicFileWriter::syncPublished() const {
  if (place_.folder) place_.folder->sync();
}

Status AtomicFileWriter::commit() {
  if (Status finished = finish(); !finished.ok()) return finished;
  if (Status published = publish(); !published.ok()) return published;
  syncPublished();
  dropOld();
  return status_;
}

void AtomicFileWriter::fail(const std::string& target, int error) {
  if (status_.ok()) {
    status_ = Status::cannotWrite(target, error != 0 ? std::string(std::strerror(error)) : "write failed");
  }
}

void AtomicFileWriter::failWith(const std::string& target, const std::error_code& error) {
  if (!status_.ok()) return;
  if (error.category() == std::generic_category()) {
    fail(target, error.value());
  } else {
    status_ = Status::cannotWrite(target, error.message());
  }
}

void AtomicFileWriter::discard() {
  if (folders_ && folders_->openWriter == this) folders_->openWriter = nullptr;
  file_.reset();
  if (!place_.folder) return;
  if (!temporary_.empty()) {
    folder().remove(temporary_);
    temporary_.clear();
  }
  // A second name of the old file goes while the old file still has its own. Once the new file
  // is in place, the kept one is the only copy of the old contents: it stays when restore()
  // failed, and the next writer's cleanup puts it back or removes it.
  if (!old_.empty() && oldIsLink_ && !published_) folder().remove(old_);
  old_.clear();
}

std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath) {
  WriteFolders folders;
  std::error_code error;
  const auto place = folders.resolve(targetPath, error);
  return place ? cleanFolder(*place->folder, nullptr) : 0;
}

std::size_t removeLeftoverTemporaryFilesIn(const std::string& directory) {
  std::error_code error;
  const std::unique_ptr<Folder> folder = Folder::open(directory, error);
  return folder ? cleanFolder(*folder, nullptr) : 0;
}

}  // namespace tarvos
