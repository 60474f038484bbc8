#pragma once
// The main window's rules: the game list, the settings panel of the selected game, the running
// total, the list commands and the two build commands. The window itself is reached only through
// a WindowLayer, so the same rules run in the Qt window and in the in-memory window of the tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "core/cartridge_size.h"
#include "core/game.h"
#include "database/settings_database.h"
#include "files/status.h"
#include "ui/window_layer.h"

namespace tarvos {

enum class StandInEngine;
class RememberedListAhead;

class CBuilderDlg : public WindowEvents {
public:
  CBuilderDlg(WindowLayer& window, SettingsDatabase& database);
  ~CBuilderDlg() override;
  CBuilderDlg(const CBuilderDlg&) = delete;
  CBuilderDlg& operator=(const CBuilderDlg&) = delete;

  // WindowEvents.
  void onInitDialog() override;
  void onCommand(int controlId, Notification notification) override;
  void onDropFiles(const std::vector<std::string>& paths) override;
  void onUpDown(int delta) override;
  void onClose() override;
  void onCancel() override;

  // Files to add once the window has started and restored its list, as Add files adds them:
  // the files the program was started with. A relative path is taken from the working directory.
  void setStartFiles(std::vector<std::string> paths) { startFiles_ = std::move(paths); }
  // The remembered list, read since the program started: the start-up takes the games read
  // there when they are the ones it restores (remembered_list_ahead.h).
  void setRememberedListAhead(std::unique_ptr<RememberedListAhead> ahead);

  // Shows the running total in static 1036: "%ik" of total / 1024, or "TOO BIG!" at the limit.
  void showTotal();
  // Puts the entry into a new last row, which owns it; adds to the running total and selects
  // row 0 when nothing was selected.
  void appendRow(std::unique_ptr<GameEntry> entry);
  // appendRow for each entry in order, the total shown and the panel filled once at the end.
  void appendRows(std::vector<std::unique_ptr<GameEntry>> entries);
  // Fills and enables the panel from the selected row's entry, or empties and disables it.
  void refreshPanel();
  // Writes the panel's numbers and option bits into the selected entry and the store.
  void commitPanel();

  // State, for the window and the tests.
  int selectionIndex() const { return selection_; }
  std::int64_t runningTotal() const { return runningTotal_; }
  const std::string& workingDirectory() const { return workingDirectory_; }
  const std::string& databasePath() const { return databasePath_; }
  const SettingsFile& settingsFile() const { return settingsFile_; }
  const FileDialogRecord& fileDialogRecord() const { return fileDialogRecord_; }
  // True when tarvos.dat existed but could not be read at start-up: it is then never saved
  // over in this run.
  bool databaseUnreadable() const { return databaseUnreadable_; }

private:
  // List commands.
  void addFiles();
  void removeSelected();
  void sortByTitle();
  void moveSelected(int delta);
  // Adds the named files of one directory; gives the names of those that could not be added.
  std::vector<std::string> addBatch(const std::shared_ptr<const std::string>& directory,
                                    const std::vector<std::string>& names);
  // Applies the patch files names of directory, in order, after those the selected game has:
  // the game is read again with them and takes its row; nothing changes on failure.
  Status attachPatches(const std::shared_ptr<const std::string>& directory,
                       const std::vector<std::string>& names);
  void addStartFiles();
  // Adds the files at the given paths (relative ones from the working directory), one batch per
  // directory in a row; gives the paths of those that could not be opened.
  std::vector<std::string> addPaths(const std::vector<std::string>& paths);
  // Panel handlers.
  void selectionChanged();
  void titleFocusLost();
  void differenceClicked();
  // Builds.
  void build(bool quick);
  bool chooseSavePath(std::string& path);
  // Tells the user that the image just written starts with the stand-in engine (the build
  // says when: once per working directory).
  void noteStandInEngine(StandInEngine standIn);
  // Closing, by any way: commits the panel, then saves the box's state (with the list, when it
  // is ticked) and a changed database.
  void closeWindow();
  void saveChangedDatabase();
  // With "Remember list" ticked at closing: remembers the list as it is now.
  void rememberListAtClose();
  std::vector<GameEntry*> rowEntries() const;
  GameEntry* selectedEntry() const;

  WindowLayer& window_;
  SettingsDatabase& database_;
  int selection_ = -1;
  std::int64_t runningTotal_ = 0;  // wider than any sum of rows, so it can never overflow
  std::string workingDirectory_;
  std::string databasePath_;
  SettingsFile settingsFile_{std::string()};
  bool databaseUnreadable_ = false;
  FileDialogRecord fileDialogRecord_;
  std::vector<std::unique_ptr<GameEntry>> entries_;  // the rows' entries, in no order
  std::vector<std::string> startFiles_;
  std::unique_ptr<RememberedListAhead> listAhead_;
  // The list as the start-up restored it (remembered paths in row order); none when nothing
  // was restored.
  std::optional<std::vector<std::string>> restoredList_;
};

}  // namespace tarvos
