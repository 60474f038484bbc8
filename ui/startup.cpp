// Start-up and closing of the main window.
#include <optional>

#include "core/make_game_entry.h"
#include "app/kept_files.h"
#include "files/path.h"
#include "database/database_file.h"
#include "cartridge/assets.h"
#include "cartridge/stand_in_engine.h"
#include "ui/builder_dlg.h"
#include "ui/remembered_list_ahead.h"

namespace tarvos {
namespace {

constexpr std::size_t kNamesShown = 10;

// "2 remembered games could not be opened and were not restored:" and the first ten paths.
std::string describeNotRestored(const std::vector<std::string>& paths) {
  std::string text = std::to_string(paths.size()) +
                     (paths.size() == 1 ? " remembered game could not be opened and was not restored:"
                                        : " remembered games could not be opened and were not restored:");
  for (std::size_t i = 0; i < paths.size() && i < kNamesShown; ++i) text += "\n" + paths[i];
  if (paths.size() > kNamesShown) {
    text += "\n...and " + std::to_string(paths.size() - kNamesShown) + " more.";
  }
  return text;
}

}  // namespace

void CBuilderDlg::onInitDialog() {
  window_.setWindowTitle("Tarvos");
  window_.setTextLimit(IDC_TITLE, static_cast<int>(kTitleMaxLength));
  selection_ = -1;

  // Every file of the tool lives in the directory current now; the file dialogs may change the
  // process's current directory later, and these paths must not follow.
  workingDirectory_ = currentWorkingDirectory();

  // The asset files found here go into the image with their own sizes instead of the built-in ones.
  runningTotal_ = static_cast<std::int64_t>(assetBlocksSize(workingDirectory_));
  showTotal();
  refreshPanel();
  settingsFile_ = SettingsFile(joinPath(workingDirectory_, "tarvos.ini"));
  settingsFile_.protect(workingFolderFiles(workingDirectory_));
  databasePath_ = joinPath(workingDirectory_, "tarvos.dat");

  window_.setCheck(IDC_REMEMBER_LIST, settingsFile_.readSaveList());

  // Loaded before the restore, so that restored games find their stored settings.
  DatabaseTextReport report;
  const Status loaded = loadDatabaseFile(database_, databasePath_, &report);
  if (!loaded) {
    // Saving later would replace whatever the unreadable file still holds.
    databaseUnreadable_ = true;
    window_.messageBox(loaded.message() + "\nSettings changed in this run will not be saved to it.", "Tarvos",
                       MessageIcon::Stop);
  } else if (std::string said = describeDatabaseReport(databasePath_, report);
             !said.empty() || report.utf8Titles > 0) {
    if (report.utf8Titles > 0) {
      said += (said.empty() ? "" : "\n\n") + describeUtf8Titles(databasePath_, report.utf8Titles);
    }
    const bool warn = report.unreadLines > 0 || report.recordsNotRead > 0;
    window_.messageBox(said, "Tarvos", warn ? MessageIcon::Exclamation : MessageIcon::None);
  }
  if (window_.isChecked(IDC_REMEMBER_LIST)) {
    std::vector<std::string> notRestored;
    const std::vector<RememberedGame> remembered = settingsFile_.readRomList();
    // Each remembered game gets a directory text of its own.
    const std::vector<GameFile> files = rememberedGameFiles(remembered);
    const std::vector<std::uint64_t> engineSizes = knownEngineSizes(workingDirectory_);
    // Read while the window was being made, when the program started reading then and the list
    // is still the same; else read now, a long list on a few threads at once. Either way the
    // games are settled here, in the list's order.
    std::optional<std::vector<ReadGames>> read;
    if (listAhead_) read = listAhead_->take(workingDirectory_, remembered, engineSizes);
    if (!read) read = readGamesOfFiles(files, engineSizes);
    std::vector<AddedGames> restored = settleGamesOfFiles(*read, files, database_);
    std::vector<std::unique_ptr<GameEntry>> rows;
    for (std::size_t i = 0; i < remembered.size(); ++i) {
      if (restored[i].entries.empty()) {
        const RememberedGame& game = remembered[i];
        std::string path = joinPath(game.directory, game.fileName);
        if (!game.member.empty()) path += kMemberSeparator + game.member;
        notRestored.push_back(std::move(path));
      }
      for (auto& entry : restored[i].entries) rows.push_back(std::move(entry));
    }
    appendRows(std::move(rows));
    restoredList_.emplace();
    for (const GameEntry* entry : rowEntries()) restoredList_->push_back(rememberedPath(*entry));
    if (!notRestored.empty()) {
      window_.messageBox(describeNotRestored(notRestored), "Tarvos", MessageIcon::Exclamation);
    }
  }
  listAhead_.reset();  // a list read ahead that was not wanted after all
  // The files the program was started with come after the remembered list.
  addStartFiles();
}

void CBuilderDlg::onClose() { closeWindow(); }

// Escape ends the window as the close box does: what was typed is kept the same way.
void CBuilderDlg::onCancel() { closeWindow(); }

void CBuilderDlg::closeWindow() {
  // A title still being typed has not lost the focus yet: take it as leaving the edit would.
  if (const GameEntry* entry = selectedEntry();
      entry && window_.getText(IDC_TITLE, static_cast<int>(kTitleSize)) != titleText(entry->settings)) {
    titleFocusLost();
  }
  commitPanel();
  // The box's state is a convenience; a settings file that cannot be written is not worth
  // keeping the window open for.
  const bool remember = window_.isChecked(IDC_REMEMBER_LIST);
  (void)settingsFile_.writeSaveList(remember);
  if (remember) rememberListAtClose();
  saveChangedDatabase();
  window_.endDialog();
}

void CBuilderDlg::rememberListAtClose() {
  std::vector<std::string> paths;
  for (const GameEntry* entry : rowEntries()) paths.push_back(rememberedPath(*entry));
  // The list the start-up restored, left as it was: the file keeps what it remembers, games
  // that could not be opened this time (a drive not plugged in) too, and a list another program
  // remembered meanwhile.
  if (restoredList_ && *restoredList_ == paths) return;
  if (const Status written = settingsFile_.writeRomList(paths); !written) {
    window_.messageBox("The list was not remembered: " + written.message(), "Tarvos", MessageIcon::Stop);
  }
}

void CBuilderDlg::saveChangedDatabase() {
  if (databaseUnreadable_) return;  // never saved over in this run: the user was told at start
  // Only what this run changed is written back, merged under the lock into the file as it is
  // now: a record another program saved meanwhile stays. Nothing changed: nothing is written.
  if (database_.changes().size() == 0) return;
  const ProtectedFiles kept = workingFolderFiles(workingDirectory_);
  if (const Status saved = saveDatabaseChanges(database_, databasePath_, nullptr, &kept); !saved) {
    // The window closes all the same, as the user asked; what was lost is said.
    window_.messageBox("The settings database was not saved: " + saved.message(), "Tarvos",
                       MessageIcon::Stop);
    return;
  }
}

}  // namespace tarvos
