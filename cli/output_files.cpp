/*
 * Works in passes so that refusals come before changes: it plans each target path and looks for
 * files already there, then makes the folder, fills one temporary file per output and finally
 * commits them in order. The input, the plan and the writers share one index. A commit that fails
 * part way does not undo the earlier ones; written and the message then tell what is in place.
 */
#include "output_files.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file.h"
#include "core/native_path.h"
#include "core/path.h"

namespace tarvos::cli {

Status writeOutputFiles(const std::string& directory, const std::vector<OutputFile>& files,
                        bool force, std::vector<WrittenFile>& written) {
  written.clear();
  std::vector<WrittenFile> plan;
  std::string existing;
  std::size_t existingCount = 0;
  for (const OutputFile& file : files) {
    WrittenFile entry{joinPath(directory, file.name), file.bytes.size(), false};
    // The error is not looked at: a lookup that fails for another reason than a missing file gives
    // a type other than not_found, so the path counts as there and stops a run without force.
    std::error_code error;
    // A dangling symbolic link counts as there: writing would create the file it names.
    entry.replaced = std::filesystem::symlink_status(fileSystemPath(entry.path), error).type() !=
                     std::filesystem::file_type::not_found;
    if (entry.replaced && !force) {
      existing += (existingCount++ == 0 ? "" : ", ") + entry.path;
    }
    plan.push_back(std::move(entry));
  }
  if (existingCount > 0) {
    return Status::failure(existing + (existingCount == 1 ? " exists" : " exist") +
                           " already; use --force to replace " +
                           (existingCount == 1 ? "it" : "them") + ". Nothing was written.");
  }

  std::error_code error;
  std::filesystem::create_directories(fileSystemPath(directory), error);
  if (error) {
    return Status::failure("Can't make the folder " + directory + ": " + error.message() +
                           ". Nothing was written.");
  }
  // Every file complete in its temporary file before the first is renamed into place.
  std::vector<std::unique_ptr<AtomicFileWriter>> writers;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto writer = std::make_unique<AtomicFileWriter>(plan[i].path);
    Status status = writer->open();
    // An empty file skips write, since data() of an empty vector may be null, but its writer is
    // still opened and committed, so the file is made.
    if (status && !files[i].bytes.empty()) {
      writer->write(files[i].bytes.data(), files[i].bytes.size());
      status = writer->status();
    }
    if (!status) return Status::failure(status.message() + " Nothing was written.");
    writers.push_back(std::move(writer));
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    if (Status status = writers[i]->commit(); !status) {
      std::string message = status.message();
      if (!written.empty()) {
        message += " Written before: ";
        for (std::size_t k = 0; k < written.size(); ++k) message += (k ? ", " : "") + written[k].path;
        message += ".";
      }
      return Status::failure(message);
    }
    written.push_back(plan[i]);
  }
  return Status::success();
}

}  // namespace tarvos::cli
