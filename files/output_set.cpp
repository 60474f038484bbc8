#include "output_set.h"

#include <algorithm>
#include <chrono>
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
#include "name_hash.h"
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
  std::vector<std::pair<std::string, FileIdentity>> named;
  const auto add = [&](const std::string& name, const std::string& what, bool member) {
    // A kept file that is a link (tarvos.dat kept in a dotfiles folder) is known by the file it names.
    const std::string path = joinPath(files.directory, name);
    const auto identity = fileIdentity(path);
    if (!identity) return;
    // A backup that is a second name of the very file it is the backup of (a kill's leftover,
    // see cleanFolder) is that file: known by its own name, and removed by the cleanup.
    for (const auto& [file, itsIdentity] : named) {
      if (member && itsIdentity == *identity && isBackupName(name, file)) return;
    }
    if (!member) named.emplace_back(name, *identity);
    index.byIdentity.emplace(*identity, ProtectedIndex::Entry{name, what + path});
  };
  for (const ProtectedFiles::File& file : files.files) add(file.name, file.what, false);
  if (!files.families.empty()) {
    folder->forEachName([&](const std::string& name) {
      for (const ProtectedFiles::Family& family : files.families) {
        if (family.matches(name)) {
          add(name, family.what, true);
          break;
        }
      }
    });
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

bool identityBefore(const FileIdentity& a, const FileIdentity& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

}  // namespace

// Targets added together: one given by its path, or many in one folder, named by the caller.
struct OutputSet::Group {
  std::size_t first = 0;
  std::string path;  // the one target's path, or the folder of many
  Names names;       // for many
  Rules rules;
};

// What the set keeps of each target between its steps.
struct OutputSet::Target {
  FileIdentity identity;  // of the file the name was at check(), when a file (or other)
  ReplacementState state;
  std::uint32_t folder = 0;  // of folders_, where the target's file is (resolved)
  std::uint8_t type = 0;     // the EntryType the name was at check()
  bool resolved = false;     // by check(), or by open() for a folder it made
  bool existed = false;

  EntryType entryType() const { return static_cast<EntryType>(type); }
};

// A target's path as given, and its name in the folder that holds its file.
struct OutputSet::Named {
  std::string path;
  std::string name;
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
  Group group;
  group.first = targets_.size();
  group.path = std::move(path);
  group.rules = std::move(rules);
  Target target;
  target.state.keepBackup = group.rules.keepBackup;
  groups_.push_back(std::move(group));
  targets_.push_back(target);
  checked_ = false;
  return targets_.size() - 1;
}

std::size_t OutputSet::addTargets(std::string folder, std::size_t count, Rules rules, Names name) {
  const std::size_t first = targets_.size();
  if (count == 0) return first;
  Group group;
  group.first = first;
  group.path = std::move(folder);
  group.names = std::move(name);
  group.rules = std::move(rules);
  Target target;
  target.state.keepBackup = group.rules.keepBackup;
  targets_.insert(targets_.end(), count, target);
  groups_.push_back(std::move(group));
  checked_ = false;
  return first;
}

void OutputSet::reserve(std::size_t targets) { targets_.reserve(targets); }

const OutputSet::Group& OutputSet::groupOf(std::size_t index) const {
  if (index >= targets_.size()) throw std::out_of_range("OutputSet: no target " + std::to_string(index));
  const auto after = std::upper_bound(groups_.begin(), groups_.end(), index,
                                      [](std::size_t i, const Group& group) { return i < group.first; });
  return *(after - 1);
}

OutputSet::Named OutputSet::named(std::size_t index) const {
  const Group& group = groupOf(index);
  Named named;
  if (group.names) {
    named.name = group.names(index - group.first);
    named.path = joinPath(group.path, named.name);
  } else {
    named.path = group.path;
    const auto parts = splitAtLastSeparator(group.path);
    named.name = parts ? parts->second : group.path;
  }
  if (const auto linked = linkedNames_.find(index); linked != linkedNames_.end()) named.name = linked->second;
  return named;
}

Replacement OutputSet::steps(std::size_t index, const Named& named) {
  Target& target = targets_[index];
  return Replacement(*folders_, folders_->folder(target.folder), named.name, named.path, target.state);
}

std::size_t OutputSet::size() const { return targets_.size(); }

std::string OutputSet::path(std::size_t index) const { return named(index).path; }

bool OutputSet::replaced(std::size_t index) const { return targets_.at(index).existed; }

EntryType OutputSet::existingType(std::size_t index) const { return targets_.at(index).entryType(); }

std::string OutputSet::backupPath(std::size_t index) const {
  const Target& target = targets_.at(index);
  if (!target.state.backupKept) return {};
  const Named place = named(index);
  return folders_->folder(target.folder).pathOf(backupName(place.name, target.state.backupNumber));
}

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

  // Each target in turn, up to the first refused for what it is: a directory, an input, a kept file.
  std::optional<Status> refusal;
  std::size_t checked = 0;
  for (; checked < targets_.size(); ++checked) {
    const std::size_t i = checked;
    Target& target = targets_[i];
    linkedNames_.erase(i);  // what an earlier check found
    const Named given = named(i);
    std::error_code error;
    // Resolved once: the folder opened here is the one written in, whatever the path names later.
    const std::optional<WriteFolders::Place> place = folders_->resolve(given.path, error);
    target.resolved = place.has_value();
    target.type = static_cast<std::uint8_t>(place ? place->entry.type : EntryType::Missing);
    target.identity = place ? place->entry.identity : FileIdentity{};
    std::optional<FileIdentity> identity;
    bool inProtectedFolder = false;
    std::string name;
    if (place) {
      target.folder = static_cast<std::uint32_t>(folders_->numberOf(*place->folder));
      if (place->name != given.name) linkedNames_.emplace(i, place->name);
      const Entry& entry = place->entry;
      if (entry.type == EntryType::Directory) {
        refusal = refuse(given.path, "a directory");
        break;
      }
      if (entry.type == EntryType::Special) {
        refusal = Status::cannotWrite(given.path, kSpecialFileReason);
        break;
      }
      if (entry.type == EntryType::File || entry.type == EntryType::Other) identity = entry.identity;
      name = place->name;
      inProtectedFolder = kept.folderIdentity && place->folder->identity() == *kept.folderIdentity;
    }
    if (!place || place->entry.type == EntryType::Link) {
      // A folder not made yet, or a link that leads nowhere: known by where its path leads.
      const auto [folderText, fileName] = normaliser.file(given.path);
      if (!kept.folderText.empty() && folderText == kept.folderText) {
        inProtectedFolder = true;
        name = pathText(fs::path(fileName));
      }
    }
    const Rules& rules = groupOf(i).rules;
    if (identity) {
      if (const auto found = inputs.find(*identity); found != inputs.end()) {
        refusal = refuse(given.path, inputs_[found->second].second);
        break;
      }
    } else if (!missingInputs.empty()) {
      const auto found = missingInputs.find(joined(normaliser.file(given.path)));
      if (found != missingInputs.end()) {
        refusal = refuse(given.path, inputs_[found->second].second);
        break;
      }
    }
    if (auto hit = kept.byIdentityOf(identity, rules.mayBe)) {
      refusal = refuse(given.path, hit->what);
      break;
    }
    if (inProtectedFolder) {
      if (auto hit = kept.byName(name, rules.mayBe)) {
        refusal = refuse(given.path, hit->what);
        break;
      }
    }
  }
  // A target that is an earlier one (by identity, or by place), when it comes before the refusal.
  std::size_t duplicate = checked;
  if (Status twice = duplicates(checked, duplicate); !twice) {
    if (!refusal || duplicate < checked) return twice;
  }
  if (refusal) return *refusal;

  std::string existing;
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    // A dangling symbolic link counts as there: it is replaced.
    target.existed = target.resolved && target.entryType() != EntryType::Missing;
    if (target.existed && !groupOf(i).rules.replaceExisting) {
      existing += (existingCount++ == 0 ? "" : ", ") + path(i);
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

// Of targets 0 to checked - 1, the first that is an earlier one: by identity when both are
// files, else by place (the folder's identity and the name, or where the path leads for a folder
// not there yet). Found on sorted arrays, 4 and 12 bytes a target, not maps of long keys; places
// are sorted by the hashes of their keys, and a hash two targets share is a match only when
// their keys are one. first: the target refused, when one is.
Status OutputSet::duplicates(std::size_t checked, std::size_t& first) const {
  PathNormaliser normaliser;
  const auto placeKey = [&](std::size_t i) {
    const Target& target = targets_[i];
    const Named given = named(i);
    if (target.resolved) {
      return identityKey(folders_->folder(target.folder).identity(),
                         foldedForComparison(lexicalPath(given.name).native()));
    }
    return "path:" + pathText(fs::path(joined(normaliser.file(given.path))));
  };
  const auto isFile = [&](std::size_t i) {
    const Target& target = targets_[i];
    return target.resolved &&
           (target.entryType() == EntryType::File || target.entryType() == EntryType::Other);
  };
  std::vector<std::uint32_t> files;
  std::size_t fileCount = 0;
  for (std::size_t i = 0; i < checked; ++i) fileCount += isFile(i) ? 1 : 0;
  files.reserve(fileCount);
  std::vector<std::uint64_t> hashes(checked);
  std::vector<std::uint32_t> places(checked);
  for (std::size_t i = 0; i < checked; ++i) {
    if (isFile(i)) files.push_back(static_cast<std::uint32_t>(i));
    hashes[i] = nameHash(placeKey(i));
    places[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(files.begin(), files.end(), [&](std::uint32_t a, std::uint32_t b) {
    const FileIdentity& x = targets_[a].identity;
    const FileIdentity& y = targets_[b].identity;
    return identityBefore(x, y) || (x == y && a < b);
  });
  std::sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
    return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : a < b;
  });

  // The earliest target of each identity or place comes first in its run; the next one is
  // written twice. Of those, the earliest is refused, naming the target it repeats: the one of
  // the same identity when there is one (a pair: the later, the earlier).
  using Pair = std::pair<std::size_t, std::size_t>;
  std::optional<Pair> byIdentity;
  for (std::size_t k = 1, run = 0; k < files.size(); ++k) {
    if (!(targets_[files[run]].identity == targets_[files[k]].identity)) {
      run = k;
    } else if (k == run + 1 && (!byIdentity || files[k] < byIdentity->first)) {
      byIdentity = Pair{files[k], files[run]};
    }
  }
  std::optional<Pair> byPlace;
  for (std::size_t start = 0; start < places.size();) {
    std::size_t end = start + 1;
    while (end < places.size() && hashes[places[end]] == hashes[places[start]]) ++end;
    // Within a run of one hash, by ascending target: each key compared with those before it.
    for (std::size_t k = start + 1; k < end && !(byPlace && places[k] >= byPlace->first); ++k) {
      const std::string key = placeKey(places[k]);
      std::size_t e = start;
      while (e < k && placeKey(places[e]) != key) ++e;
      if (e < k) {
        byPlace = Pair{places[k], places[e]};
        break;
      }
    }
    start = end;
  }
  std::optional<Pair> twice = byIdentity;
  if (byPlace && (!twice || byPlace->first < twice->first)) twice = byPlace;
  if (!twice) return Status::success();
  first = twice->first;
  return Status::failure("Can't write to " + path(twice->first) + ": it is also written as " +
                         path(twice->second) + ".");
}

Status OutputSet::makeFolders() {
  std::string lastFolder;  // targets in one folder look for it once
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].resolved || !groupOf(i).rules.makeFolder) continue;
    const std::string directory = directoryOf(path(i));
    if (directory == lastFolder) continue;
    lastFolder = directory;
    // The folders that are missing, innermost first, up to the first that opens. The target's
    // own folder is never opened by its path: a link put at its name must not be followed.
    std::vector<std::string> missing{directory};
    std::error_code error;
    Folder* parent = nullptr;
    for (;;) {
      const std::string above = directoryOf(missing.back());
      if (above == missing.back()) break;
      if ((parent = folders_->open(above, error))) break;
      missing.push_back(above);
    }
    const auto cannotMake = [&](const std::string& folder, const std::string& reason) {
      abandon();
      return Status::failure("Can't make the folder " + folder + ": " + reason + ".");
    };
    if (!parent) return cannotMake(missing.back(), error.message());
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
      const std::string name(fileNameOf(*level));
      if (name.empty() || name == "." || name == "..") return cannotMake(*level, "it is not a folder's name");
      const std::error_code madeError = parent->makeFolder(name);
      if (madeError && madeError != std::errc::file_exists) return cannotMake(*level, madeError.message());
      std::unique_ptr<Folder> opened = parent->openFolder(name, error);
      if (!opened) {
        const bool notAFolder = error == std::errc::too_many_symbolic_link_levels ||
                                error == std::errc::not_a_directory || error == std::errc::too_many_links;
        return cannotMake(*level, notAFolder ? "it is not a folder" : error.message());
      }
      const FileIdentity identity = opened->identity();
      Folder* made = folders_->adopt(*level, std::move(opened));
      if (!madeError) {
        madeFolders_.push_back({folders_->numberOf(*parent), folders_->numberOf(*made), name, identity});
      }
      parent = made;
    }
    checked_ = false;  // what the folders hold now is checked again
  }
  return Status::success();
}

