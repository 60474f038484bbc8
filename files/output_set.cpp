#include "output_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <unordered_map>

#include "backup_name.h"
#include "file_identity.h"
#include "file_name.h"
#include "native_path.h"
#include "file.h"
#include "folder.h"
#include "path.h"

namespace tarvos {
namespace {

namespace fs = std::filesystem;
using PathText = fs::path::string_type;

// Sets of up to this many files are synced file by file; larger ones at once (see commit()).
constexpr std::size_t kSyncedOneByOne = 8;

struct IdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>{}(identity.index * 0x9E3779B97F4A7C15ull ^ identity.volume);
  }
};

// Comparable texts of paths: absolute, normal, the folders' symbolic links resolved, and on
// Windows without regard to letter case. A folder is made canonical once per set, however many
// targets lie in it.
class PathNormaliser {
public:
  PathText folder(const fs::path& path) {
    const PathText key = path.native();
    if (const auto known = folders_.find(key); known != folders_.end()) return known->second;
    std::error_code error;
    fs::path normal = fs::weakly_canonical(path, error);
    if (error) normal = path;
    PathText text = normal.lexically_normal().native();
    while (text.size() > 1 &&
           (text.back() == fs::path::value_type('/') || text.back() == fs::path::value_type('\\'))) {
      text.pop_back();
    }
    text = foldedForComparison(std::move(text));
    folders_.emplace(key, text);
    return text;
  }

  // Where a file's path leads: symbolic links followed, even one that leads to no file yet, so
  // that two spellings of one file that does not exist yet compare equal. Gives the folder's
  // text and the file's name.
  std::pair<PathText, PathText> file(const std::string& path) {
    std::error_code error;
    fs::path at = fs::absolute(fileSystemPath(path), error);
    if (error) at = fileSystemPath(path);
    // A chain of links is followed link by link; a loop ends after as many steps as Linux allows.
    for (int step = 0; step < 40; ++step) {
      std::error_code linkError;
      if (!fs::is_symlink(at, linkError)) break;
      const fs::path next = fs::read_symlink(at, linkError);
      if (linkError) break;
      at = next.is_absolute() ? next : at.parent_path() / next;
    }
    at = at.lexically_normal();
    if (!at.has_filename()) at = at.parent_path();
    fs::path name = at.filename();
    if (name == "..") return {folder(at), {}};
    return {folder(at.parent_path()), foldedForComparison(name.native())};
  }

private:
  std::unordered_map<PathText, PathText> folders_;
};

PathText joined(const std::pair<PathText, PathText>& place) {
  return (fs::path(place.first) / place.second).native();
}

// The protected files of a folder, each known once per set: by identity those that exist, by
// name (in the folder, known by its identity and by its comparable path) all of them.
struct ProtectedIndex {
  struct Entry {
    std::string name;
    std::string what;  // with the file's path
  };
  const ProtectedFiles* files = nullptr;
  std::optional<FileIdentity> folderIdentity;
  PathText folderText;
  std::unordered_multimap<FileIdentity, Entry, IdentityHash> byIdentity;

  // The protected file named name in the protected folder, other than mayBe; null when none.
  std::optional<Entry> byName(const std::string& name, const std::string& mayBe) const {
    if (!files || sameFileName(name, mayBe)) return std::nullopt;
    for (const ProtectedFiles::File& file : files->files) {
      if (sameFileName(name, file.name))
        return Entry{file.name, file.what + joinPath(files->directory, file.name)};
    }
    for (const ProtectedFiles::Family& family : files->families) {
      if (family.matches(name)) {
        const std::string shown = family.spelled ? family.spelled(name) : name;
        return Entry{shown, family.what + joinPath(files->directory, shown)};
      }
    }
    return std::nullopt;
  }

  // The protected file that is the file identity, other than mayBe; null when none.
  std::optional<Entry> byIdentityOf(const std::optional<FileIdentity>& identity,
                                    const std::string& mayBe) const {
    if (!identity) return std::nullopt;
    const auto [from, to] = byIdentity.equal_range(*identity);
    for (auto entry = from; entry != to; ++entry) {
      if (!sameFileName(entry->second.name, mayBe)) return entry->second;
    }
    return std::nullopt;
  }
};

