#include "folder_output.h"

#include <algorithm>
#include <memory>

#include "app/kept_files.h"
#include "files/atomic_file.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos::cli {
Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written, const UnderLock& underLock) {
  // One set from the checks to the commit: the folder it opens first is the one it locks, reads
  // and writes, even if the path is swapped for another folder meanwhile.
  OutputSet set(workingFolderFiles(workingDirectory));
  set.adviseOnExisting("use --force to replace it", "use --force to replace them");
  if (!input.path.empty()) set.addInput(input.path, input.description);
  for (const FolderFile& file : files) {
    const bool kept = isKeptFileName(file.name);
    set.addTarget(
        joinPath(folder, file.name),
        OutputSet::Rules{}.replacing(force).keptFile(kept ? file.name : std::string()).makingFolders());
  }
  // Checked first, so that a refused command leaves even the lock file out of the folder.
  if (Status checked = set.check(); !checked) return checked;
  const std::unique_ptr<DirectoryLock> lock = files.empty() ? nullptr : set.folderLock(0);
  if (lock) {
    if (Status locked = lock->acquireFor(folder); !locked) return locked;
    // Checked again under the lock: another program may have written there while this one waited.
    if (Status checked = set.check(); !checked) return checked;
  }
  if (underLock) {
    const auto current = [&](std::size_t index) { return set.currentContents(index); };
    if (Status prepared = underLock(files, current); !prepared) return prepared;
  }
  // A kept file replaced by one of other bytes is kept under a backup name; the same bytes need none.
  for (std::size_t i = 0; force && i < files.size(); ++i) {
    if (!isKeptFileName(files[i].name) || !set.replaced(i)) continue;
    const FileText current = set.currentContents(i, files[i].bytes.size());
    const bool same =
        current.status && current.text && !files[i].fill &&
        std::equal(current.text->begin(), current.text->end(), files[i].bytes.begin(), files[i].bytes.end(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    if (!same) set.keepBackup(i);
  }

  Status status = set.open();
  if (status) {
    for (std::size_t i = 0; i < files.size() && status; ++i) {
      if (!files[i].fill) {
        set.write(i, files[i].bytes);
        continue;
      }
      AtomicFileWriter& writer = set.writer(i);
      const Status filled = files[i].fill([&](const std::uint8_t* bytes, std::size_t size) {
        return size == 0 || writer.write(bytes, size);
      });
      if (!filled && !filled.message().empty()) status = filled;
    }
    if (status) status = set.commit();
  }
  if (!status) return status;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint64_t size = files[i].fill ? files[i].size : files[i].bytes.size();
    written.push_back({set.path(i), static_cast<std::size_t>(size), set.replaced(i), set.backupPath(i)});
  }
  return status;
}

std::string keptFilesText(const std::vector<WrittenFile>& written) {
  std::string text;
  for (const WrittenFile& file : written) {
    if (!file.backup.empty()) text += "The old " + file.path + " was kept as " + file.backup + ".\n";
  }
  return text;
}

}  // namespace tarvos::cli
