#include "image_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file.h"
#include "core/native_path.h"
#include "image/little_endian.h"
#include "image/output_guard.h"

namespace tarvos {
namespace {

// Opens the entry's ROM file and makes sure it still holds romSize bytes of data behind its
// copier header, so that the header written for it matches the data that follows.
Status openUnchangedRomFile(const GameEntry& entry, FilePtr& file) {
  const std::string path = romPath(entry);
  errno = 0;
  file = openRegularFileForReading(path);
  if (!file) {
    return Status::failure(path + " cannot be opened: " + openFailureReason(path, errno) + ".");
  }
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length) {
    return Status::failure(path + " cannot be read: " + std::strerror(errno) + ".");
  }
  const std::uint64_t rounded = (*length + 3) & ~std::uint64_t{3};
  const std::uint64_t data = rounded > entry.headerSkip ? rounded - entry.headerSkip : 0;
  if (rounded < entry.headerSkip || data != entry.settings.romSize) {
    return Status::failure(path + " has changed since it was added (now " +
                           std::to_string(data) + " bytes of data, was " +
                           std::to_string(entry.settings.romSize) + ").");
  }
  return Status::success();
}

Status writeRomRecord(ScratchBuffer& scratch, ByteSink& out, const GameEntry& entry) {
  FilePtr file;
  if (Status opened = openUnchangedRomFile(entry, file); !opened.ok()) return opened;
  const auto header = makeRomHeader(entry.settings);
  if (!out.write(header.data(), header.size())) return out.status();
  return copyFileBlock(scratch, out, std::move(file), entry.headerSkip, entry.settings.patchText,
                       romPath(entry));
}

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

}  // namespace

std::int32_t headerScale(std::int32_t scrollScale) {
  const std::int64_t scale = scrollScale < 0 ? 0 : scrollScale;
  const std::int64_t fixed = scale * 256 / 100;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(fixed > kLargest ? kLargest : fixed);
}

std::array<std::uint8_t, kRomHeaderSize> makeRomHeader(const GameSettings& settings) {
  std::array<std::uint8_t, kRomHeaderSize> header{};
  // The text is upper-cased; the bytes behind its terminating zero go in as they stand.
  bool inText = true;
  for (std::size_t i = 0; i < kTitleSize; ++i) {
    char c = settings.title[i];
    if (c == '\0') inText = false;
    if (inText && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    header[i] = static_cast<std::uint8_t>(c);
  }
  const std::uint32_t fields[] = {
      settings.romSize,
      settings.crc,
      settings.flags,
      settings.evenMoreSettings,
      settings.scrollAddress1,
      settings.scrollAddress2,
      static_cast<std::uint32_t>(headerScale(settings.scrollScale)),
      static_cast<std::uint32_t>(settings.scrollOffset),
  };
  std::uint8_t* at = header.data() + kTitleSize;
  for (const std::uint32_t field : fields) {
    storeLittleEndian32(at, field);
    at += 4;
  }
  return header;
}

Status checkRomFiles(const std::vector<GameEntry*>& entries) {
  for (const GameEntry* entry : entries) {
    FilePtr file;
    if (Status checked = openUnchangedRomFile(*entry, file); !checked.ok()) return checked;
  }
  return Status::success();
}

std::uint64_t cartridgeImageSize(const std::vector<GameEntry*>& entries, const std::string& workingDirectory) {
  std::uint64_t size = 4;  // the game count
  for (const AssetRow& row : assetTable()) {
    size += assetBlockSize(workingDirectory, row) + (row.sizePrefix ? 4 : 0);
  }
  for (const GameEntry* entry : entries) size += kRomHeaderSize + std::uint64_t{entry->settings.romSize};
  return size;
}

Status writeCartridgeImage(ByteSink& out, const std::vector<GameEntry*>& entries,
                           const std::string& workingDirectory, const MissingAssetWarning& warn) {
  ScratchBuffer scratch;
  for (const AssetRow& row : assetTable()) {
    if (Status written = writeAsset(scratch, out, workingDirectory, row, warn); !written.ok()) {
      return written;
    }
  }
  if (!writeLittleEndian32(out, static_cast<std::uint32_t>(entries.size()))) return out.status();
  for (const GameEntry* entry : entries) {
    if (Status written = writeRomRecord(scratch, out, *entry); !written.ok()) return written;
  }
  return Status::success();
}

BuildResult buildCartridgeImage(const std::string& outputPath,
                                const std::vector<GameEntry*>& entries,
                                const BuildOptions& options) {
  // Counted from the files as they are now: asset files may have changed since any estimate.
  if (const std::uint64_t size = cartridgeImageSize(entries, options.workingDirectory);
      size > kCartridgeCapacity) {
    BuildResult result = failed(BuildFailure::TooLarge,
                                "The image would take " + std::to_string(size) + " bytes, more than the " +
                                    std::to_string(kCartridgeCapacity) + " bytes (32 MiB) a cartridge holds.");
    result.imageSize = size;
    return result;
  }
  std::error_code error;
  if (std::filesystem::is_directory(fileSystemPath(outputPath), error)) {
    return failed(BuildFailure::CannotOpenOutput,
                  "Can't write to " + outputPath + ": it is a directory.");
  }
  if (Status guarded = checkOutputIsNoInput(outputPath, entries, options.workingDirectory);
      !guarded.ok()) {
    return failed(BuildFailure::OutputIsInput, guarded.message());
  }
  // The output may lie outside the working directory, where no lock of ours applies; the
  // temporary file of a build still running elsewhere is kept by its writer's own lock.
  removeLeftoverTemporaryFiles(outputPath);
  AtomicFileWriter writer(outputPath);
  if (Status opened = writer.open(); !opened.ok()) {
    return failed(BuildFailure::CannotOpenOutput, opened.message());
  }
  // Every file is looked at before anything is written, so the count matches the records.
  if (Status checked = checkRomFiles(entries); !checked.ok()) {
    return failed(BuildFailure::RomFile, checked.message());
  }

  CountingSink counted(writer);
  if (Status written = writeCartridgeImage(counted, entries, options.workingDirectory,
                                           options.warnMissingAsset);
      !written.ok()) {
    // A failure of the output already names it; any other one (a ROM file that cannot be read,
    // a block that does not fit in memory) is said to concern the output as well.
    return failed(BuildFailure::Write, writer.status().ok()
                                           ? "Can't write to " + outputPath + ": " + written.message()
                                           : written.message());
  }
  if (Status committed = writer.commit(); !committed.ok()) {
    return failed(BuildFailure::Write, committed.message());
  }

  BuildResult result;
  result.imageSize = counted.count();
  if (options.rememberIn) {
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const GameEntry* entry : entries) paths.push_back(romPath(*entry));
    if (Status remembered = options.rememberIn->writeRomList(paths); !remembered.ok()) {
      result.failure = BuildFailure::RememberList;
      result.message = "The image " + outputPath +
                       " was written, but the list could not be remembered: " +
                       remembered.message();
    }
  }
  return result;
}

}  // namespace tarvos