ProtectedIndex indexOf(const ProtectedFiles& files, WriteFolders& folders, PathNormaliser& normaliser) {
  ProtectedIndex index;
  if (files.directory.empty()) return index;
  index.files = &files;
  index.folderText = normaliser.folder(fs::absolute(fileSystemPath(files.directory)));
  std::error_code error;
  Folder* folder = folders.open(files.directory, error);
  if (!folder) return index;
  index.folderIdentity = folder->identity();
  const auto add = [&](const std::string& name, const std::string& what) {
    // A kept file that is a link (tarvos.dat kept in a dotfiles folder) is known by the file it names.
    const std::string path = joinPath(files.directory, name);
    if (const auto identity = fileIdentity(path))
      index.byIdentity.emplace(*identity, ProtectedIndex::Entry{name, what + path});
  };
  for (const ProtectedFiles::File& file : files.files) add(file.name, file.what);
  if (!files.families.empty()) {
    for (const std::string& name : folder->names()) {
      for (const ProtectedFiles::Family& family : files.families) {
        if (family.matches(name)) {
          add(name, family.what);
          break;
        }
      }
    }
  }
  return index;
}

std::string identityKey(const FileIdentity& folder, const PathText& name) {
  return std::to_string(folder.volume) + ":" + std::to_string(folder.index) + "/" + pathText(fs::path(name));
}

std::string withFullStop(std::string message) {
  if (!message.empty() && message.back() != '.') message += '.';
  return message;
}

}  // namespace

struct OutputSet::Target {
  std::string path;
  Rules rules;
  std::optional<WriteFolders::Place> place;  // resolved once, by check() (or open() for new folders)
  std::unique_ptr<AtomicFileWriter> writer;
  bool existed = false;
  std::string backup;  // after commit(), with Rules::keepBackup
};

OutputSet::OutputSet(ProtectedFiles protectedFiles)
    : protected_(std::move(protectedFiles)), folders_(std::make_unique<WriteFolders>()) {}

void OutputSet::adviseOnExisting(std::string forOne, std::string forMany) {
  adviceForOne_ = std::move(forOne);
  adviceForMany_ = std::move(forMany);
}

OutputSet::~OutputSet() { abandon(); }

void OutputSet::addInput(std::string path, std::string what) {
  inputs_.emplace_back(std::move(path), std::move(what));
}

std::size_t OutputSet::addTarget(std::string path, Rules rules) {
  auto target = std::make_unique<Target>();
  target->path = std::move(path);
  target->rules = std::move(rules);
  targets_.push_back(std::move(target));
  checked_ = false;
  return targets_.size() - 1;
}

const std::string& OutputSet::path(std::size_t index) const { return targets_.at(index)->path; }

bool OutputSet::replaced(std::size_t index) const { return targets_.at(index)->existed; }

const std::string& OutputSet::backupPath(std::size_t index) const { return targets_.at(index)->backup; }

