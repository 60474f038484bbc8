#pragma once
// The build every front end runs (the window, the page, tarvos-cli build): the size estimate's
// limit, the guard of the saves that follow the image, the lock they are all written under, the
// image and the remembered list, the database's save, and whether the image starts with the
// built-in stand-in engine. Each front end only says the outcome in its own words.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/image_build.h"
#include "core/cartridge_size.h"
#include "database/settings_database.h"
#include "files/protected_files.h"

namespace tarvos {

struct DatabaseTextReport;

// A running size estimate (the asset blocks' sizes plus romSize + kGameEstimateOverhead per
// game) refuses a build once it reaches the capacity.
inline bool estimateRefused(std::uint64_t estimate) { return estimate >= kCartridgeCapacity; }
inline std::uint64_t gameEstimate(std::uint64_t romSize) { return romSize + kGameEstimateOverhead; }

// What the image starts with when it is not an engine image: the built-in stand-in, because
// the working folder has no engine file, or because its engine file is the stand-in itself.
enum class StandInEngine { None, BuiltIn, FileIsStandIn };

struct BuildSetup {
  std::string workingDirectory;
  // The working folder's settings file: the list is remembered there, and the stand-in note.
  SettingsFile* settings = nullptr;
  bool rememberList = false;
  // A file at the output other than an earlier image is replaced too (BuildOptions).
  bool replaceAnyFile = false;
  // The games' records, saved after a complete image with what the build learned.
  SettingsDatabase* database = nullptr;
  std::string databasePath;  // empty: tarvos.dat in the working directory
  // The database could not be read at start-up: it is never saved over.
  bool databaseUnreadable = false;
  // The entries are not inspected yet: each is, from the data read for it, into the database.
  bool inspectEntries = false;
  // The stand-in note is due once per working folder (the settings file remembers it was made).
  bool noteStandInOnce = false;
  MissingAssetWarning warnMissingAsset;
  // Called once the output is open: a window shows its wait cursor from here until build ends.
  std::function<void()> outputOpened;
};

struct BuildOutcome {
  // A failure here left every file as it was, except RememberList, which comes after a
  // complete image (its message says so).
  BuildResult image;
  // The database's save after a complete image.
  Status databaseSaved = Status::success();
  StandInEngine standIn = StandInEngine::None;
  // The front end says the stand-in note now (always, unless noteStandInOnce).
  bool standInNoteDue = false;

  bool written() const { return image.ok() || image.failure == BuildFailure::RememberList; }
};

class BuildUseCase {
public:
  explicit BuildUseCase(BuildSetup setup);
  ~BuildUseCase();
  BuildUseCase(const BuildUseCase&) = delete;
  BuildUseCase& operator=(const BuildUseCase&) = delete;

  // Before anything is written: the database and the remembered list are saved after the
  // image, and neither may be a file the build reads (a tarvos.dat that links onto a ROM, say)
  // or keeps. From here on the settings file refuses to be written over one of the ROM files
  // too, until the use case ends.
  Status checkSaves(const std::vector<std::string>& romPaths);

  // Reads the database from databasePath (a front end that has not read it already).
  Status loadDatabase(DatabaseTextReport* report);

  // Writes the image (buildCartridgeImage), then saves the database, all under one lock of the
  // working directory so that another program's save never falls between them; then tells
  // what the image starts with. checkSaves comes first.
  BuildOutcome build(const std::string& outputPath, const std::vector<GameEntry*>& entries);

  const std::string& databasePath() const { return setup_.databasePath; }
  const ProtectedFiles& keptFiles() const { return kept_; }

private:
  BuildSetup setup_;
  ProtectedFiles kept_;
  InputFiles inputs_;
};

}  // namespace tarvos
