#pragma once
// One build of a cartridge image into a file: the size check, the output's guard and atomic
// write, the ROM files' check, and the remembered list after a complete image.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cartridge/assets.h"
#include "config/settings_file.h"
#include "core/game.h"
#include "core/settings_store.h"
#include "files/directory_lock.h"
#include "files/protected_files.h"
#include "files/status.h"

namespace tarvos {

enum class BuildFailure {
  None,
  TooLarge,
  CannotOpenOutput,
  OutputIsInput,
  Locked,
  RomFile,
  Write,
  RememberList,
  // One of the saves that follow the image (the database, the remembered list) would write
  // over a file the build reads or keeps.
  SaveRefused,
  // A file at the output that is not a cartridge image, and replaceAnyFile is not set (file and
  // reason apart, for the front end to say how to replace it anyway).
  NotReplaceable,
};

struct BuildResult {
  BuildFailure failure = BuildFailure::None;
  std::string message;  // names the file and the reason
  // CannotOpenOutput, NotReplaceable: the output and why it cannot be written, apart.
  std::string file;
  std::string reason;
  std::uint64_t imageSize = 0;
  bool ok() const { return failure == BuildFailure::None; }
};

struct BuildOptions {
  std::string workingDirectory;
  // The files the image must not be written over (the working folder's kept files).
  ProtectedFiles kept;
  // A file at the output that is not a cartridge image is replaced too (--force); without it
  // only an earlier image (or an empty file) is (see output_replacement.h).
  bool replaceAnyFile = false;
  SettingsFile* rememberIn = nullptr;  // where the list is remembered; null: not remembered
  // The working directory's lock, taken here once the output passed its checks and its
  // temporary file is open, before anything is put in place, and held by the caller until the
  // database is saved too, so that the image, the remembered list and the database are written
  // under one lock; null: the list's save takes the lock itself.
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
// ROMs as its inputs) or a file other than an earlier image (NotReplaceable), removes temporary files that
// killed builds left beside the output, opens a temporary file beside outputPath, checks every ROM file,
// writes the image, renames it over outputPath, and then remembers the list. Nothing is changed on failure,
// except that a failure to remember the list comes after a complete image.
BuildResult buildCartridgeImage(const std::string& outputPath, const std::vector<GameEntry*>& entries,
                                const BuildOptions& options);

}  // namespace tarvos