Status OutputSet::check() {
  const auto refuse = [](const std::string& target, const std::string& what) {
    return Status::failure("Can't write to " + target + ": it is " + what + ".");
  };
  PathNormaliser normaliser;
  const ProtectedIndex kept = indexOf(protected_, *folders_, normaliser);
  std::unordered_map<FileIdentity, std::size_t, IdentityHash> inputs;
  // An input that is not there (yet) is known by where its path leads.
  std::unordered_map<PathText, std::size_t> missingInputs;
  for (std::size_t k = 0; k < inputs_.size(); ++k) {
    if (const auto identity = fileIdentity(inputs_[k].first)) {
      inputs.emplace(*identity, k);
    } else {
      missingInputs.emplace(joined(normaliser.file(inputs_[k].first)), k);
    }
  }
  // The targets seen so far, by identity and by place: each is compared with the others
  // through these hashes, not one by one.
  std::unordered_map<FileIdentity, std::size_t, IdentityHash> targetIdentities;
  std::unordered_map<std::string, std::size_t> targetPlaces;

  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = *targets_[i];
    std::error_code error;
    // Resolved once: the folder opened here is the one written in, whatever the path names later.
    target.place = folders_->resolve(target.path, error);
    std::optional<FileIdentity> identity;
    std::string placeKey;
    bool inProtectedFolder = false;
    std::string name;
    if (target.place) {
      const Entry& entry = target.place->entry;
      if (entry.type == EntryType::Directory) return refuse(target.path, "a directory");
      if (entry.type == EntryType::File || entry.type == EntryType::Other) identity = entry.identity;
      name = target.place->name;
      placeKey =
          identityKey(target.place->folder->identity(), foldedForComparison(lexicalPath(name).native()));
      inProtectedFolder = kept.folderIdentity && target.place->folder->identity() == *kept.folderIdentity;
    }
    if (!target.place || target.place->entry.type == EntryType::Link) {
      // A folder not made yet, or a link that leads nowhere: known by where its path leads.
      const auto [folderText, fileName] = normaliser.file(target.path);
      if (!target.place) placeKey = "path:" + pathText(fs::path(joined({folderText, fileName})));
      if (!kept.folderText.empty() && folderText == kept.folderText) {
        inProtectedFolder = true;
        name = pathText(fs::path(fileName));
      }
    }
    if (identity) {
      if (const auto found = inputs.find(*identity); found != inputs.end()) {
        return refuse(target.path, inputs_[found->second].second);
      }
    } else if (!missingInputs.empty()) {
      const auto found = missingInputs.find(joined(normaliser.file(target.path)));
      if (found != missingInputs.end()) return refuse(target.path, inputs_[found->second].second);
    }
    if (auto hit = kept.byIdentityOf(identity, target.rules.mayBe)) return refuse(target.path, hit->what);
    if (inProtectedFolder) {
      if (auto hit = kept.byName(name, target.rules.mayBe)) return refuse(target.path, hit->what);
    }
    std::optional<std::size_t> earlier;
    if (identity) {
      if (const auto found = targetIdentities.find(*identity); found != targetIdentities.end())
        earlier = found->second;
    }
    if (const auto found = targetPlaces.find(placeKey); !earlier && found != targetPlaces.end())
      earlier = found->second;
    if (earlier) return refuse(target.path, "also written as " + targets_[*earlier]->path);
    if (identity) targetIdentities.emplace(*identity, i);
    targetPlaces.emplace(placeKey, i);
  }
  std::string existing;
  std::size_t existingCount = 0;
  for (auto& target : targets_) {
    // A dangling symbolic link counts as there: it is replaced.
    target->existed = target->place && target->place->entry.type != EntryType::Missing;
    if (target->existed && !target->rules.replaceExisting) {
      existing += (existingCount++ == 0 ? "" : ", ") + target->path;
    }
  }
  if (existingCount > 0) {
    std::string message = existing + (existingCount == 1 ? " exists" : " exist") + " already";
    const std::string& advice = existingCount == 1 ? adviceForOne_ : adviceForMany_;
    if (!advice.empty()) message += "; " + advice;
    return Status::failure(message + ".");
  }
  checked_ = true;
  return Status::success();
}

Status OutputSet::open() {
  if (!checked_) {
    if (Status checked = check(); !checked) return checked;
  }
  for (auto& target : targets_) {
    if (target->place || !target->rules.makeFolder) continue;
    // The folders that are missing, outermost first, so that a failure removes just those.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = fileSystemPath(directoryOf(target->path)); !folder.empty();
         folder = folder.parent_path()) {
      if (fs::exists(folder, error) || error) break;
      missing.push_back(folder);
      if (folder == folder.parent_path()) break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      if (!fs::create_directory(*folder, error) && error) {
        const std::string shown = pathText(*folder);
        abandon();
        return Status::failure("Can't make the folder " + shown + ": " + error.message() + ".");
      }
      madeFolders_.push_back(pathText(*folder));
    }
  }
  for (auto& target : targets_) {
    if (target->place) continue;
    std::error_code error;
    target->place = folders_->resolve(target->path, error);
    if (!target->place) {
      const int code = error.category() == std::generic_category() ? error.value() : 0;
      const std::string reason =
          code != 0 ? std::string(std::strerror(refineOpenError(target->path, code))) : error.message();
      abandon();
      return Status::cannotWrite(target->path, reason);
    }
  }
  // What killed writers left: in the working folder and beside every target, each folder once.
  if (!protected_.directory.empty()) {
    std::error_code error;
    if (Folder* folder = folders_->open(protected_.directory, error)) folders_->clean(*folder);
  }
  for (auto& target : targets_) folders_->clean(*target->place->folder);
  for (auto& target : targets_) {
    target->writer = std::make_unique<AtomicFileWriter>(target->path, *folders_, *target->place);
    if (target->rules.keepBackup) target->writer->keepBackup();
    if (Status opened = target->writer->open(); !opened) {
      abandon();
      // The writer's failures name the file and the reason apart; those are kept.
      return opened.message().back() == '.' ? opened : Status::failure(withFullStop(opened.message()));
    }
  }
  return Status::success();
}

AtomicFileWriter& OutputSet::writer(std::size_t index) { return *targets_.at(index)->writer; }

bool OutputSet::write(std::size_t index, std::span<const std::uint8_t> bytes) {
  return bytes.empty() || writer(index).write(bytes.data(), bytes.size());
}

