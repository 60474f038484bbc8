#pragma once
// The files one command writes, written all or none, and never over a file the command reads
// or the working directory keeps.
//
// A command names every target (and every file it reads) first. check() refuses, before
// anything is written, a target that is a directory (or a named pipe, a socket or a device), a file the
// command reads, a kept file of the working directory (tarvos.dat and its copies, tarvos.ini, tarvos.lock,
// the asset files; see kept_files.h) other than the one the target exists to write, or another target of the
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
//
// A set of any size: it keeps a record of under 50 bytes per target, no writer object, and one
// temporary file open at a time; the names of targets added by addTargets are asked of the
// caller whenever they are needed, and targets written twice are found on sorted arrays of
// their identities and of hashes of their places.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "atomic_file.h"
#include "byte_sink.h"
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
    // A missing folder of the target is made (makeFolders()), and removed again when the set
    // fails, unless another program made it or put something in it.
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
  // A file the command writes; gives its index for write() and replaced().
  std::size_t addTarget(std::string path, Rules rules);
  std::size_t addTarget(std::string path) { return addTarget(std::move(path), Rules{}); }
  // count files the command writes in folder, under one set of rules, named name(0) to
  // name(count - 1); gives the index of the first, the others following it. The names are asked
  // for again whenever the set needs one (and must come out the same), never held: a set of
  // many files keeps a few dozen bytes per file.
  using Names = std::function<std::string(std::size_t number)>;
  std::size_t addTargets(std::string folder, std::size_t count, Rules rules, Names name);
  // Room for this many targets in all, for a caller that knows: targets added one by one then
  // never move the records of those already added.
  void reserve(std::size_t targets);

  // What a refusal of existing targets advises after the names, for one and for several
  // ("use --force to replace it"); none by default.
  void adviseOnExisting(std::string forOne, std::string forMany);

  // Refuses as described above; the message names the target and the file it would have hit:
  // "Can't write to <target>: it is <which file>." Nothing is written.
  Status check();
  // After check(): makes the missing folders of the targets that make theirs (Rules::makeFolder),
  // each through the handle of the folder above it, and opens each without following a link
  // (a link put there meanwhile is refused): the folder made is the one locked, checked and
  // written in, whatever its path names later. A folder another program made meanwhile is
  // taken as one that was there, to be checked again (open() checks again; a caller that locks
  // first checks under its lock). Only a folder this set made is ever removed again.
  Status makeFolders();
  // check(), makeFolders() (then check() again), the leftover cleanup and one temporary file per
  // target.
  Status open();
  // Appends to the temporary file of target i, after a successful open(). The set keeps one
  // temporary file open at a time; once a write fails, every later one does, and commit()
  // reports the first failure.
  bool write(std::size_t index, const void* data, std::size_t size);
  bool write(std::size_t index, std::span<const std::uint8_t> bytes) {
    return write(index, bytes.data(), bytes.size());
  }
  bool write(std::size_t index, std::string_view text) { return write(index, text.data(), text.size()); }
  // The writes to target i as a sink (a view of the set: it lives no longer than the set).
  class Writer : public ByteSink {
  public:
    Writer(OutputSet& set, std::size_t index) : set_(set), index_(index) {}
    bool write(const void* data, std::size_t size) override { return set_.write(index_, data, size); }
    Status status() const override { return set_.status_; }

  private:
    OutputSet& set_;
    std::size_t index_;
  };
  Writer writer(std::size_t index) { return Writer(*this, index); }
  // Puts every target in place, or none. Messages end with a full stop.
  Status commit();

  // After check(): the lock of the folder target i's path names (not one its link leads to), its
  // lock file opened through the handle this set checks and writes through, so that a folder
  // swapped meanwhile cannot split the two. Null when the folder is not there (makeFolders()
  // makes it; there is nothing to lock yet).
  std::unique_ptr<DirectoryLock> folderLock(std::size_t index);
  // After check(): whether lock is held and is the lock of that folder, so that a lock taken by
  // path earlier is known to be the one of the folder written in.
  bool lockedBy(std::size_t index, const DirectoryLock& lock);
  // Target i is renamed into place after every other (a file whose copy must be in place
  // before it changes).
  void publishLast(std::size_t index) { publishedLast_ = index; }
  // After check(): the file target i names now, opened for reading through the folder check()
  // opened (a link the user made followed as check() followed it), when it is still the file
  // check() saw. No file when there is none.
  struct CurrentFile {
    Status status = Status::success();
    FilePtr file;
  };
  CurrentFile currentFile(std::size_t index) const;
  // The same file read whole. No text when there is none. At most most + 1 bytes are read:
  // enough to tell that a file is longer than a given text.
  FileText currentContents(std::size_t index, std::size_t most = SIZE_MAX) const;
  // Keeps the file target i replaces under a backup name (Rules::keepBackup), decided after
  // check() and before commit().
  void keepBackup(std::size_t index);

  std::size_t size() const;
  // Target i's path as the caller gave it (a folder and a name joined, for those of addTargets).
  std::string path(std::size_t index) const;
  // Whether target i had a file (or a link) there before the set was written.
  bool replaced(std::size_t index) const;
  // What check() found at target i's place (a link the user made followed).
  EntryType existingType(std::size_t index) const;
  // After commit(): where the file target i replaced is kept (Rules::keepBackup); empty when
  // nothing was replaced or the target keeps no backup.
  std::string backupPath(std::size_t index) const;

  // Runs before the rename of each target, for tests that make a rename fail.
  void setBeforeRename(std::function<void(std::size_t index)> hook) { beforeRename_ = std::move(hook); }

private:
  struct Group;
  struct Target;
  struct Named;
  Named named(std::size_t index) const;
  const Group& groupOf(std::size_t index) const;
  Replacement steps(std::size_t index, const Named& named);
  Status duplicates(std::size_t checked, std::size_t& first) const;
  void closeCurrent();
  void abandon();

  ProtectedFiles protected_;
  std::string adviceForOne_;
  std::string adviceForMany_;
  std::vector<std::pair<std::string, std::string>> inputs_;
  std::unique_ptr<WriteFolders> folders_;
  std::vector<Group> groups_;  // in the order of their first targets
  std::vector<Target> targets_;
  // The names of the few targets whose file lies elsewhere than their name says (a link
  // followed): every other target's place is its own name.
  std::unordered_map<std::size_t, std::string> linkedNames_;
  struct MadeFolder {
    std::size_t parent = 0;  // of folders_, where it was made
    std::size_t folder = 0;  // of folders_, the folder made
    std::string name;
    FileIdentity identity;
  };
  std::vector<MadeFolder> madeFolders_;  // deepest last
  std::function<void(std::size_t)> beforeRename_;
  std::optional<std::size_t> publishedLast_;
  FilePtr current_;  // the temporary file open, of target currentIndex_
  std::size_t currentIndex_ = 0;
  Status status_ = Status::success();
  bool checked_ = false;
};

// Writes one file through an OutputSet of its own, with no working directory's files guarded.
Status writeFileAtomically(const std::string& path, std::string_view contents);

}  // namespace tarvos
