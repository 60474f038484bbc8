// The two build commands: "Save..." through the save dialog and "!!" into the working directory.
#include "app/build_use_case.h"
#include "app/kept_files.h"
#include "cartridge/stand_in_engine.h"
#include "files/path.h"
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

void CBuilderDlg::noteStandInEngine(StandInEngine standIn) {
  // A folder made by "tarvos-cli extract" holds the stand-in itself as tarvos.bin: that file is
  // to be replaced, where elsewhere the engine is to be put in.
  const std::string what = standIn == StandInEngine::FileIsStandIn
                               ? std::string("The ") + engineFileName() + " in " + workingDirectory_ +
                                     " is the stand-in itself: replace it with the engine image"
                               : "Put the engine image in " + workingDirectory_ + " as " + engineFileName();
  window_.messageBox("This build uses the built-in stand-in engine, which cannot run games.\n" + what +
                         " and build again to get an image that runs them.",
                     "Tarvos", MessageIcon::Exclamation);
}

namespace {

// What the Save... build says when it is done: the file written and its size.
std::string doneMessage(const std::string& path, std::uint64_t size) {
  return "Done!\n" + path + " was written: " + std::to_string(size) + " bytes.";
}

}  // namespace

void CBuilderDlg::build(bool quick) {
  const auto refuseSize = [this] {
    window_.messageBox("32MB size limit exceeded.\n(remove some games)", "Oh no!", MessageIcon::Stop);
  };
  if (runningTotal_ >= 0 && estimateRefused(static_cast<std::uint64_t>(runningTotal_))) {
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

  const std::vector<GameEntry*> entries = rowEntries();
  // The output is opened first; the wait cursor shows from then on, while the image is written
  // and the database saved.
  bool waiting = false;
  BuildSetup setup;
  setup.workingDirectory = workingDirectory_;
  setup.settings = &settingsFile_;
  setup.rememberList = window_.isChecked(IDC_REMEMBER_LIST);
  setup.database = &database_;
  setup.databasePath = databasePath_;
  setup.databaseUnreadable = databaseUnreadable_;
  setup.noteStandInOnce = true;
  setup.warnMissingAsset = [this] {
    window_.messageBox("Required file missing.", "Warning", MessageIcon::Exclamation);
  };
  setup.outputOpened = [this, &waiting] {
    window_.beginWaitCursor();
    waiting = true;
  };
  BuildUseCase job(std::move(setup));

  std::vector<std::string> roms;
  for (const GameEntry* entry : entries) roms.push_back(romPath(*entry));
  if (const Status guarded = job.checkSaves(roms); !guarded.ok()) {
    window_.messageBox("The cartridge image was not written.\n" + guarded.message(), "Tarvos",
                       MessageIcon::Stop);
    return;
  }

  const BuildOutcome outcome = job.build(outputPath, entries);
  if (waiting) window_.endWaitCursor();
  const BuildResult& result = outcome.image;

  if (result.failure == BuildFailure::TooLarge) {
    // The asset files grew since the total was counted; nothing was written.
    refuseSize();
    return;
  }
  if (result.failure == BuildFailure::CannotOpenOutput) {
    window_.messageBox("Can't write to " + outputPath + ".", "", MessageIcon::Stop);
    return;
  }
  if (result.failure == BuildFailure::NotReplaceable) {
    // The save dialog asked about a file there; only an earlier image is replaced.
    window_.messageBox("The cartridge image was not written.\n" + result.message +
                           "\nChoose another name, or move that file away first.",
                       "Tarvos", MessageIcon::Stop);
    return;
  }
  if (!outcome.written()) {
    // Nothing was written: any earlier image at that path is as it was.
    window_.messageBox("The cartridge image was not written.\n" + result.message, "Tarvos",
                       MessageIcon::Stop);
    return;
  }

  // The image is complete. Whatever went wrong after it is reported, and the window stays open
  // so that nothing typed into it is lost.
  std::string problems;
  if (!result.ok()) problems = result.message;  // says that the image was written
  if (!outcome.databaseSaved.ok()) {
    problems += problems.empty()
                    ? "The image " + outputPath + " was written, but the settings database was not saved: "
                    : "\nThe settings database was not saved either: ";
    problems += outcome.databaseSaved.message();
  }

  // The image is written: now is the time to say what it starts with.
  if (outcome.standInNoteDue) noteStandInEngine(outcome.standIn);
  if (!problems.empty()) {
    window_.messageBox(problems, "Tarvos", MessageIcon::Stop);
    return;
  }
  if (quick) {
    window_.beep();
  } else {
    window_.messageBox(doneMessage(outputPath, result.imageSize), "Tarvos", MessageIcon::None);
  }
  window_.postClose();
}

}  // namespace tarvos