bool OutputSet::write(std::size_t index, std::string_view text) {
  return text.empty() || writer(index).write(text);
}

Status OutputSet::commit() {
  const auto failed = [this](const Status& status) {
    abandon();
    return Status::failure(withFullStop(status.message()));
  };
  // Each sync waits for the disk: a set of many files (a folder of thousands of games) is made
  // durable with one sync of its file systems, where the system has it, not file by file.
  const bool syncTogether = targets_.size() > kSyncedOneByOne && Folder::syncsFileSystems();
  for (auto& target : targets_) {
    if (!target->writer)
      return failed(Status::failure("Can't write to " + target->path + ": the file is not open."));
    if (Status finished = target->writer->finish(!syncTogether); !finished) return failed(finished);
  }
  if (syncTogether && !folders_->syncFileSystems()) {
    return failed(Status::failure(describeErrno("Can't write to " + targets_.front()->path, errno)));
  }
  // With one target there is nothing to put back; the rename itself leaves the old file or the
  // new. A backup is kept whatever the size of the set.
  for (auto& target : targets_) {
    if (targets_.size() == 1 && !target->rules.keepBackup) continue;
    if (Status kept = target->writer->keepOld(); !kept) return failed(kept);
  }
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (beforeRename_) beforeRename_(i);
    if (Status published = targets_[i]->writer->publish(); !published) {
      std::string message = withFullStop(published.message());
      for (std::size_t k = i; k-- > 0;) {
        if (Status back = targets_[k]->writer->restore(); !back) {
          // Appended piece by piece: GCC 12 at -O3 warns falsely on " " + std::string.
          message += ' ';
          message += withFullStop(back.message());
          message += " Its old contents are kept beside it.";
        }
      }
      folders_->syncAll();
      return failed(Status::failure(message));
    }
  }
  // Only now, with every file in place, the new names are made durable, folder by folder.
  folders_->syncAll();
  for (auto& target : targets_) {
    target->writer->dropOld();
    target->backup = target->writer->backupPath();
  }
  folders_->releaseClaims();
  madeFolders_.clear();  // they hold the new files now
  return Status::success();
}

std::unique_ptr<DirectoryLock> OutputSet::folderLock(std::size_t index) {
  // The folder as resolve() opened it first, under the same spelling (so the same handle).
  const std::string& path = targets_.at(index)->path;
  std::error_code error;
  Folder* folder = folders_->open(splitAtLastSeparator(path) ? directoryOf(path) : std::string("."), error);
  return folder ? std::make_unique<DirectoryLock>(*folder) : nullptr;
}

FileText OutputSet::currentContents(std::size_t index, std::size_t most) const {
  const Target& target = *targets_.at(index);
  FileText result;
  if (!target.place || target.place->entry.type == EntryType::Missing) return result;
  const std::string shown = target.place->folder->pathOf(target.place->name);
  if (target.place->entry.type != EntryType::File) {
    result.status = Status::failure("Can't read " + shown + ": it is not a regular file.");
    return result;
  }
  std::error_code error;
  FilePtr file = target.place->folder->reopen(target.place->name, target.place->entry.identity, false, error);
  if (!file) {
    if (error == std::errc::no_such_file_or_directory) return result;  // removed meanwhile
    result.status = Status::failure("Can't read " + shown + ": " + error.message() + ".");
    return result;
  }
  std::string text;
  char block[1 << 16];
  errno = 0;
  for (std::size_t got; text.size() <= most && (got = std::fread(block, 1, sizeof block, file.get())) > 0;)
    text.append(block, got);
  if (std::ferror(file.get())) {
    result.status = Status::failure(describeErrno("Can't read " + shown, errno));
    return result;
  }
  result.text = std::move(text);
  return result;
}

void OutputSet::keepBackup(std::size_t index) { targets_.at(index)->rules.keepBackup = true; }

void OutputSet::abandon() {
  for (auto& target : targets_) target->writer.reset();
  if (folders_) folders_->releaseClaims();
  // Folders this set made hold nothing of anyone else's; a folder that is not empty stays.
  for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) {
    std::error_code ignored;
    fs::remove(fileSystemPath(*folder), ignored);
  }
  madeFolders_.clear();
}

Status writeFileAtomically(const std::string& path, std::string_view contents) {
  OutputSet set;
  const std::size_t target = set.addTarget(path);
  if (Status opened = set.open(); !opened) return opened;
  set.write(target, contents);
  return set.commit();
}

}  // namespace tarvos
