#pragma once
// The replacement of one file: the steps every file of an OutputSet (output_set.h) goes
// through, and a writer of one file alone. A file is replaced only once its new contents are
// complete: the bytes go to a temporary file in the target's folder, which is flushed, synced
// and renamed over the target at the commit. Until then the old file stays as it was; a writer
// dropped without a commit removes its temporary file, so a failure never leaves a partial file
// behind.
//
// The target's folder is opened once (folder.h) and every check and write goes through that
// handle, so a folder or a name swapped for a link meanwhile never redirects a write. A target
// that is a symbolic link the user made keeps the link: the link is resolved once, and the
// file it names is replaced through its own folder's handle (a link that leads nowhere is
// replaced itself).
//
// The writer's files carry a mark no user file has (".<name>.tarvos-<digits>.tmp", ".old"),
// and a claim held while the writer lives (Folder::Claim), so that the leftovers of a killed
// writer are told from a living writer's files and from the user's (removeLeftoverTemporaryFiles).
// A set of any number of targets needs a handle per folder, not per file: it keeps at most one
// temporary file open at a time.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_sink.h"
#include "file.h"
#include "folder.h"
#include "status.h"

namespace tarvos {

// The folders one set (or one lone writer) writes in, each opened once and claimed once.
class WriteFolders {
public:
  struct Place {
    Folder* folder = nullptr;
    std::string name;
    Entry entry;  // what the name was when it was resolved
  };
  WriteFolders();
  ~WriteFolders();

  // The folder at path, opened once per set (by path, and by identity for two spellings).
  Folder* open(const std::string& path, std::error_code& error);
  // A folder opened by the caller (one it made), known from now on by path: open(path) gives it.
  Folder* adopt(const std::string& path, std::unique_ptr<Folder> folder);
  // Where target leads: its folder opened and the name there, the user's links followed once.
  std::optional<Place> resolve(const std::string& target, std::error_code& error);
  // The claim of folder, made at its first temporary file; gives the digits of its names.
  const std::string* claim(Folder& folder, std::error_code& error);
  // Removes (or puts back) what killed writers left in folder, once per set.
  void clean(Folder& folder);
  void syncAll() const;
  // Makes every file written in these folders durable, one call per folder (see
  // Folder::syncFileSystem); false, with errno set, when that fails.
  bool syncFileSystems() const;
  // Ends the claims, once every file of the set is in place or gone; keepFiles leaves the claim
  // files, when files of the set stay behind for the next writer's cleanup.
  void releaseClaims(bool keepFiles = false);

  // The folders by number, in the order they were opened: a set of many files keeps a number
  // per file, not a pointer and a name.
  std::size_t numberOf(const Folder& folder) const;
  Folder& folder(std::size_t number) const;

private:
  struct Opened;
  std::unordered_map<std::string, Opened*> byPath_;
  std::vector<std::unique_ptr<Opened>> folders_;
};

// What a writer knows of its target's files between the steps of a replacement, small enough
// for a set to keep one per target and no writer object: the temporary file's and the kept old
// file's names are made again from the target's name and the folder's claim digits.
struct ReplacementState {
  FileIdentity temporary;               // of the temporary file, while hasTemporary
  std::uint32_t backupNumber : 17 = 0;  // the backup name the old file is kept under (keepBackup)
  std::uint32_t hasTemporary : 1 = 0;   // the temporary file is there
  std::uint32_t keepBackup : 1 = 0;     // the replaced file stays, under a backup name
  std::uint32_t hasOld : 1 = 0;         // the replaced file is kept under its second name
  std::uint32_t oldIsLink : 1 = 0;      // that name is a hard link (else the file is renamed there)
  std::uint32_t replacedAFile : 1 = 0;  // the target had a file when keepOld() looked
  std::uint32_t published : 1 = 0;      // the new file is in place
  std::uint32_t backupKept : 1 = 0;     // after dropOld(): the backup stays
};

// The steps of replacing one file, on its folder, its name there and its state: a lone
// AtomicFileWriter runs them for its one target, an OutputSet for each of its targets in turn.
// target is the path as the caller gave it, for messages. create() makes the temporary file
// and reopen() opens it again, each handing it open for writing. finish() completes it (closed,
// and synced unless `sync` is false: a set then syncs its file systems at once). keepOld() keeps
// the file the target holds now under a second name of the writer's (a hard link, or on file
// systems without them the file itself renamed away at publish()). publish() renames the
// temporary file into place; restore() undoes it, putting the kept file back or removing a file
// that was not there before. dropOld() removes the kept file, or with keepBackup keeps it for
// good under the first free one of "<name>.bak", "<name>.1.bak", ...
class Replacement {
public:
  Replacement(WriteFolders& folders, Folder& folder, const std::string& name, const std::string& target,
              ReplacementState& state)
      : folders_(folders), folder_(folder), name_(name), target_(target), state_(state) {}

  Status create(FilePtr& file);
  Status reopen(FilePtr& file);
  Status finish(FilePtr& file, bool sync);
  Status keepOld();
  Status publish();
  Status restore();
  // False when a kept backup could not take its name (it stays under the writer's).
  bool dropOld();
  // Removes the temporary file and a second name of the old file not yet needed.
  void discard(FilePtr& file);
  // Where the replaced file is kept for good, once dropOld() kept it; empty when it did not.
  std::string backupPath() const;

private:
  std::string temporaryName() const;
  std::string oldName() const;

  WriteFolders& folders_;
  Folder& folder_;
  const std::string& name_;
  const std::string& target_;
  ReplacementState& state_;
};

class AtomicFileWriter : public ByteSink {
public:
  // Opens the target's folder itself, when open() is called.
  explicit AtomicFileWriter(std::string targetPath);
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. Fails with "Can't write to <target>: <reason>".
  Status open();
  bool write(const void* data, std::size_t size) override;
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  Status status() const override { return status_; }
  // Flushes, syncs and closes the temporary file and renames it over the target.
  Status commit();

  const std::string& targetPath() const { return target_; }

private:
  Replacement steps();

  std::string target_;  // as given, for messages
  WriteFolders folders_;
  std::optional<WriteFolders::Place> place_;
  ReplacementState state_;
  FilePtr file_;
  Status status_ = Status::success();
};

// Removes the files that writers left behind in the folder of the file targetPath names when
// their process was killed (those of a claim file no living writer holds): temporary files
// (".<name>.tarvos-<digits>.tmp") go; a kept old file (".old", ".bak") goes when its file is
// there, and is put back under its name when it is not; a kept backup (".bak") whose file was
// replaced takes its backup name. A backup name that is a second name of its own file (left by a
// kill in an earlier version) goes. A living writer's files and every other name stay, a file
// named like a writer's without the writer's claim file too. Gives how many it removed or put
// back.
std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath);
// The same for a folder.
std::size_t removeLeftoverTemporaryFilesIn(const std::string& directory);

}  // namespace tarvos
