/*
 * Routes the main window's commands to their actions and keeps the list of games. Entries come in
 * through appendRows, which gives each one a row in the window, adds its estimate to runningTotal_
 * and keeps ownership in entries_. The window's rows hold plain pointers to those entries, so
 * selectedEntry and rowEntries ask the window which entry stands where.
 */
#include "ui/builder_dlg.h"

#include <cstdio>

#include "ui/remembered_list_ahead.h"

namespace tarvos {

CBuilderDlg::CBuilderDlg(WindowLayer& window, SettingsDatabase& database)
    : window_(window), database_(database) {}

CBuilderDlg::~CBuilderDlg() = default;

void CBuilderDlg::setRememberedListAhead(std::unique_ptr<RememberedListAhead> ahead) {
  listAhead_ = std::move(ahead);
}

void CBuilderDlg::onCommand(int controlId, Notification notification) {
  // Enter while no push button has the focus: swallowed, so it never ends the dialog.
  if (controlId == kCommandOk) return;
  const bool clicked = notification == Notification::Clicked;
  switch (controlId) {
    case IDC_ADD_FILES:
      if (clicked) addFiles();
      break;
    case IDC_REMOVE:
      if (clicked) removeSelected();
      break;
    case IDC_GAME_LIST:
      if (notification == Notification::SelectionChanged) selectionChanged();
      // The Delete key in the list does what the Remove button does.
      if (notification == Notification::DeleteKey) removeSelected();
      break;
    case IDC_TITLE:
      if (notification == Notification::KillFocus) titleFocusLost();
      break;
    case IDC_SAVE:
      if (clicked) build(false);
      break;
    case IDC_SORT:
      if (clicked) sortByTitle();
      break;
    case IDC_DIFFERENCE:
      if (clicked) differenceClicked();
      break;
    case IDC_QUICK_BUILD:
      if (clicked) build(true);
      break;
    default:
      break;
  }
}

void CBuilderDlg::showTotal() {
  if (runningTotal_ < static_cast<std::int64_t>(kCartridgeCapacity)) {
    char text[32];
    // Whole units of 1024 bytes, rounded down: 1,572,864 bytes show as 1536k.
    std::snprintf(text, sizeof text, "%ik", static_cast<int>(runningTotal_ / 1024));
    window_.setText(IDC_TOTAL, text);
  } else {
    window_.setText(IDC_TOTAL, "TOO BIG!");
  }
}

void CBuilderDlg::appendRow(std::unique_ptr<GameEntry> entry) {
  std::vector<std::unique_ptr<GameEntry>> entries;
  entries.push_back(std::move(entry));
  appendRows(std::move(entries));
}

void CBuilderDlg::appendRows(std::vector<std::unique_ptr<GameEntry>> entries) {
  if (entries.empty()) return;
  for (std::unique_ptr<GameEntry>& entry : entries) {
    // The plain pointer is taken before the move below empties entry; the GameEntry itself stays
    // where it is, so the row's pointer holds while entries_ owns it.
    GameEntry* row = entry.get();
    const int index = window_.addRow(listLabel(*row));
    window_.setRowData(index, row);
    entries_.push_back(std::move(entry));
    runningTotal_ += static_cast<std::int64_t>(row->settings.romSize + kGameEstimateOverhead);
  }
  showTotal();
  // -1 means that no row is selected. The first rows added then select row 0 and refresh the
  // panel; later ones leave the selection alone.
  if (selection_ == -1) {
    window_.selectRow(0);
    selection_ = 0;
    refreshPanel();
  }
}

// Follows the order of the window's rows, not that of entries_; build passes the games on in this
// order.
std::vector<GameEntry*> CBuilderDlg::rowEntries() const {
  std::vector<GameEntry*> rows;
  const int count = window_.rowCount();
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows.push_back(window_.rowData(i));
  return rows;
}

GameEntry* CBuilderDlg::selectedEntry() const {
  return selection_ == -1 ? nullptr : window_.rowData(selection_);
}

}  // namespace tarvos