Status OutputSet::open() {
  if (!checked_) {
    if (Status checked = check(); !checked) return checked;
  }
  if (Status made = makeFolders(); !made) return made;
  if (!checked_) {
    if (Status checked = check(); !checked) return checked;
  }
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    if (target.resolved) continue;
    const Named given = named(i);
    std::error_code error;
    const std::optional<WriteFolders::Place> place = folders_->resolve(given.path, error);
    if (!place) {
      const int code = error.category() == std::generic_category() ? error.value() : 0;
      const std::string reason =
          code != 0 ? std::string(std::strerror(refineOpenError(given.path, code))) : error.message();
      abandon();
      return Status::cannotWrite(given.path, reason);
    }
    target.resolved = true;
    target.folder = static_cast<std::uint32_t>(folders_->numberOf(*place->folder));
    target.type = static_cast<std::uint8_t>(place->entry.type);
    target.identity = place->entry.identity;
    if (place->name != given.name) linkedNames_.emplace(i, place->name);
  }
  // What killed writers left: in the working folder and beside every target, each folder once.
  if (!protected_.directory.empty()) {
    std::error_code error;
    if (Folder* folder = folders_->open(protected_.directory, error)) folders_->clean(*folder);
  }
  std::vector<bool> cleaned;
  for (const Target& target : targets_) {
    if (target.folder >= cleaned.size()) cleaned.resize(target.folder + 1);
    if (cleaned[target.folder]) continue;
    cleaned[target.folder] = true;
    folders_->clean(folders_->folder(target.folder));
  }
  status_ = Status::success();
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const Named given = named(i);
    closeCurrent();
    Status opened = status_;
    if (opened) {
      if (targets_[i].entryType() == EntryType::Directory) {
        opened = Status::cannotWrite(given.path, "it is a directory");
      } else {
        opened = steps(i, given).create(current_);
        currentIndex_ = i;
      }
    }
    if (!opened) {
      abandon();
      // The steps' failures name the file and the reason apart; those are kept.
      return opened.message().back() == '.' ? opened : Status::failure(withFullStop(opened.message()));
    }
  }
  return Status::success();
}

