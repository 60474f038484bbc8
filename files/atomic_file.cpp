#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "backup_name.h"
#include "file_identity.h"
#include "file_layer_timing.h"
#include "native_path.h"
#include "path.h"

namespace tarvos {
namespace {

// Enough backups of one file for any user; past them the replacement is refused.
constexpr unsigned kMostBackups = 100000;
static_assert(kMostBackups <= (1u << 17), "ReplacementState::backupNumber holds every number");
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

// The name a kept old file of the short form was kept for: the name in folder whose hash it
// carries. None when no such name is there.
std::optional<std::string> targetOf(const Folder& folder, const WriterFileName& file) {
  if (!file.target.empty()) return file.target;
  std::optional<std::string> found;
  folder.forEachName([&](const std::string& name) {
    if (!found && name.size() > kLongestFileName - 30 && file.isTarget(name)) found = name;
  });
  return found;
}

// Gives the file kept as name in folder the first free backup name of target.
bool makeBackup(Folder& folder, const std::string& name, const std::string& target) {
  std::error_code error = std::make_error_code(std::errc::file_exists);
  for (unsigned number = 0; number < kMostBackups && error == std::errc::file_exists; ++number) {
    error = folder.rename(name, backupName(target, number), false);
  }
  return !error;
}

// The file whose backup name fileName is ("a.bak", "a.3.bak": "a"), when the folder has it and it
// is the very same file: a second name, not a copy. An earlier version kept a replaced file by
// making its backup name first and left that second name when killed before the replacement.
std::optional<std::string> secondLinkOf(const Folder& folder, const std::string& fileName) {
  constexpr std::string_view kEnding = ".bak";
  if (fileName.size() <= kEnding.size() || !fileName.ends_with(kEnding)) return std::nullopt;
  std::string base = fileName.substr(0, fileName.size() - kEnding.size());
  std::vector<std::string> candidates{base};
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
    candidates.push_back(base.substr(0, dot));
  for (const std::string& candidate : candidates) {
    if (!isBackupName(fileName, candidate)) continue;
    const Entry original = folder.entry(candidate);
    const Entry copy = folder.entry(fileName);
    if (original.type == EntryType::File && copy.type == EntryType::File &&
        original.identity == copy.identity) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Removes or puts back the files of killed writers in folder, except those of ownDigits.
std::size_t cleanFolder(Folder& folder, const std::string* ownDigits) {
  std::map<std::string, std::vector<WriterFileName>> byWriter;
  std::vector<std::string> secondLinks;
  folder.forEachName([&](const std::string& name) {
    if (name.ends_with(".bak") && secondLinkOf(folder, name)) secondLinks.push_back(name);
    if (auto parsed = parseWriterFileName(name)) {
      if (ownDigits && parsed->digits == *ownDigits) return;
      byWriter[parsed->digits].push_back(std::move(*parsed));
    }
  });
  std::size_t cleaned = 0;
  for (const std::string& name : secondLinks) {
    if (secondLinkOf(folder, name) && !folder.remove(name)) ++cleaned;
  }
  for (const auto& writer : byWriter) {
    const std::vector<WriterFileName>& files = writer.second;
    folder.cleanIfDead(writer.first, [&] {
      bool all = true;
      for (const WriterFileName& file : files) {
        if (file.kind == WriterFileName::ClaimFile) continue;
        // A link or a folder of such a name is not a file we made.
        if (folder.entry(file.name).type != EntryType::File) continue;
        if (file.kind == WriterFileName::KeptOld || file.kind == WriterFileName::KeptBackup) {
          const std::optional<std::string> target = targetOf(folder, file);
          if (!target) {
            all = false;  // a long name's only copy, whose name is gone: it stays
            continue;
          }
          if (folder.entry(*target).type == EntryType::Missing) {
            // The writer was killed between renaming the old file away and the new one in: the
            // old file is the only copy, and goes back under its name.
            if (!folder.rename(file.name, *target, false)) {
              ++cleaned;
            } else {
              all = false;
            }
            continue;
          }
          // Killed once the new file was in place: the old one becomes the backup it was to be.
          if (file.kind == WriterFileName::KeptBackup &&
              !(folder.entry(*target).identity == folder.entry(file.name).identity)) {
            if (makeBackup(folder, file.name, *target)) {
              ++cleaned;
            } else {
              all = false;
            }
            continue;
          }
        }
        if (!folder.remove(file.name)) {
          ++cleaned;
        } else {
          all = false;
        }
      }
      return all;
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

Folder* WriteFolders::adopt(const std::string& path, std::unique_ptr<Folder> folder) {
  for (const auto& opened : folders_) {
    if (opened->folder->identity() == folder->identity()) {
      byPath_[path] = opened.get();
      return opened->folder.get();
    }
  }
  auto opened = std::make_unique<Opened>();
  opened->folder = std::move(folder);
  byPath_[path] = opened.get();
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

void WriteFolders::releaseClaims(bool keepFiles) {
  for (const auto& opened : folders_) {
    if (opened->claim && keepFiles) opened->claim->keepFile();
    opened->claim.reset();
  }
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

std::size_t WriteFolders::numberOf(const Folder& folder) const {
  for (std::size_t number = 0; number < folders_.size(); ++number) {
    if (folders_[number]->folder.get() == &folder) return number;
  }
  return folders_.size();
}

Folder& WriteFolders::folder(std::size_t number) const { return *folders_.at(number)->folder; }

namespace {

Status cannotWrite(const std::string& target, int error) {
  return Status::cannotWrite(target, error != 0 ? std::string(std::strerror(error)) : "write failed");
}

Status cannotWrite(const std::string& target, const std::error_code& error) {
  if (error.category() == std::generic_category()) return cannotWrite(target, error.value());
  return Status::cannotWrite(target, error.message());
}

Status notOpen(const std::string& target) {
  return Status::failure("Can't write to " + target + ": the file is not open.");
}

}  // namespace

std::string Replacement::temporaryName() const {
  std::error_code error;
  return tarvos::temporaryName(name_, *folders_.claim(folder_, error));
}

std::string Replacement::oldName() const {
  std::error_code error;
  const std::string& digits = *folders_.claim(folder_, error);
  return state_.keepBackup ? keptBackupName(name_, digits) : keptOldName(name_, digits);
}

Status Replacement::create(FilePtr& file) {
  std::error_code error;
  const std::string* digitsOf = folders_.claim(folder_, error);
  if (!digitsOf) return cannotWrite(target_, error);
  const std::string name = tarvos::temporaryName(name_, *digitsOf);
  file = folder_.create(name, error);
  if (!file) return cannotWrite(target_, error);
  state_.hasTemporary = 1;
  const auto identity = Folder::identityOf(file.get());
  if (!identity) {
    const Status failed = cannotWrite(target_, errno);
    discard(file);
    return failed;
  }
  state_.temporary = *identity;
  return Status::success();
}

Status Replacement::reopen(FilePtr& file) {
  if (!state_.hasTemporary) return notOpen(target_);
  std::error_code error;
  file = folder_.reopen(temporaryName(), state_.temporary, true, error);
  if (!file) return cannotWrite(target_, error);
  return Status::success();
}

Status Replacement::finish(FilePtr& file, bool sync) {
  if (!state_.hasTemporary) return notOpen(target_);
  const std::string temporary = temporaryName();
  if (!file && sync) {
    // Written and closed earlier: opened once more for the sync (for writing: Windows flushes
    // only a handle that may write).
    std::error_code error;
    file = folder_.reopen(temporary, state_.temporary, true, error);
    if (!file) {
      const Status failed = cannotWrite(target_, error);
      discard(file);
      return failed;
    }
  }
  if (file) {
    if (std::fflush(file.get()) != 0 || (sync && !Folder::syncFile(file.get()))) {
      const Status failed = cannotWrite(target_, errno);
      discard(file);
      return failed;
    }
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0) {
      const Status failed = cannotWrite(target_, errno);
      discard(file);
      return failed;
    }
  }
  // The new file keeps the permissions the user gave the old one. (Windows keeps none in mode
  // bits; its read-only attribute makes the replacement fail instead.)
  const Entry old = folder_.entry(name_);
  if (old.type == EntryType::File && old.permissions != 0) folder_.setPermissions(temporary, old.permissions);
  return Status::success();
}

namespace {

// The test hook of each step that changes which file a name holds.
void publicationStep() {
  if (fileLayerTiming().publicationStep) fileLayerTiming().publicationStep();
}

}  // namespace

Status Replacement::keepOld() {
  if (!state_.hasTemporary) return Status::success();
  publicationStep();
  const Entry current = folder_.entry(name_);
  state_.replacedAFile = current.type != EntryType::Missing;
  if (!state_.replacedAFile) return Status::success();
  FilePtr none;
  if (current.type == EntryType::Directory) {
    discard(none);
    return Status::cannotWrite(target_, "it is a directory");
  }
  if (current.type == EntryType::Special) {
    discard(none);
    return Status::cannotWrite(target_, kSpecialFileReason);
  }
  // Under the writer's own name until the new file is in place: a kill meanwhile leaves no
  // backup name that is the file itself.
  const std::error_code error = folder_.link(name_, oldName());
  if (!error) {
    state_.hasOld = 1;
    state_.oldIsLink = 1;
    return Status::success();
  }
  if (!hasNoHardLinks(error)) {
    discard(none);
    return cannotWrite(target_, error);
  }
  // Without hard links the old file is renamed away just before the new one takes its name.
  state_.oldIsLink = 0;
  return Status::success();
}

Status Replacement::publish() {
  if (!state_.hasTemporary) return notOpen(target_);
  FilePtr none;
  std::error_code error;
  publicationStep();
  if (state_.replacedAFile && !state_.oldIsLink) {
    error = folder_.rename(name_, oldName(), false);
    if (error) {
      const Status failed =
          Status::failure("Can't replace " + target_ + ": " + folder_.replaceFailure(name_, error) + ".");
      discard(none);
      return failed;
    }
    state_.hasOld = 1;
  }
  publicationStep();
  error = folder_.rename(temporaryName(), name_, true);
  if (error) {
    const Status failed =
        Status::failure("Can't replace " + target_ + ": " + folder_.replaceFailure(name_, error) + ".");
    if (state_.replacedAFile && !state_.oldIsLink && state_.hasOld) {
      if (!folder_.rename(oldName(), name_, true)) state_.hasOld = 0;
    }
    discard(none);
    return failed;
  }
  state_.hasTemporary = 0;
  state_.published = 1;
  return Status::success();
}

Status Replacement::restore() {
  if (!state_.published) return Status::success();
  if (state_.replacedAFile && state_.hasOld) {
    if (const std::error_code error = folder_.rename(oldName(), name_, true)) {
      return Status::failure("Can't replace " + target_ + ": " + folder_.replaceFailure(name_, error) + ".");
    }
    state_.hasOld = 0;
  } else if (const std::error_code error = folder_.remove(name_)) {
    return Status::failure("Can't remove " + target_ + ": " + error.message() + ".");
  }
  state_.published = 0;
  return Status::success();
}

bool Replacement::dropOld() {
  if (!state_.hasOld) return true;
  publicationStep();
  if (state_.keepBackup && state_.published) {
    // The first free backup name wins; one there is never replaced.
    std::error_code error = std::make_error_code(std::errc::file_exists);
    for (unsigned number = 0; number < kMostBackups && error == std::errc::file_exists; ++number) {
      state_.backupNumber = number & 0x1FFFFu;
      error = folder_.rename(oldName(), backupName(name_, number), false);
    }
    // Else it stays under the writer's name, the next writer's cleanup makes it the backup.
    if (error) return false;
    state_.backupKept = 1;
  } else {
    folder_.remove(oldName());
  }
  state_.hasOld = 0;
  return true;
}

std::string Replacement::backupPath() const {
  return state_.backupKept ? folder_.pathOf(backupName(name_, state_.backupNumber)) : std::string();
}

void Replacement::discard(FilePtr& file) {
  file.reset();
  if (state_.hasTemporary) {
    folder_.remove(temporaryName());
    state_.hasTemporary = 0;
  }
  // A second name of the old file goes while the old file still has its own. Once the new file
  // is in place, the kept one is the only copy of the old contents: it stays when restore()
  // failed, and the next writer's cleanup puts it back or removes it.
  if (state_.hasOld && state_.oldIsLink && !state_.published) folder_.remove(oldName());
  state_.hasOld = 0;
}

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (place_) steps().discard(file_);
}

Replacement AtomicFileWriter::steps() {
  return Replacement(folders_, *place_->folder, place_->name, target_, state_);
}

Status AtomicFileWriter::open() {
  if (!status_) return status_;
  std::error_code error;
  place_ = folders_.resolve(target_, error);
  if (!place_) {
    status_ = cannotWrite(target_, error);
    return status_;
  }
  if (place_->entry.type == EntryType::Directory) {
    status_ = Status::cannotWrite(target_, "it is a directory");
    return status_;
  }
  folders_.clean(*place_->folder);
  status_ = steps().create(file_);
  return status_;
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
  if (!status_.ok()) return false;
  if (!file_) {
    status_ = place_ ? steps().reopen(file_) : notOpen(target_);
    if (!status_) return false;
  }
  if (size != 0 && std::fwrite(data, 1, size, file_.get()) != size) {
    status_ = cannotWrite(target_, errno);
    return false;
  }
  return true;
}

Status AtomicFileWriter::commit() {
  if (!status_) {
    if (place_) steps().discard(file_);
    return status_;
  }
  if (!place_) return notOpen(target_);
  Replacement replacement = steps();
  if (status_ = replacement.finish(file_, true); !status_) return status_;
  if (status_ = replacement.publish(); !status_) return status_;
  place_->folder->sync();
  if (!replacement.dropOld()) folders_.releaseClaims(true);
  return status_;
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
