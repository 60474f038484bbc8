#include "folder_output.h"

#include "app/kept_files.h"
#include "files/atomic_file.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos::cli {

Status writeFolderFiles(const std::string& workingDirectory, const std::string& folder,
                        const std::vector<FolderFile>& files, bool force, const ReadInput& input,
                        std::vector<WrittenFile>& written) {
  OutputSet set(workingFolderFiles(workingDirectory));
  set.adviseOnExisting("use --force to replace it", "use --force to replace them");
  if (!input.path.empty()) set.addInput(input.path, input.description);
  for (const FolderFile& file : files) {
    set.addTarget(joinPath(folder, file.name), OutputSet::Rules{}
                                                   .replacing(force)
                                                   .keptFile(isKeptFileName(file.name) ? file.name : std::string())
                                                   .makingFolders());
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
  if (!status) return Status::failure(status.message() + " Nothing was written.");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint64_t size = files[i].fill ? files[i].size : files[i].bytes.size();
    written.push_back({set.path(i), static_cast<std::size_t>(size), set.replaced(i)});
  }
  return status;
}

}  // namespace tarvos::cli