void OutputSet::closeCurrent() {
  if (!current_) return;
  if (std::fflush(current_.get()) != 0 && status_)
    status_ = Status::cannotWrite(path(currentIndex_), std::strerror(errno));
  std::FILE* raw = current_.release();
  if (std::fclose(raw) != 0 && status_)
    status_ = Status::cannotWrite(path(currentIndex_), std::strerror(errno));
}

bool OutputSet::write(std::size_t index, const void* data, std::size_t size) {
  if (!status_) return false;
  if (!targets_.at(index).state.hasTemporary) {
    status_ = Status::failure("Can't write to " + path(index) + ": the file is not open.");
    return false;
  }
  if (!current_ || currentIndex_ != index) {
    closeCurrent();
    if (!status_) return false;
    status_ = steps(index, named(index)).reopen(current_);
    if (!status_) return false;
    currentIndex_ = index;
  }
  if (size != 0 && std::fwrite(data, 1, size, current_.get()) != size) {
    status_ =
        Status::cannotWrite(path(index), errno != 0 ? std::string(std::strerror(errno)) : "write failed");
    return false;
  }
  return true;
}

Status OutputSet::commit() {
  const auto failed = [this](const Status& status) {
    abandon();
    return Status::failure(withFullStop(status.message()));
  };
  if (!status_) return failed(status_);
  // Each sync waits for the disk: a set of many files (a folder of thousands of games) is made
  // durable with one sync of its file systems, where the system has it, not file by file.
  const bool syncTogether = targets_.size() > kSyncedOneByOne && Folder::syncsFileSystems();
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const Named given = named(i);
    if (!targets_[i].resolved || !targets_[i].state.hasTemporary) {
      return failed(Status::failure("Can't write to " + given.path + ": the file is not open."));
    }
    FilePtr none;
    FilePtr& file = current_ && currentIndex_ == i ? current_ : none;
    if (Status finished = steps(i, given).finish(file, !syncTogether); !finished) return failed(finished);
  }
  if (syncTogether && !folders_->syncFileSystems()) {
    return failed(Status::failure(describeErrno("Can't write to " + path(0), errno)));
  }
  // With one target there is nothing to put back; the rename itself leaves the old file or the
  // new. A backup is kept whatever the size of the set.
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (targets_.size() == 1 && !targets_[i].state.keepBackup) continue;
    if (Status kept = steps(i, named(i)).keepOld(); !kept) return failed(kept);
  }
  // The order of the renames: by index, but for a target published last.
  const auto nth = [this](std::size_t step) {
    if (!publishedLast_ || *publishedLast_ >= targets_.size() || step < *publishedLast_) return step;
    return step + 1 == targets_.size() ? *publishedLast_ : step + 1;
  };
  for (std::size_t step = 0; step < targets_.size(); ++step) {
    const std::size_t i = nth(step);
    if (beforeRename_) beforeRename_(i);
    if (Status published = steps(i, named(i)).publish(); !published) {
      std::string message = withFullStop(published.message());
      for (std::size_t undone = step; undone-- > 0;) {
        const std::size_t k = nth(undone);
        if (Status back = steps(k, named(k)).restore(); !back) {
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
  bool allDropped = true;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].state.hasOld && !steps(i, named(i)).dropOld()) allDropped = false;
  }
  folders_->releaseClaims(!allDropped);
  madeFolders_.clear();  // they hold the new files now
  return Status::success();
}

