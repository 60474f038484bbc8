#pragma once
// The files one command writes, written all or none, and never over a file the command reads
// or the working directory keeps.
//
// A command names every target (and every file it reads) first. check() refuses, before
// anything is written, a target that is a directory, a file the command reads, a kept file of
// the working directory (tarvos.dat and its copies, tarvos.ini, tarvos.lock, the asset files;
// see kept_files.h) other than the one the target exists to write, or another target of the
// set; links are followed, and files are compared by identity when they exist and by their
// normalised full path when they do not (letter case ignored on Windows). A target that exists
// is refused unless its rules allow replacing it (--force).
//
// open() removes what killed writers of each target left behind and makes every temporary
// file; commit() completes them all (flushed and synced), keeps each replaced file under a
// second name, renames all into place back to back, and only then drops the kept files. A
// rename that fails puts back the files already renamed. So any failure the program sees
// leaves every target as it was; only a kill between two renames leaves some targets new and
// the others old, and the next writer of those targets removes the kept files and temporary
// files the kill left.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "directory_lock.h"
#include "file.h"
#include "protected_files.h"
#include "status.h"

namespace tarvos {

class OutputSet {
public:
  struct Rules {
    // A file there already may be replaced; without it, check() refuses, naming every such
    // target ("<a>, <b> exist already; <advice>.", see adviseOnExisting).
    bool replaceExisting = true;
    // The protected file this target exists to write ("tarvos.dat"); it is no refusal when the
    // target is that file. Empty: none.
    std::string mayBe;
    // A missing folder of the target is made by open(), and removed again when the set fails.
    bool makeFolder = false;
    // A file there is not dropped when it is replaced but kept under the first free backup
    // name beside it ("tarvos.bin.bak", then "tarvos.bin.1.bak", ...), never over another
    // backup (backupPath()). A set that fails leaves no backup and the old file in place.
    bool keepBackup = false;

    Rules replacing(bool allowed) const {
      Rules rules = *this;
      rules.replaceExisting = allowed;
      return rules;
    }
    Rules keptFile(std::string name) const {
      Rules rules = *this;
      rules.mayBe = std::move(name);
      return rules;
    }
    Rules makingFolders() const {
      Rules rules = *this;
      rules.makeFolder = true;
      return rules;
    }
    Rules keepingBackup() const {
      Rules rules = *this;
      rules.keepBackup = true;
      return rules;
    }
  };

  // The files no target may be; none by default (a file written outside any working folder,
  // such as a tool's own output).
  explicit OutputSet(ProtectedFiles protectedFiles = {});
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // A file the command reads; no target may be it. what says which it is in a refusal, as in
  // "the ROM file /r/a.smc of the list" or "the image being drawn".
  void addInput(std::string path, std::string what);
  // A file the command writes; gives its index for writer() and replaced().
  std::size_t addTarget(std::string path, Rules rules);
  std::size_t addTarget(std::string path) { return addTarget(std::move(path), Rules{}); }

  // What a refusal of existing targets advises after the names, for one and for several
  // ("use --force to replace it"); none by default.
  void adviseOnExisting(std::string forOne, std::string forMany);

  // Refuses as described above; the message names the target and the file it would have hit:
  // "Can't write to <target>: it is <which file>." Nothing is written.
  Status check();
  // check(), then the leftover cleanup, the folders and one temporary file per target.
  Status open();
  // The temporary file of target i, after a successful open().
  AtomicFileWriter& writer(std::size_t index);
  bool write(std::size_t index, std::span<const std::uint8_t> bytes);
  bool write(std::size_t index, std::string_view text);
  // Puts every target in place, or none. Messages end with a full stop.
  Status commit();

  // After check(): the lock of the folder target i's path names (not one its link leads to), its
  // lock file opened through the handle this set checks and writes through, so that a folder
  // swapped meanwhile cannot split the two. Null when the folder is not there (open() makes
  // it; there is nothing to lock yet).
  std::unique_ptr<DirectoryLock> folderLock(std::size_t index);
  // After check(): the file target i names now, read whole through the folder check() opened
  // (a link the user made followed as check() followed it). No text when there is none. At most
  // most + 1 bytes are read: enough to tell that a file is longer than a given text.
  FileText currentContents(std::size_t index, std::size_t most = SIZE_MAX) const;
  // Keeps the file target i replaces under a backup name (Rules::keepBackup), decided after check().
  void keepBackup(std::size_t index);

  std::size_t size() const { return targets_.size(); }
  const std::string& path(std::size_t index) const;
  // Whether target i had a file (or a link) there before the set was written.
  bool replaced(std::size_t index) const;
  // After commit(): where the file target i replaced is kept (Rules::keepBackup); empty when
  // nothing was replaced or the target keeps no backup.
  const std::string& backupPath(std::size_t index) const;

  // Runs before the rename of each target, for tests that make a rename fail.
  void setBeforeRename(std::function<void(std::size_t index)> hook) { beforeRename_ = std::move(hook); }

private:
  struct Target;
  void abandon();

  ProtectedFiles protected_;
  std::string adviceForOne_;
  std::string adviceForMany_;
  std::vector<std::pair<std::string, std::string>> inputs_;
  std::unique_ptr<WriteFolders> folders_;  // before the targets: their writers use it
  std::vector<std::unique_ptr<Target>> targets_;
  std::vector<std::string> madeFolders_;  // deepest last
  std::function<void(std::size_t)> beforeRename_;
  bool checked_ = false;
};

// Writes one file through an OutputSet of its own, with no working directory's files guarded.
Status writeFileAtomically(const std::string& path, std::string_view contents);

}  // namespace tarvos
