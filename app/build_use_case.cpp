#include "build_use_case.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/kept_files.h"
#include "cartridge/stand_in_engine.h"
#include "database/database_file.h"
#include "files/directory_lock.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"

namespace tarvos {
namespace {

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(fileSystemPath(path), error);
}

StandInEngine standInOf(const std::string& workingDirectory) {
  if (!usesStandInEngine(workingDirectory)) return StandInEngine::None;
  return engineFileIsStandIn(workingDirectory) ? StandInEngine::FileIsStandIn : StandInEngine::BuiltIn;
}

}  // namespace

BuildUseCase::BuildUseCase(BuildSetup setup)
    : setup_(std::move(setup)), kept_(workingFolderFiles(setup_.workingDirectory)) {
  if (setup_.databasePath.empty()) {
    setup_.databasePath = joinPath(setup_.workingDirectory, std::string(kDatabaseFileName));
  }
}

BuildUseCase::~BuildUseCase() {
  if (setup_.settings) setup_.settings->guardAgainst({});
}

Status BuildUseCase::checkSaves(const std::vector<std::string>& romPaths) {
  inputs_.clear();
  inputs_.reserve(romPaths.size());
  for (const std::string& rom : romPaths) inputs_.emplace_back(rom, "the ROM file " + rom + " of the list");
  OutputSet saves(kept_);
  for (const auto& [input, what] : inputs_) saves.addInput(input, what);
  // A folder in the way is no input; its save fails after the image and says so.
  if (!setup_.databaseUnreadable && !isFolder(setup_.databasePath)) {
    saves.addTarget(setup_.databasePath, OutputSet::Rules{}.keptFile(std::string(kDatabaseFileName)));
  }
  if (setup_.rememberList && setup_.settings && !isFolder(setup_.settings->path())) {
    saves.addTarget(setup_.settings->path(), OutputSet::Rules{}.keptFile(std::string(kSettingsFileName)));
  }
  if (Status guarded = saves.check(); !guarded.ok()) return guarded;
  if (setup_.settings) setup_.settings->guardAgainst(inputs_);
  return Status::success();
}

Status BuildUseCase::loadDatabase(DatabaseTextReport* report) {
  return loadDatabaseFile(*setup_.database, setup_.databasePath, report);
}

BuildOutcome BuildUseCase::build(const std::string& outputPath, const std::vector<GameEntry*>& entries) {
  BuildOutcome outcome;
  {
    // One lock for the whole build, taken by buildCartridgeImage before it puts the image in
    // place: the image, the remembered list and the database are written under it.
    DirectoryLock lock(setup_.workingDirectory);
    BuildOptions options;
    options.workingDirectory = setup_.workingDirectory;
    options.kept = kept_;
    options.replaceAnyFile = setup_.replaceAnyFile;
    options.rememberIn = setup_.rememberList ? setup_.settings : nullptr;
    options.lock = &lock;
    options.warnMissingAsset = setup_.warnMissingAsset;
    options.inspectInto = setup_.inspectEntries ? setup_.database : nullptr;
    options.outputOpened = setup_.outputOpened;
    outcome.image = buildCartridgeImage(outputPath, entries, options);
    if (!outcome.written()) return outcome;

    // The image is complete; its settings go into the database even if the list was not
    // remembered.
    if (setup_.databaseUnreadable) {
      outcome.databaseSaved = Status::failure(
          setup_.databasePath + " could not be read at start-up, and saving would replace what it holds.");
    } else if (setup_.database) {
      outcome.databaseSaved =
          saveDatabaseChanges(*setup_.database, setup_.databasePath, &lock, &kept_, inputs_);
    }
  }
  // The image is written: now is the time to say what it starts with. The note's own write
  // takes the lock anew.
  outcome.standIn = standInOf(setup_.workingDirectory);
  if (outcome.standIn != StandInEngine::None) {
    outcome.standInNoteDue =
        !setup_.noteStandInOnce || !setup_.settings || !setup_.settings->readStandInNoted();
    // Said once per working folder, and only about an image that was written; if the settings
    // file cannot be written, it is said again next time.
    if (outcome.standInNoteDue && setup_.noteStandInOnce && setup_.settings) {
      (void)setup_.settings->writeStandInNoted();
    }
  }
  return outcome;
}

}  // namespace tarvos
