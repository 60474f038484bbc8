#pragma once
// Writing a merge's new text over tarvos.dat through one output set, shared by the save of a
// store and the import's streamed merge. Internal to the database library.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_file.h"
#include "files/directory_lock.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos::database_lines {

// The database file and its copies, for a save told of no other kept files.
ProtectedFiles ownFiles(const std::string& path);

// The save of the database file through one handle of its folder: the folder checked is the
// one locked, the file read is that folder's, and the new file goes there, whatever the
// folder's path names meanwhile (two working folders swapped by name while a build runs).
class DatabaseSave {
public:
  DatabaseSave(const std::string& path, const ProtectedFiles* kept, const InputFiles& inputs)
      : path_(path), set_(kept ? *kept : ownFiles(path)) {
    for (const auto& [input, what] : inputs) set_.addInput(input, what);
    file_ = set_.addTarget(path, OutputSet::Rules{}.keptFile(nameOf(path)));
  }

  // Checks the file's place and takes its folder's lock through the handle checked, unless held
  // is that folder's lock already; a lock held of another folder (the path now names another)
  // refuses the save.
  Status begin(const DirectoryLock* held) {
    if (Status checked = set_.check(); !checked) return checked;
    if (held && held->held()) {
      if (set_.lockedBy(file_, *held)) return Status::success();
      return Status::failure("Can't write to " + path_ +
                             ": its folder was moved or replaced while the command ran; nothing was saved.");
    }
    lock_ = set_.folderLock(file_);
    if (!lock_) return Status::cannotWrite(path_, "its folder is not there");
    if (Status locked = lock_->acquireFor(path_); !locked) return locked;
    // Checked again under the lock: another program may have written there meanwhile.
    return set_.check();
  }

  const std::string& path() const { return path_; }
  // The file as it is now, opened through the folder's handle; no file when there is none.
  OutputSet::CurrentFile current() const { return set_.currentFile(file_); }
  FileText currentText() const { return set_.currentContents(file_); }

  // Writes the plan's text over the file. exists: whether there was a file when the plan was
  // made; copyOriginal(put) gives put the file's text as it was then, in pieces, and says
  // whether it could (a failure of put is the set's, reported by the set).
  template <typename Plan, typename CopyOriginal>
  Status write(Plan& plan, bool exists, CopyOriginal copyOriginal) {
    // What cannot be read as a record is kept whole, under a name of its own, in the same step
    // as the file loses it: the copy is in place before the file changes.
    std::optional<std::size_t> copy;
    if (plan.unreadLines() > 0) {
      const std::string copyPath = databaseBackupPath(path_);
      copy = set_.addTarget(copyPath, OutputSet::Rules{}.replacing(false).keptFile(nameOf(copyPath)));
      set_.publishLast(file_);
    }
    // A file that would stay byte for byte as it is is not written again (a rebuild of known
    // games changes nothing in it).
    if (!copy && exists && plan.leavesUnchanged()) return Status::success();
    Status written = set_.open();
    if (written && copy) {
      // A copy that is not whole fails the save: the lines it keeps would be lost.
      written = copyOriginal([&](std::string_view piece) { return set_.write(*copy, piece); });
      if (const Status writes = set_.writer(*copy).status(); !writes) written = writes;
    }
    if (written) {
      // The new text goes to the temporary file as it is merged; a write that fails stops it,
      // and the commit reports the failure with nothing put in place.
      plan.emit([&](std::string_view piece) { return set_.write(file_, piece); });
      // Records that could not be read back leave the file as it is.
      written = plan.recordsStatus();
      // The file read is let go before it is replaced: Windows cannot replace a file still open.
      plan.doneReading();
      if (written) written = set_.commit();
    }
    if (!written && copy) {
      return Status::failure(written.message() + " " + path_ +
                             " holds lines that cannot be read and was left as it is.");
    }
    return written;
  }

private:
  static std::string nameOf(const std::string& file) {
    const auto parts = splitAtLastSeparator(file);
    return parts ? parts->second : file;
  }

  std::string path_;
  OutputSet set_;
  std::size_t file_ = 0;
  std::unique_ptr<DirectoryLock> lock_;
};

// Saves records (held in memory, any order, each crc once) through the begun save, merged with
// the file's lines as mergeIntoDatabaseFile merges an image's records, the file read as a stream.
Status saveRecordsStreamed(const std::vector<const GameSettings*>& records, DatabaseSave& save,
                           const DatabaseRecordChoice& take);

}  // namespace tarvos::database_lines
