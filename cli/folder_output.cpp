#include "folder_output.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/kept_files.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/path.h"

namespace tarvos::cli {

Status FolderFileList::fill(std::size_t index, const FileWrite& write, const ReplacedFile&) {
  const FolderFile& file = files_[index];
  if (file.fill) return file.fill(write);
  return file.bytes.empty() || write(file.bytes.data(), file.bytes.size()) ? Status::success()
                                                                           : Status::sinkFailed();
}

std::uint64_t FolderFileList::size(std::size_t index) {
  const FolderFile& file = files_[index];
  return file.fill ? file.size : file.bytes.size();
}

namespace {

// Reads a file alongside the bytes written in its place, to tell whether they are its bytes.
class SameBytes {
public:
  explicit SameBytes(FilePtr file) : file_(std::move(file)), same_(file_ != nullptr) {}
  void compare(const std::uint8_t* bytes, std::size_t size) {
    while (same_ && size > 0) {
      const std::size_t step = std::min(size, sizeof block_);
      same_ = std::fread(block_, 1, step, file_.get()) == step && std::memcmp(block_, bytes, step) == 0;
      bytes += step;
      size -= step;
    }
  }
  // Once every byte was given: the file ends there too.
  bool same() { return same_ && std::fgetc(file_.get()) == EOF && !std::ferror(file_.get()); }

private:
  FilePtr file_;
  bool same_;
  std::uint8_t block_[1 << 14];
};

}  // namespace

Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder, FolderFiles& files,
                        bool force, const ReadInput& input, std::vector<WrittenFile>& written,
                        Listed listed) {
  if (Status named = checkNewFolder(workingDirectory, folder); !named) return named;
  // One set from the checks to the commit: the folder it opens first is the one it locks, reads
  // and writes, even if the path is swapped for another folder meanwhile.
  OutputSet set(workingFolderFiles(workingDirectory));
  set.adviseOnExisting("use --force to replace it", "use --force to replace them");
  if (!input.path.empty()) set.addInput(input.path, input.description);
  const OutputSet::Rules rules = OutputSet::Rules{}.replacing(force).makingFolders();
  // A kept file is a target of its own, allowed to be that file; the files between kept ones
  // go in together, named by the files when the set asks.
  const std::size_t count = files.count();
  set.reserve(count);
  std::vector<bool> kept(count);
  for (std::size_t i = 0, run = 0; i <= count; ++i) {
    std::string name;
    if (i < count) {
      name = files.name(i);
      kept[i] = isKeptFileName(name);
    }
    if (i < count && !kept[i]) continue;
    if (i > run) {
      set.addTargets(folder, i - run, rules,
                     [&files, run](std::size_t number) { return files.name(run + number); });
    }
    if (i < count) set.addTarget(joinPath(folder, name), rules.keptFile(name));
    run = i + 1;
  }
  // Checked first, so that a refused command leaves even the lock file out of the folder.
  if (Status checked = set.check(); !checked) return checked;
  // A new folder is made here and opened as it was made, then locked like any other: a second
  // command that finds it made waits for the lock and is refused as if it had been there.
  if (Status made = set.makeFolders(); !made) return made;
  const std::unique_ptr<DirectoryLock> lock = count == 0 ? nullptr : set.folderLock(0);
  if (lock) {
    if (Status locked = lock->acquireFor(folder); !locked) return locked;
    // Checked again under the lock: another program may have written there while this one waited.
    if (Status checked = set.check(); !checked) return checked;
  }

  Status status = set.open();
  for (std::size_t i = 0; i < count && status; ++i) {
    // A kept file replaced by one of other bytes is kept under a backup name; the same bytes
    // need none. The bytes are compared as they are written.
    std::optional<SameBytes> same;
    if (force && kept[i] && set.replaced(i)) same.emplace(set.currentFile(i).file);
    const auto write = [&](const std::uint8_t* bytes, std::size_t size) {
      if (same) same->compare(bytes, size);
      return size == 0 || set.write(i, bytes, size);
    };
    const auto replaced = [&set, i] { return set.currentFile(i); };
    const Status filled = files.fill(i, write, replaced);
    // A failed write of the set's own is reported as the set words it: the file and the reason.
    if (!filled) status = filled.orSink(set.writer(i).status());
    if (same && !same->same()) set.keepBackup(i);
  }
  if (status) status = set.commit();
  if (!status) return status;
  for (std::size_t i = 0; i < count; ++i) {
    std::string backup = set.backupPath(i);
    if (listed == Listed::KeptOnly && backup.empty()) continue;
    written.push_back(
        {set.path(i), static_cast<std::size_t>(files.size(i)), set.replaced(i), std::move(backup)});
  }
  return status;
}

Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        const std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written) {
  FolderFileList list(files);
  return writeFolderFiles(workingDirectory, folder, list, force, input, written, Listed::EveryFile);
}

std::string keptFilesText(const std::vector<WrittenFile>& written) {
  std::string text;
  for (const WrittenFile& file : written) {
    if (!file.backup.empty()) text += "The old " + file.path + " was kept as " + file.backup + ".\n";
  }
  return text;
}

}  // namespace tarvos::cli
