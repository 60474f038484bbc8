#include "output_set.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "directory_lock.h"
#include "file_identity.h"
#include "kept_files.h"
#include "native_path.h"
#include "path.h"

#ifdef _WIN32
#include <cwctype>
#endif

namespace tarvos {
namespace {

namespace fs = std::filesystem;

// Where a path leads: symbolic links followed, even one that leads to no file yet, then made
// absolute and normal, so that two spellings of one file that does not exist yet compare equal.
// Windows ignores letter case in file names; the comparison text does too.
fs::path::string_type comparablePath(const std::string& path) {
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
  fs::path normal = fs::weakly_canonical(at, error);
  if (error) normal = at;
  fs::path::string_type text = normal.lexically_normal().native();
  while (text.size() > 1 && (text.back() == fs::path::value_type('/') || text.back() == fs::path::value_type('\\'))) {
    text.pop_back();
  }
#ifdef _WIN32
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
#endif
  return text;
}

// A file as the guard compares it.
struct Place {
  std::optional<FileIdentity> identity;
  fs::path::string_type path;
};

Place placeOf(const std::string& path) { return {fileIdentity(path), comparablePath(path)}; }

bool samePlace(const Place& a, const Place& b) {
  if (a.identity && b.identity) return *a.identity == *b.identity;
  return a.path == b.path;
}

// A kept file of the working directory: its name there and what a refusal calls it.
struct KeptFile {
  std::string name;
  std::string what;
  Place place;
};

std::vector<KeptFile> keptFilesOf(const std::string& directory) {
  std::vector<KeptFile> kept;
  const auto add = [&](std::string name, const std::string& what) {
    const std::string path = joinPath(directory, name);
    kept.push_back({std::move(name), what + path, placeOf(path)});
  };
  add(std::string(kDatabaseFileName), "the settings database ");
  add(databaseCopyName(kDatabaseFileName, 0), "the copy of the settings database ");
  add(std::string(kSettingsFileName), "the settings file ");
  add(DirectoryLock::kFileName, "the lock file ");
  for (const std::string_view name : kAssetFileNames) add(std::string(name), "the asset file ");
  // Every further copy that exists; one that does not yet is known by its name below.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fileSystemPath(directory), error)) {
    const std::string name = pathText(entry.path().filename());
    if (isDatabaseCopyName(name, kDatabaseFileName) && !sameFileName(name, databaseCopyName(kDatabaseFileName, 0))) {
      add(name, "the copy of the settings database ");
    }
  }
  return kept;
}

std::string withFullStop(std::string message) {
  if (!message.empty() && message.back() != '.') message += '.';
  return message;
}

}  // namespace

struct OutputSet::Target {
  std::string path;
  Rules rules;
  std::unique_ptr<AtomicFileWriter> writer;
  bool existed = false;
  std::string backup;  // after commit(), with Rules::keepBackup
};

OutputSet::OutputSet(std::string workingDirectory) : workingDirectory_(std::move(workingDirectory)) {}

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
  std::vector<KeptFile> kept;
  fs::path::string_type directory;
  if (!workingDirectory_.empty()) {
    kept = keptFilesOf(workingDirectory_);
    directory = comparablePath(workingDirectory_);
  }
  std::vector<Place> inputs;
  for (const auto& [path, what] : inputs_) inputs.push_back(placeOf(path));
  std::vector<Place> places;
  for (const auto& target : targets_) places.push_back(placeOf(target->path));

  std::string existing;
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const Target& target = *targets_[i];
    const Place& place = places[i];
    std::error_code error;
    if (fs::is_directory(fileSystemPath(target.path), error)) return refuse(target.path, "a directory");
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      if (samePlace(place, inputs[k])) return refuse(target.path, inputs_[k].second);
    }
    for (const KeptFile& file : kept) {
      if (samePlace(place, file.place) && !sameFileName(file.name, target.rules.mayBe)) {
        return refuse(target.path, file.what);
      }
    }
    // A copy of the database that does not exist yet is known by its name in the directory.
    if (!directory.empty()) {
      const fs::path where(place.path);
      const std::string name = pathText(where.filename());
      if (where.parent_path().native() == directory && isDatabaseCopyName(name, kDatabaseFileName) &&
          !sameFileName(name, target.rules.mayBe)) {
        return refuse(target.path, "the copy of the settings database " + joinPath(workingDirectory_, name));
      }
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (samePlace(place, places[k])) return refuse(target.path, "also written as " + targets_[k]->path);
    }
  }
  for (auto& target : targets_) {
    std::error_code error;
    // A dangling symbolic link counts as there: writing would create the file it names.
    target->existed = fs::symlink_status(fileSystemPath(target->path), error).type() != fs::file_type::not_found;
    if (target->existed && !target->rules.replaceExisting) {
      existing += (existingCount++ == 0 ? "" : ", ") + target->path;
    }
  }
  if (existingCount > 0) {
    return Status::failure(existing + (existingCount == 1 ? " exists" : " exist") +
                           " already; use --force to replace " + (existingCount == 1 ? "it" : "them") + ".");
  }
  checked_ = true;
  return Status::success();
}

Status OutputSet::open() {
  if (!checked_) {
    if (Status checked = check(); !checked) return checked;
  }
  for (auto& target : targets_) {
    if (!target->rules.makeFolder) continue;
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
  if (!workingDirectory_.empty()) removeLeftoverTemporaryFilesIn(workingDirectory_);
  for (auto& target : targets_) {
    // The output may lie outside any working directory, where no lock of ours applies; the
    // temporary file of a writer still running elsewhere is kept by that writer's own lock.
    removeLeftoverTemporaryFiles(target->path);
    target->writer = std::make_unique<AtomicFileWriter>(target->path);
    if (target->rules.keepBackup) target->writer->keepBackup();
    if (Status opened = target->writer->open(); !opened) {
      abandon();
      return Status::failure(withFullStop(opened.message()));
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
  for (auto& target : targets_) {
    if (!target->writer) return failed(Status::failure("Can't write to " + target->path + ": the file is not open."));
    if (Status finished = target->writer->finish(); !finished) return failed(finished);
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
      for (std::size_t k = 0; k < i; ++k) targets_[k]->writer->syncPublished();
      return failed(Status::failure(message));
    }
  }
  // Only now, with every file in place, the new names are made durable, folder by folder.
  for (auto& target : targets_) target->writer->syncPublished();
  for (auto& target : targets_) {
    target->writer->dropOld();
    target->backup = target->writer->backupPath();
  }
  madeFolders_.clear();  // they hold the new files now
  return Status::success();
}

void OutputSet::abandon() {
  for (auto& target : targets_) target->writer.reset();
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
