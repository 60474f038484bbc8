#include "image_build.h"

#include <filesystem>
#include <system_error>

#include "app/output_replacement.h"
#include "cartridge/image_writer.h"
#include "core/cartridge_size.h"
#include "core/make_game_entry.h"
#include "files/native_path.h"
#include "files/output_set.h"

namespace tarvos {
namespace {

// Passes bytes on and counts those that went through.
class CountingSink : public ByteSink {
public:
  explicit CountingSink(ByteSink& target) : target_(target) {}
  bool write(const void* data, std::size_t size) override {
    if (!target_.write(data, size)) return false;
    count_ += size;
    return true;
  }
  Status status() const override { return target_.status(); }
  std::uint64_t count() const { return count_; }

private:
  ByteSink& target_;
  std::uint64_t count_ = 0;
};

BuildResult failed(BuildFailure failure, std::string message) {
  BuildResult result;
  result.failure = failure;
  result.message = std::move(message);
  return result;
}

BuildResult failed(BuildFailure failure, const Status& status) {
  BuildResult result = failed(failure, status.message());
  result.file = status.file();
  result.reason = status.reason();
  return result;
}

}  // namespace

BuildResult buildCartridgeImage(const std::string& outputPath, const std::vector<GameEntry*>& entries,
                                const BuildOptions& options) {
  // Counted from the files as they are now: asset files may have changed since any estimate.
  if (const std::uint64_t size = cartridgeImageSize(entries, options.workingDirectory);
      size > kCartridgeCapacity) {
    BuildResult result =
        failed(BuildFailure::TooLarge, "The image would take " + std::to_string(size) +
                                           " bytes, more than the " + std::to_string(kCartridgeCapacity) +
                                           " bytes (32 MiB) a cartridge holds.");
    result.imageSize = size;
    return result;
  }
  std::error_code error;
  if (std::filesystem::is_directory(fileSystemPath(outputPath), error)) {
    return failed(BuildFailure::CannotOpenOutput, Status::cannotWrite(outputPath, "it is a directory"));
  }
  BuildResult result;
  // The set holds every ROM file's path and identity: it goes before the list is remembered,
  // so that with many games the two are never held at once.
  {
    OutputSet set(options.kept);
    for (const GameEntry* entry : entries) {
      const std::string rom = romPath(*entry);
      set.addInput(rom, "the ROM file " + rom + " of the list");
      for (const PatchSource& patch : entry->patches) {
        set.addInput(patch.path, "the patch " + patch.path + " of the list");
      }
    }
    const std::size_t image = set.addTarget(outputPath);
    if (Status guarded = set.check(); !guarded.ok()) {
      return failed(BuildFailure::OutputIsInput, guarded.message());
    }
    if (Status replaceable = checkReplaceable(set, image, cartridgeImageOutput(options.workingDirectory),
                                              options.replaceAnyFile);
        !replaceable) {
      return failed(BuildFailure::NotReplaceable, replaceable);
    }
    if (Status opened = set.open(); !opened.ok()) {
      return failed(BuildFailure::CannotOpenOutput, opened);
    }
    if (options.lock) {
      if (Status locked = options.lock->acquire(); !locked.ok()) {
        return failed(BuildFailure::Locked, "Can't write to " + outputPath + ": " + locked.message() + ".");
      }
    }
    OutputSet::Writer writer = set.writer(image);
    if (options.outputOpened) options.outputOpened();
    // Every file is looked at before anything is written, so the count matches the records.
    if (Status checked = checkRomFiles(entries); !checked.ok()) {
      return failed(BuildFailure::RomFile, checked.message());
    }

    CountingSink counted(writer);
    if (Status written = writeCartridgeImage(counted, entries, options.workingDirectory,
                                             options.warnMissingAsset, options.inspectInto);
        !written.ok()) {
      // A failure of the output already names it; any other one (a ROM file that cannot be read,
      // a block that does not fit in memory) is said to concern the output as well.
      return failed(BuildFailure::Write, writer.status().ok()
                                             ? "Can't write to " + outputPath + ": " + written.message()
                                             : written.message());
    }
    if (Status committed = set.commit(); !committed.ok()) {
      return failed(BuildFailure::Write, committed.message());
    }

    result.imageSize = counted.count();
  }
  if (options.rememberIn) {
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const GameEntry* entry : entries) paths.push_back(rememberedPath(*entry));
    if (Status remembered = options.rememberIn->writeRomList(paths, options.lock); !remembered.ok()) {
      result.failure = BuildFailure::RememberList;
      result.message = "The image " + outputPath +
                       " was written, but the list could not be remembered: " + remembered.message();
    }
  }
  return result;
}

}  // namespace tarvos
