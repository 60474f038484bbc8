#pragma once
// The writer of one file of an OutputSet (output_set.h), which every command writes through.
// Replaces a file only once its new contents are complete: the bytes go to a temporary file in
// the target's folder, which is flushed, synced and renamed over the target by commit(). Until
// then the old file stays as it was; a writer dropped without commit() removes its temporary
// file, so a failure never leaves a partial file behind.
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
// At most one temporary file of a set is open at a time: a set of any number of targets needs
// a handle per folder, not per file.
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

class AtomicFileWriter;

// The folders one set (or one lone writer) writes in, each opened once and claimed once, and
// the one writer among them whose temporary file is open.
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
  // Ends the claims, once every file of the set is in place or gone.
  void releaseClaims();

  AtomicFileWriter* openWriter = nullptr;

private:
  struct Opened;
  std::unordered_map<std::string, Opened*> byPath_;
  std::vector<std::unique_ptr<Opened>> folders_;
};

class AtomicFileWriter : public ByteSink {
public:
  // A writer of its own, outside any set: opens the target's folder itself.
  explicit AtomicFileWriter(std::string targetPath);
  // A writer of a set, at the place the set resolved and checked.
  AtomicFileWriter(std::string targetPath, WriteFolders& folders, WriteFolders::Place place);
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

  // The steps of commit() for files that are replaced together (OutputSet). finish() completes
  // the temporary file, synced unless `sync` is false (the set then syncs its file systems at
  // once). keepOld() keeps the file the target holds now under a name of its own
  // (a hard link, or on file systems without them the file itself renamed away at publish()).
  // publish() renames the temporary file into place; restore() undoes it, putting the kept
  // file back or removing a file that was not there before. dropOld() removes the kept file.
  Status finish(bool sync = true);
  Status keepOld();
  Status publish();
  Status restore();
  void dropOld();
  // Makes the renames of publish() and restore() durable: the folder is synced.
  void syncPublished() const;
  // Closes the temporary file until the next write (a set keeps one open at a time).
  void suspend();

  // The replaced file is kept for good under the first free backup name beside it ("<name>.bak",
  // then "<name>.1.bak", "<name>.2.bak", ...), never over a file already there. Set before
  // keepOld(); after publish() and dropOld() backupPath() names the backup (empty when there
  // was no file to replace). A set that fails leaves no backup behind.
  void keepBackup() { backup_ = true; }
  const std::string& backupPath() const { return backupPath_; }

  const std::string& targetPath() const { return target_; }
  // The file that is replaced: the target with its symbolic links followed (known after open()).
  std::string destinationPath() const;

private:
  // "Can't write to <target>: <reason>." (Status::cannotWrite), unless a failure came first.
  void fail(const std::string& target, int error);
  void failWith(const std::string& target, const std::error_code& error);
  void discard();
  Folder& folder() { return *place_.folder; }

  std::string target_;  // as given, for messages
  std::unique_ptr<WriteFolders> own_;
  WriteFolders* folders_ = nullptr;
  WriteFolders::Place place_;
  std::string temporary_;  // names in the folder
  FileIdentity temporaryIdentity_;
  std::string old_;         // where the replaced file is kept until the set is in place
  bool oldIsLink_ = false;  // old_ is a second name of the file (else it is renamed there)
  bool backup_ = false;     // old_ is a backup name that stays
  std::string backupPath_;
  bool published_ = false;
  bool replacedAFile_ = false;
  FilePtr file_;
  Status status_ = Status::success();
};

// Removes the files that writers left behind in the folder of the file targetPath names when
// their process was killed: temporary files (".<name>.tarvos-<digits>.tmp") go; a kept old file
// (".old") goes when its file is there, and is put back under its name when it is not. A living
// writer's files and every other name stay. Gives how many it removed or put back.
std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath);
// The same for a folder.
std::size_t removeLeftoverTemporaryFilesIn(const std::string& directory);

}  // namespace tarvos
