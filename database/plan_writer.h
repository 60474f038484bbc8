#pragma once
// Writing a merge's new text over tarvos.dat through one output set, shared by the save of a
// store and the import's streamed merge. Internal to the database library.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_file.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos::database_lines {

// The database file and its copies, for a save told of no other kept files.
ProtectedFiles ownFiles(const std::string& path);

// Saves records (held in memory, any order, each crc once) into the file, merged with its lines
// as mergeIntoDatabaseFile merges an image's records, the file read as a stream.
Status saveRecordsStreamed(const std::vector<const GameSettings*>& records, const std::string& path,
                           const DatabaseRecordChoice& take, const ProtectedFiles* kept,
                           const InputFiles& inputs);

// Writes the plan's text over the file. exists: whether there was a file when the plan was
// made; copyOriginal(put) gives put its text as it was then, in pieces.
template <typename Plan, typename CopyOriginal>
Status writePlan(Plan& plan, bool exists, CopyOriginal copyOriginal, const std::string& path,
                 const ProtectedFiles* kept, const InputFiles& inputs) {
  const auto nameOf = [](const std::string& file) {
    const auto parts = splitAtLastSeparator(file);
    return parts ? parts->second : file;
  };
  OutputSet set(kept ? *kept : ownFiles(path));
  for (const auto& [input, what] : inputs) set.addInput(input, what);
  // What cannot be read as a record is kept whole, under a name of its own, in the same step
  // as the file loses it.
  std::optional<std::size_t> copy;
  if (plan.unreadLines() > 0) {
    const std::string copyPath = databaseBackupPath(path);
    copy = set.addTarget(copyPath, OutputSet::Rules{}.replacing(false).keptFile(nameOf(copyPath)));
  }
  // A file that would stay byte for byte as it is is not written again (a rebuild of known
  // games changes nothing in it).
  if (!copy && exists && plan.leavesUnchanged()) return Status::success();
  const std::size_t file = set.addTarget(path, OutputSet::Rules{}.keptFile(nameOf(path)));
  Status written = set.open();
  if (written) {
    if (copy) copyOriginal([&](std::string_view piece) { return set.write(*copy, piece); });
    // The new text goes to the temporary file as it is merged; a write that fails stops it,
    // and the commit reports the failure with nothing put in place.
    plan.emit([&](std::string_view piece) { return set.write(file, piece); });
    // Records that could not be read back leave the file as it is.
    written = plan.recordsStatus();
    // The file read is let go before it is replaced: Windows cannot replace a file still open.
    plan.doneReading();
    if (written) written = set.commit();
  }
  if (!written && copy) {
    return Status::failure(written.message() + " " + path +
                           " holds lines that cannot be read and was left as it is.");
  }
  return written;
}

}  // namespace tarvos::database_lines
