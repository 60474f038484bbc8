// The two build commands: "Save..." through the save dialog and "!!" into the working directory.
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/kept_files.h"
#include "files/directory_lock.h"
#include "files/native_path.h"
#include "files/output_set.h"
#include "files/path.h"
#include "database/database_file.h"
#include "cartridge/image_writer.h"
#include "cartridge/stand_in_engine.h"
#include "ui/builder_dlg.h"

namespace tarvos {

bool CBuilderDlg::chooseSavePath(std::string& path) {
  path = "Tarvos.GBA";
  FileDialogRecord& record = fileDialogRecord_;
  record.title.clear();
  record.filters = {{"*.GBA", "*.GBA"}, {"*.*", "*.*"}};
  record.initialDirectory = workingDirectory_;
  record.defaultExtension = "GBA";
  record.multiSelect = false;
  record.fileMustExist = false;
  record.confirmOverwrite = true;
  const bool chosen = window_.saveFileDialog(record, path);
  // The Add files dialog that may follow must not append an extension.
  record.defaultExtension.clear();
  return chosen;
}

void CBuilderDlg::noteStandInEngine() {
  if (!usesStandInEngine(workingDirectory_) || settingsFile_.readStandInNoted()) return;
  // A folder made by "tarvos-cli extract" holds the stand-in itself as tarvos.bin: that file is
  // to be replaced, where elsewhere the engine is to be put in.
  const std::string what =
      engineFileIsStandIn(workingDirectory_)
          ? std::string("The ") + engineFileName() + " in " + workingDirectory_ +
                " is the stand-in itself: replace it with the engine image"
          : "Put the engine image in " + workingDirectory_ + " as " + engineFileName();
  window_.messageBox("This build uses the built-in stand-in engine, which cannot run games.\n" + what +
                         " and build again to get an image that runs them.",
                     "Tarvos", MessageIcon::Exclamation);
  // Said once per working directory, and only about an image that was written; if the settings
  // file cannot be written, it is said again.
  (void)settingsFile_.writeStandInNoted();
}

void CBuilderDlg::build(bool quick) {
  const auto refuseSize = [this] {
    window_.messageBox("32MB size limit exceeded.\n(remove some games)", "Oh no!", MessageIcon::Stop);
  };
  if (runningTotal_ >= static_cast<std::int64_t>(kCartridgeCapacity)) {
    refuseSize();
    return;
  }
  if (window_.rowCount() == 0) return;
  commitPanel();

  std::string outputPath;
  if (quick) {
    outputPath = joinPath(workingDirectory_, "Tarvos.GBA");
  } else if (!chooseSavePath(outputPath)) {
    return;
  }

  // The database and the remembered list are saved after the image; neither may be a file the
  // build reads (a tarvos.dat that links onto a ROM, say). That is found out before anything is
  // written, and each save is guarded again when it comes.
  const std::vector<GameEntry*> entries = rowEntries();
  const bool remember = window_.isChecked(IDC_REMEMBER_LIST);
  InputFiles inputs;
  for (const GameEntry* entry : entries) {
    const std::string rom = romPath(*entry);
    inputs.emplace_back(rom, "the ROM file " + rom + " of the list");
  }
  {
    OutputSet saves(workingFolderFiles(workingDirectory_));
    for (const auto& [input, what] : inputs) saves.addInput(input, what);
    // A folder in the way is no input; its save fails after the image and says so.
    const auto isFolder = [](const std::string& path) {
      std::error_code error;
      return std::filesystem::is_directory(fileSystemPath(path), error);
    };
    if (!databaseUnreadable_ && !isFolder(databasePath_)) {
      saves.addTarget(databasePath_, OutputSet::Rules{}.keptFile("tarvos.dat"));
    }
    if (remember && !isFolder(settingsFile_.path())) {
      saves.addTarget(settingsFile_.path(), OutputSet::Rules{}.keptFile("tarvos.ini"));
    }
    if (const Status guarded = saves.check(); !guarded.ok()) {
      window_.messageBox("The cartridge image was not written.\n" + guarded.message(), "Tarvos",
                         MessageIcon::Stop);
      return;
    }
  }
  settingsFile_.guardAgainst(inputs);
  struct Unguard {
    SettingsFile& file;
    ~Unguard() { file.guardAgainst({}); }
  } unguard{settingsFile_};

  BuildOptions options;
  options.workingDirectory = workingDirectory_;
  options.kept = workingFolderFiles(workingDirectory_);
  options.rememberIn = remember ? &settingsFile_ : nullptr;
  options.warnMissingAsset = [this] {
    window_.messageBox("Required file missing.", "Warning", MessageIcon::Exclamation);
  };
  // The output is opened first; the wait cursor shows from then on, while the image is written.
  bool waiting = false;
  options.outputOpened = [this, &waiting] {
    window_.beginWaitCursor();
    waiting = true;
  };
  const auto endWaiting = [this, &waiting] {
    if (waiting) window_.endWaitCursor();
    waiting = false;
  };

  // One lock for the whole build, taken by buildCartridgeImage before it puts the image in
  // place: the image, the remembered list and the database are written under it, so another
  // program's save never falls between them.
  std::optional<DirectoryLock> lock(std::in_place, workingDirectory_);
  options.lock = &*lock;
  const BuildResult result = buildCartridgeImage(outputPath, entries, options);

  if (result.failure == BuildFailure::TooLarge) {
    // The asset files grew since the total was counted; nothing was written.
    endWaiting();
    refuseSize();
    return;
  }

  if (result.failure == BuildFailure::CannotOpenOutput) {
    endWaiting();
    window_.messageBox("Can't write to " + outputPath + ".", "", MessageIcon::Stop);
    return;
  }
  if (!result.ok() && result.failure != BuildFailure::RememberList) {
    // Nothing was written: any earlier image at that path is as it was.
    endWaiting();
    window_.messageBox("The cartridge image was not written.\n" + result.message, "Tarvos",
                       MessageIcon::Stop);
    return;
  }

  // The image is complete. Whatever goes wrong from here is reported, and the window stays open
  // so that nothing typed into it is lost.
  std::string problems;
  if (!result.ok()) problems = result.message;  // says that the image was written
  const auto databaseNotSaved = [&](const std::string& reason) {
    problems += problems.empty() ? "The image " + outputPath +
                                       " was written, but the settings database was not saved: "
                                 : "\nThe settings database was not saved either: ";
    problems += reason;
  };
  if (databaseUnreadable_) {
    databaseNotSaved(databasePath_ +
                     " could not be read at start-up, and saving would replace what it holds.");
  } else if (const Status saved = saveDatabaseChanges(database_, databasePath_, &*lock, &options.kept, inputs); !saved) {
    databaseNotSaved(saved.message());
  }
  endWaiting();
  // The image, the list and the database are written; the note's own write takes the lock anew.
  lock.reset();

  // The image is written: now is the time to say what it starts with.
  noteStandInEngine();
  if (!problems.empty()) {
    window_.messageBox(problems, "Tarvos", MessageIcon::Stop);
    return;
  }
  if (quick) {
    window_.beep();
  } else {
    window_.messageBox("Done!", "Tarvos", MessageIcon::None);
  }
  window_.postClose();
}

}  // namespace tarvos
