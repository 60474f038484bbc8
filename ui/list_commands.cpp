// Commands that change the game list: Add files, dropped files, Remove, Sort and the moves.
#include <algorithm>

#include "config/ini_file.h"
#include "core/make_game_entry.h"
#include "files/native_path.h"
#include "files/path.h"
#include "ui/builder_dlg.h"

namespace tarvos {
namespace {

// ROMs packed in archives, offered after the usual filters; shown as its patterns, as they are.
constexpr const char* kArchiveFilter = "*.zip;*.7z;*.gz";
constexpr const char* kArchivePatterns = "*.zip;*.7z;*.gz";

}  // namespace

std::vector<std::string> CBuilderDlg::addBatch(const std::shared_ptr<const std::string>& directory,
                                               const std::vector<std::string>& names) {
  // A file that cannot be opened is left out; the rest of the batch is still added. An archive
  // that is refused adds nothing and is named in one message for the batch.
  std::vector<std::string> notAdded;
  std::string refused;
  for (const std::string& name : names) {
    AddedGames added = makeGameEntries(directory, name, database_);
    if (added.entries.empty() && added.status.ok()) notAdded.push_back(name);
    for (auto& entry : added.entries) appendRow(std::move(entry));
    if (!added.status.ok()) refused += (refused.empty() ? "" : "\n") + added.status.message();
  }
  if (!refused.empty()) window_.messageBox(refused, "Tarvos", MessageIcon::Exclamation);
  return notAdded;
}

void CBuilderDlg::addStartFiles() {
  // Files of one directory in a row are one batch, as a choice in the Add files dialog is.
  std::vector<std::string> notAdded;
  std::shared_ptr<const std::string> directory;
  std::vector<std::string> names;
  const auto addNames = [&] {
    if (!directory) return;
    for (const std::string& name : addBatch(directory, names)) notAdded.push_back(joinPath(*directory, name));
    (void)settingsFile_.writeRomDir(*directory);
    names.clear();
  };
  for (const std::string& given : startFiles_) {
    std::string path = given;
    if (!lexicalPath(path).is_absolute()) path = joinPath(workingDirectory_, path);
    auto split = splitAtLastSeparator(path);
    if (!split) continue;
    if (!directory || *directory != split->first) {
      addNames();
      directory = std::make_shared<const std::string>(split->first);
    }
    names.push_back(std::move(split->second));
  }
  addNames();
  startFiles_.clear();
  if (notAdded.empty()) return;
  // Unlike a choice in the dialog, a name on the command line may be mistyped: say which.
  std::string text = notAdded.size() == 1 ? "1 file could not be opened and was not added:"
                                          : std::to_string(notAdded.size()) +
                                                " files could not be opened and were not added:";
  for (const std::string& path : notAdded) text += "\n" + path;
  window_.messageBox(text, "Tarvos", MessageIcon::Exclamation);
}

void CBuilderDlg::addFiles() {
  FileDialogRecord& record = fileDialogRecord_;
  record.title = "Add files...";
  record.filters = {{"*.SMC", "*.SMC"}, {"*.*", "*.*"}, {kArchiveFilter, kArchivePatterns}};
  record.initialDirectory = settingsFile_.readRomDir();
  record.multiSelect = true;
  record.fileMustExist = true;
  const std::optional<OpenFileChoice> choice = window_.openFileDialog(record);
  if (!choice) return;

  auto directory = std::make_shared<const std::string>(choice->directory);
  addBatch(directory, choice->names);
  (void)settingsFile_.writeRomDir(*directory);
}

void CBuilderDlg::onDropFiles(const std::vector<std::string>& paths) {
  // A cartridge image is no game to add: the user is told how to take it apart instead, and the
  // rest of the drop is left out too, so the list never holds half of what was dropped.
  for (const std::string& path : paths) {
    if (path.size() >= 4 && equalsIgnoringCase(std::string_view(path).substr(path.size() - 4), ".gba")) {
      window_.messageBox(path + " is a cartridge image, not a ROM file, so nothing was added.\n"
                                "To start from the games it holds, take it apart into a working folder with\n"
                                "tarvos-cli extract \"" + path + "\"",
                         "Tarvos", MessageIcon::Exclamation);
      return;
    }
  }
  // Every dropped file is looked for in the directory of the first one.
  std::shared_ptr<const std::string> directory;
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    auto split = splitAtLastSeparator(path);
    if (!split) continue;  // not a full path: nothing to look for
    if (!directory) directory = std::make_shared<const std::string>(split->first);
    names.push_back(std::move(split->second));
  }
  if (!directory) return;
  addBatch(directory, names);
  (void)settingsFile_.writeRomDir(*directory);
}

void CBuilderDlg::removeSelected() {
  int row = window_.selectedRow();
  if (row == -1) return;
  GameEntry* entry = window_.rowData(row);
  runningTotal_ -= static_cast<std::int64_t>(entry->settings.romSize + kGameEstimateOverhead);

  // What the panel held for the removed row is dropped; the store keeps the game's record.
  window_.deleteRow(row);
  std::erase_if(entries_,
                [entry](const std::unique_ptr<GameEntry>& owned) { return owned.get() == entry; });

  if (row >= window_.rowCount()) --row;
  window_.selectRow(row);
  selection_ = row;
  refreshPanel();
  showTotal();
}

void CBuilderDlg::sortByTitle() {
  if (window_.rowCount() == 0) return;
  commitPanel();
  std::vector<GameEntry*> rows = rowEntries();
  std::stable_sort(rows.begin(), rows.end(), [](const GameEntry* a, const GameEntry* b) {
    return compareTitles(titleText(a->settings), titleText(b->settings)) < 0;
  });
  window_.resetRows();
  for (GameEntry* entry : rows) {
    const int index = window_.addRow(listLabel(entry->settings));
    window_.setRowData(index, entry);
  }
  window_.selectRow(0);
  selection_ = 0;
  refreshPanel();
}

void CBuilderDlg::onUpDown(int delta) { moveSelected(delta); }

void CBuilderDlg::moveSelected(int delta) {
  const int row = window_.selectedRow();
  if (row == -1) return;
  // The neighbour is taken out and put back on the other side of the selected row; the list
  // keeps the selected row selected through both steps. Nothing is committed or refreshed.
  int neighbour;
  if (delta < 0) {
    if (row == 0) return;
    neighbour = row - 1;
  } else {
    if (row >= window_.rowCount() - 1) return;
    neighbour = row + 1;
  }
  GameEntry* entry = window_.rowData(neighbour);
  window_.deleteRow(neighbour);
  window_.insertRow(row, listLabel(entry->settings));
  window_.setRowData(row, entry);
  selection_ += neighbour < row ? -1 : 1;
  // The Up and Down keys go on moving the row from the up-down control.
  window_.setFocus(IDC_MOVE);
}

}  // namespace tarvos
