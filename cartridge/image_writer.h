#pragma once
// The cartridge image: the five asset blocks, the game count (32-bit little-endian), then per
// game a 64-byte header made from its settings and its ROM data with the copier header left
// out and its patch text applied.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets.h"
#include "config/settings_file.h"
#include "files/byte_sink.h"
#include "files/directory_lock.h"
#include "core/cartridge_size.h"
#include "core/game.h"
#include "core/settings_store.h"
#include "files/protected_files.h"
#include "files/status.h"

namespace tarvos {

inline constexpr std::uint32_t kRomHeaderSize = 64;

// The 64 header bytes of one game: title upper-cased, scale as 8.8 fixed point.
std::array<std::uint8_t, kRomHeaderSize> makeRomHeader(const GameSettings& settings);
// max(scale, 0) * 256 / 100, clamped to 2147483647.
std::int32_t headerScale(std::int32_t scrollScale);

// Every row's file opens and still has the size it had when the game was added (a member of
// an archive: the archive opens; the member's size is checked as it is read); the message
// names the first file that fails and why.
Status checkRomFiles(const std::vector<GameEntry*>& entries);

// The exact size of the image writeCartridgeImage writes from these entries and the asset files
// of workingDirectory as they are now.
std::uint64_t cartridgeImageSize(const std::vector<GameEntry*>& entries, const std::string& workingDirectory);

// Writes the whole image to out, reading each game's data once, reporting progress as it goes
// (write_progress.h). Stops at the first failure.
// With inspectInto, each entry is inspected from the data read for it and takes its settings
// from that store (the stored record, or defaults the store learns); its headerSkip and romSize
// must already be those its file's length gives.
Status writeCartridgeImage(ByteSink& out, const std::vector<GameEntry*>& entries,
                           const std::string& workingDirectory, const MissingAssetWarning& warn,
                           SettingsStore* inspectInto = nullptr);

enum class BuildFailure { None, TooLarge, CannotOpenOutput, OutputIsInput, Locked, RomFile, Write, RememberList };

struct BuildResult {
  BuildFailure failure = BuildFailure::None;
  std::string message;  // names the file and the reason
  std::uint64_t imageSize = 0;
  bool ok() const { return failure == BuildFailure::None; }
};

struct BuildOptions {
  std::string workingDirectory;
  // The files the image must not be written over (the working folder's kept files).
  ProtectedFiles kept;
  SettingsFile* rememberIn = nullptr;  // where the list is remembered; null: not remembered
  // The working directory's lock, taken here once the output passed its checks and its
  // temporary file is open, before anything is put in place, and held by the caller until the database is saved too, so that the
  // image, the remembered list and the database are written under one lock; null: the list's
  // save takes the lock itself.
  DirectoryLock* lock = nullptr;
  MissingAssetWarning warnMissingAsset;
  // Set: the entries are inspected while the image is written (see writeCartridgeImage).
  SettingsStore* inspectInto = nullptr;
  // Called once the output is open, before anything is checked or written: a window shows its
  // wait cursor from here on.
  std::function<void()> outputOpened;
};

// One build: refuses an image larger than kCartridgeCapacity (TooLarge, imageSize set to its
// size), refuses an output that is a file the build reads or keeps (OutputSet's guard, with the
// ROMs as its inputs), removes temporary files that killed builds left beside the output, opens
// a temporary file beside outputPath, checks every ROM file, writes the image, renames it over outputPath, and
// then remembers the list. Nothing is changed on failure, except that a failure to remember
// the list comes after a complete image.
BuildResult buildCartridgeImage(const std::string& outputPath,
                                const std::vector<GameEntry*>& entries,
                                const BuildOptions& options);

}  // namespace tarvos