std::unique_ptr<DirectoryLock> OutputSet::folderLock(std::size_t index) {
  // The folder as resolve() opened it first, under the same spelling (so the same handle).
  const std::string target = path(index);
  std::error_code error;
  Folder* folder =
      folders_->open(splitAtLastSeparator(target) ? directoryOf(target) : std::string("."), error);
  return folder ? std::make_unique<DirectoryLock>(*folder) : nullptr;
}

bool OutputSet::lockedBy(std::size_t index, const DirectoryLock& lock) {
  const std::string target = path(index);
  std::error_code error;
  Folder* folder =
      folders_->open(splitAtLastSeparator(target) ? directoryOf(target) : std::string("."), error);
  return folder && lock.locks(*folder);
}

OutputSet::CurrentFile OutputSet::currentFile(std::size_t index) const {
  const Target& target = targets_.at(index);
  CurrentFile result;
  if (!target.resolved || target.entryType() == EntryType::Missing) return result;
  Folder& folder = folders_->folder(target.folder);
  const std::string name = named(index).name;
  const std::string shown = folder.pathOf(name);
  if (target.entryType() != EntryType::File) {
    result.status = Status::failure("Can't read " + shown + ": it is not a regular file.");
    return result;
  }
  std::error_code error;
  result.file = folder.reopen(name, target.identity, false, error);
  if (!result.file && error != std::errc::no_such_file_or_directory) {  // removed meanwhile: none
    result.status = Status::failure("Can't read " + shown + ": " + error.message() + ".");
  }
  return result;
}

