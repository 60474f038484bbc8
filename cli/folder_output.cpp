#include "folder_output.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/kept_files.h"
#include "files/atomic_file.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos::cli {
namespace {

// Whether the file at path holds exactly bytes (a replacement that changes nothing needs no
// backup).
bool holdsBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(fileSystemPath(path), error);
  if (error || size != bytes.size()) return false;
  const FileText current = readFileIfPresent(path);
  return current.status && current.text &&
         std::equal(current.text->begin(), current.text->end(), bytes.begin(), bytes.end(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written, const UnderLock& underLock) {
  // Checked first, so that a refused command leaves even the lock file out of the folder.
  {
    OutputSet checks(workingFolderFiles(workingDirectory));
    checks.adviseOnExisting("use --force to replace it", "use --force to replace them");
    if (!input.path.empty()) checks.addInput(input.path, input.description);
    for (const FolderFile& file : files) {
      checks.addTarget(joinPath(folder, file.name),
                       OutputSet::Rules{}.replacing(force).keptFile(
                           isKeptFileName(file.name) ? file.name : std::string()));
    }
    if (Status checked = checks.check(); !checked) return checked;
  }
  std::optional<DirectoryLock> lock;
  std::error_code error;
  if (std::filesystem::is_directory(fileSystemPath(folder), error)) {
    lock.emplace(folder);
    if (Status locked = lock->acquireFor(folder); !locked) return locked;
  }
  if (underLock) {
    if (Status prepared = underLock(files); !prepared) return prepared;
  }

  OutputSet set(workingFolderFiles(workingDirectory));
  set.adviseOnExisting("use --force to replace it", "use --force to replace them");
  if (!input.path.empty()) set.addInput(input.path, input.description);
  for (const FolderFile& file : files) {
    const std::string path = joinPath(folder, file.name);
    const bool kept = isKeptFileName(file.name);
    OutputSet::Rules rules =
        OutputSet::Rules{}.replacing(force).keptFile(kept ? file.name : std::string()).makingFolders();
    if (kept && force && !holdsBytes(path, file.bytes)) rules = rules.keepingBackup();
    set.addTarget(path, rules);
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
