// Commands that change the game list: Add files, dropped files, Remove, Sort and the moves.
#include <algorithm>

#include "config/ini_file.h"
#include "cartridge/stand_in_engine.h"
#include "core/make_game_entry.h"
#include "core/soft_patches.h"
#include "files/native_path.h"
#include "files/path.h"
#include "ui/builder_dlg.h"

namespace tarvos {
namespace {

// Every usual extension of a SNES ROM. Every window's open dialog matches patterns in either
// letter case, so "GAME.SFC" shows too.
constexpr const char* kRomFilter = "SNES ROMs";
constexpr const char* kRomPatterns = "*.smc;*.sfc;*.swc;*.fig";
// ROMs packed in archives, offered after the usual filters; shown as its patterns, as they are.
constexpr const char* kArchiveFilter = "*.zip;*.7z;*.gz";
constexpr const char* kArchivePatterns = "*.zip;*.7z;*.gz";

// Whether two file names are the same but for their extensions ("Game.sfc", "Game.bps1"), in
// any letter case.
bool sameBaseName(std::string_view a, std::string_view b) {
  const auto base = [](std::string_view name) {
    std::string lower(name.substr(0, name.find_last_of('.')));
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  };
  return base(a) == base(b);
}

}  // namespace

std::vector<std::string> CBuilderDlg::addBatch(const std::shared_ptr<const std::string>& directory,
                                               const std::vector<std::string>& names) {
  // A file that cannot be opened is left out; the rest of the batch is still added. An archive
  // that is refused adds nothing and is named in one message for the batch.
  std::vector<std::string> notAdded;
  std::string refused;
  std::vector<GameFile> files;
  files.reserve(names.size());
  // Patch files are no games: one of a ROM of the batch is found beside it when that is read;
  // any other attaches to the selected game.
  std::vector<std::string> roms, loosePatches;
  for (const std::string& name : names) (isPatchFileName(name) ? loosePatches : roms).push_back(name);
  std::erase_if(loosePatches, [&](const std::string& patch) {
    return std::any_of(roms.begin(), roms.end(),
                       [&](const std::string& rom) { return sameBaseName(patch, rom); });
  });
  for (const std::string& name : roms) files.push_back({directory, name, {}});
  std::vector<AddedGames> batch =
      makeGameEntriesOfFiles(files, database_, knownEngineSizes(workingDirectory_));
  std::vector<std::unique_ptr<GameEntry>> rows;
  for (std::size_t i = 0; i < roms.size(); ++i) {
    AddedGames& added = batch[i];
    if (added.entries.empty() && added.status.ok()) notAdded.push_back(roms[i]);
    for (auto& entry : added.entries) rows.push_back(std::move(entry));
    if (!added.status.ok()) refused += (refused.empty() ? "" : "\n") + added.status.message();
  }
  const auto firstNew = static_cast<std::size_t>(window_.rowCount());
  appendRows(std::move(rows));
  if (!loosePatches.empty()) {
    if (Status attached = attachPatches(directory, loosePatches); !attached.ok()) {
      refused += (refused.empty() ? "" : "\n") + attached.message();
    }
  }
  const std::vector<GameEntry*> listed = rowEntries();
  const std::vector<const GameEntry*> list(listed.begin(), listed.end());
  // Refusals and notes on games added twice in one message for the batch.
  for (const std::string& note : sameGameNotes(list, firstNew))
    refused += (refused.empty() ? "" : "\n") + note;
  if (!refused.empty()) window_.messageBox(refused, "Tarvos", MessageIcon::Exclamation);
  return notAdded;
}

Status CBuilderDlg::attachPatches(const std::shared_ptr<const std::string>& directory,
                                  const std::vector<std::string>& names) {
  GameEntry* entry = selectedEntry();
  if (!entry || (!entry->member.empty() && !entry->onlyRomOfArchive)) {
    return Status::failure(joinPath(*directory, names.front()) +
                           " is a patch: select the game it is for (a ROM file, or an archive of one ROM), "
                           "then add it again.");
  }
  commitPanel();
  GameFile file{entry->directory, entry->fileName, entry->onlyRomOfArchive ? std::string() : entry->member,
                entry->patches, true};
  for (const std::string& name : names) file.patches.push_back({joinPath(*directory, name), {}});
  std::vector<GameFile> files = {file};
  std::vector<AddedGames> added =
      makeGameEntriesOfFiles(files, database_, knownEngineSizes(workingDirectory_));
  if (!added[0].status.ok()) return added[0].status;
  if (added[0].entries.size() != 1) return Status::failure("Can't read " + romPath(*entry) + " again.");
  // The patched game takes the row of the unpatched one.
  std::unique_ptr<GameEntry> patched = std::move(added[0].entries[0]);
  const int row = selection_;
  runningTotal_ += static_cast<std::int64_t>(patched->settings.romSize) -
                   static_cast<std::int64_t>(entry->settings.romSize);
  window_.deleteRow(row);
  window_.insertRow(row, listLabel(*patched));
  window_.setRowData(row, patched.get());
  window_.selectRow(row);
  std::erase_if(entries_, [entry](const std::unique_ptr<GameEntry>& owned) { return owned.get() == entry; });
  entries_.push_back(std::move(patched));
  refreshPanel();
  showTotal();
  return Status::success();
}

std::vector<std::string> CBuilderDlg::addPaths(const std::vector<std::string>& paths) {
  // Files of one directory in a row are one batch, as a choice in the Add files dialog is; each
  // file is taken from its own directory, and the last directory is the one remembered.
  std::vector<std::string> notAdded;
  std::shared_ptr<const std::string> directory;
  std::vector<std::string> names;
  const auto addNames = [&] {
    if (!directory) return;
    for (const std::string& name : addBatch(directory, names)) notAdded.push_back(joinPath(*directory, name));
    (void)settingsFile_.writeRomDir(*directory);
    names.clear();
  };
  for (const std::string& given : paths) {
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
  return notAdded;
}

void CBuilderDlg::addStartFiles() {
  const std::vector<std::string> notAdded = addPaths(startFiles_);
  startFiles_.clear();
  if (notAdded.empty()) return;
  // Unlike a choice in the dialog, a name on the command line may be mistyped: say which.
  std::string text = notAdded.size() == 1
                         ? "1 file could not be opened and was not added:"
                         : std::to_string(notAdded.size()) + " files could not be opened and were not added:";
  for (const std::string& path : notAdded) text += "\n" + path;
  window_.messageBox(text, "Tarvos", MessageIcon::Exclamation);
}

void CBuilderDlg::addFiles() {
  FileDialogRecord& record = fileDialogRecord_;
  record.title = "Add files...";
  record.filters = {{kRomFilter, kRomPatterns}, {"*.*", "*.*"}, {kArchiveFilter, kArchivePatterns}};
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
  const std::vector<std::uint64_t> engineSizes = knownEngineSizes(workingDirectory_);
  for (const std::string& path : paths) {
    if (isCartridgeImage(path, engineSizes)) {
      window_.messageBox(cartridgeImageRefusal(path), "Tarvos", MessageIcon::Exclamation);
      return;
    }
  }
  // A name without a folder is no file to look for; one that cannot be opened is left out, as
  // in the dialog.
  std::vector<std::string> named;
  for (const std::string& path : paths) {
    if (splitAtLastSeparator(path)) named.push_back(path);
  }
  (void)addPaths(named);
}

void CBuilderDlg::removeSelected() {
  int row = window_.selectedRow();
  if (row == -1) return;
  GameEntry* entry = window_.rowData(row);
  runningTotal_ -= static_cast<std::int64_t>(entry->settings.romSize + kGameEstimateOverhead);

  // What the panel held for the removed row is dropped; the store keeps the game's record.
  window_.deleteRow(row);
  std::erase_if(entries_, [entry](const std::unique_ptr<GameEntry>& owned) { return owned.get() == entry; });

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
    const int index = window_.addRow(listLabel(*entry));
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
  window_.insertRow(row, listLabel(*entry));
  window_.setRowData(row, entry);
  selection_ += neighbour < row ? -1 : 1;
  // The Up and Down keys go on moving the row from the up-down control.
  window_.setFocus(IDC_MOVE);
}

}  // namespace tarvos
