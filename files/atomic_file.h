#pragma once
// The writer of one file of an OutputSet (output_set.h), which every command writes through.
// Replaces a file only once its new contents are complete: the bytes go to a temporary file in
// the target's directory, which is flushed, synced and renamed over the target by commit().
// Until then the old file stays as it was; a writer dropped without commit() removes its
// temporary file, so a failure never leaves a partial file behind. A writer keeps its temporary
// file marked as its own until the file is renamed or removed, so a killed writer's file can be
// told from one being written (removeLeftoverTemporaryFiles). After the rename the directory is
// synced too, so the new name survives a power cut. A target that is a symbolic link keeps the
// link: the file it names is replaced.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "file.h"
#include "status.h"

namespace tarvos {

class AtomicFileWriter : public ByteSink {
public:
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

  // The steps of commit() for files that are replaced together (OutputSet). finish() completes
  // the temporary file. keepOld() keeps the file the target holds now under a name of its own
  // (a hard link, or on file systems without them the file itself renamed away at publish()).
  // publish() renames the temporary file into place; restore() undoes it, putting the kept
  // file back or removing a file that was not there before. dropOld() removes the kept file.
  Status finish();
  Status keepOld();
  Status publish();
  Status restore();
  void dropOld();
  // Makes the renames of publish() and restore() durable: the directory is synced.
  void syncPublished() const;

  // The replaced file is kept for good under the first free backup name beside it ("<name>.bak",
  // then "<name>.1.bak", "<name>.2.bak", ...), never over a file already there. Set before
  // keepOld(); after publish() and dropOld() backupPath() names the backup (empty when there
  // was no file to replace). A set that fails leaves no backup behind.
  void keepBackup() { backup_ = true; }
  const std::string& backupPath() const { return backupPath_; }

  const std::string& targetPath() const { return target_; }
  // The file that is replaced: the target with its symbolic links followed (known after open()).
  const std::string& destinationPath() const { return destination_; }

private:
  void fail(const std::string& what, int error);
  void discard();

  std::string target_;       // as given, for messages
  std::string destination_;  // the file that is replaced: target_ with its links followed
  std::string digits_;       // of the temporary file's name, shared by the kept old file's
  std::string temporary_;
  std::string old_;          // where the replaced file is kept until the set is in place
  bool oldIsLink_ = false;   // old_ is a second name of the file (else it is renamed there)
  bool backup_ = false;      // old_ is a backup name that stays
  std::string backupPath_;
  bool published_ = false;
  bool replacedAFile_ = false;
  struct Claim;
  std::unique_ptr<Claim> claim_;  // marks temporary_ (and old_) as this living writer's
  FilePtr file_;
  Status status_ = Status::success();
};

// Removes the temporary files that writers of targetPath left behind when their process was
// killed: files named "<target's name>.<16 hexadecimal digits>.tmp" (new contents) or ".old"
// (a replaced file kept until the whole set was in place) beside the file the target names,
// which no living writer holds. Nothing else is touched. Gives how many it removed.
std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath);
// The same for the writers of any file of the directory: files named "<name>.<16 hexadecimal
// digits>.tmp" or ".old" there. A command clears its working directory so, whichever command
// was killed there before.
std::size_t removeLeftoverTemporaryFilesIn(const std::string& directory);

}  // namespace tarvos
