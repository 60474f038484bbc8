#pragma once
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

  const std::string& targetPath() const { return target_; }

private:
  void fail(const std::string& what, int error);
  void discard();

  std::string target_;       // as given, for messages
  std::string destination_;  // the file that is replaced: target_ with its links followed
  std::string temporary_;
  struct Claim;
  std::unique_ptr<Claim> claim_;  // marks temporary_ as this living writer's
  FilePtr file_;
  Status status_ = Status::success();
};

// Writes a whole file at once through an AtomicFileWriter.
Status writeFileAtomically(const std::string& path, std::string_view contents);

// Removes the temporary files that writers of targetPath left behind when their process was
// killed: files named "<target's name>.<16 hexadecimal digits>.tmp" beside the file the target
// names, which no living writer holds open. Nothing else is touched. Gives how many it removed.
std::size_t removeLeftoverTemporaryFiles(const std::string& targetPath);

}  // namespace tarvos