FileText OutputSet::currentContents(std::size_t index, std::size_t most) const {
  FileText result;
  CurrentFile current = currentFile(index);
  result.status = current.status;
  if (!current.file) return result;
  std::string text;
  char block[1 << 16];
  errno = 0;
  for (std::size_t got;
       text.size() <= most && (got = std::fread(block, 1, sizeof block, current.file.get())) > 0;)
    text.append(block, got);
  if (std::ferror(current.file.get())) {
    result.status = Status::failure(describeErrno(
        "Can't read " + folders_->folder(targets_[index].folder).pathOf(named(index).name), errno));
    return result;
  }
  result.text = std::move(text);
  return result;
}

void OutputSet::keepBackup(std::size_t index) { targets_.at(index).state.keepBackup = 1; }

void OutputSet::abandon() {
  // A kept old file that is the only copy of its contents stays, with the claim that marks it.
  bool leftBehind = false;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    leftBehind = leftBehind || (target.state.hasOld && (target.state.published || !target.state.oldIsLink));
    FilePtr none;
    FilePtr& file = current_ && currentIndex_ == i ? current_ : none;
    if (target.resolved && (file || target.state.hasTemporary || target.state.hasOld)) {
      steps(i, named(i)).discard(file);
    }
  }
  current_.reset();
  if (folders_) folders_->releaseClaims(leftBehind);
  // Folders this set made go when they are empty; one that holds anything else stays, and so
  // does a folder that is no longer the one made. The lock file its command took in one goes
  // too, once no one holds that lock (a command waiting on it then finds its folder gone).
  std::vector<MadeFolder> stay;
  for (auto made = madeFolders_.rbegin(); made != madeFolders_.rend(); ++made) {
    if (!stay.empty()) {
      stay.insert(stay.begin(), *made);  // holds a folder that stays for now
      continue;
    }
    Folder& parent = folders_->folder(made->parent);
    if (!(parent.entry(made->name).identity == made->identity)) continue;
    if (parent.removeFolder(made->name) != std::errc::directory_not_empty) continue;
    Folder& inside = folders_->folder(made->folder);
    bool lockAlone = true;
    inside.forEachName(
        [&](const std::string& name) { lockAlone = lockAlone && name == DirectoryLock::kFileName; });
    if (!lockAlone) continue;
    DirectoryLock lock(inside);
    if (!lock.acquire(std::chrono::milliseconds(0))) {
      stay.push_back(*made);  // this command's own lock: tried again once it ends
      continue;
    }
    inside.remove(DirectoryLock::kFileName);
    parent.removeFolder(made->name);
  }
  madeFolders_ = std::move(stay);
}

Status writeFileAtomically(const std::string& path, std::string_view contents) {
  OutputSet set;
  const std::size_t target = set.addTarget(path);
  if (Status opened = set.open(); !opened) return opened;
  set.write(target, contents);
  return set.commit();
}

}  // namespace tarvos
