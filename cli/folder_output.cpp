#include "folder_output.h"

#include "app/kept_files.h"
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
    for (std::size_t i = 0; i < files.size(); ++i) set.write(i, files[i].bytes);
    status = set.commit();
  }
  if (!status) return Status::failure(status.message() + " Nothing was written.");
  for (std::size_t i = 0; i < files.size(); ++i) {
    written.push_back({set.path(i), files[i].bytes.size(), set.replaced(i)});
  }
  return status;
}

}  // namespace tarvos::cli
