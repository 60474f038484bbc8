/*
 * Simulates a window and its user in memory. The code under test changes rows and controls through
 * the window layer, while a test plays the user and sends notifications back through WindowEvents.
 * Both sides share the same state, so a handler sees what the user has just done. Dialog answers
 * come from queues that a test fills beforehand, and one log keeps the order of feedback across
 * different kinds of calls.
 */
#include "ui/fake_window.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tarvos::test {
namespace {

// Clicking toggles just these ids; a new check box must be added here as well as to the
// constructor's list.
const std::set<int> kCheckBoxes{IDC_SRAM, IDC_MODE21, IDC_PAL, IDC_16BIT, IDC_REMEMBER_LIST, IDC_DIFFERENCE};

// A file name without a dot has no extension.
bool hasExtension(const std::string& path) {
  // A dot in a directory name does not count: "a.b/game" has no extension, while "a.b/game.smc"
  // has one.
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

FakeWindow::FakeWindow() {
  // This set is fixed after construction. Any other id makes control() throw, so a mistyped or
  // foreign id fails the test.
  for (int id : {IDC_GAME_LIST,
                 IDC_ADD_FILES,
                 IDC_SRAM,
                 IDC_MODE21,
                 IDC_PAL,
                 IDC_SCROLL_ADDRESS1,
                 IDC_SCROLL_ADDRESS2,
                 IDC_SAVE,
                 IDC_TITLE,
                 IDC_REMOVE,
                 IDC_FILE_NAME,
                 IDC_16BIT,
                 IDC_EVEN_MORE_SETTINGS,
                 IDC_ROM_SIZE,
                 IDC_TOTAL,
                 IDC_REMEMBER_LIST,
                 IDC_SORT,
                 IDC_QUICK_BUILD,
                 IDC_MOVE,
                 IDC_SCROLL_SCALE,
                 IDC_SCROLL_OFFSET,
                 IDC_MORE_SETTINGS,
                 IDC_DIFFERENCE,
                 IDC_EVEN_MORE_LABEL}) {
    controls_[id] = Control{};
  }
}

FakeWindow::Control& FakeWindow::control(int controlId) {
  auto it = controls_.find(controlId);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::to_string(controlId));
  return it->second;
}

const FakeWindow::Control& FakeWindow::control(int controlId) const {
  auto it = controls_.find(controlId);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::to_string(controlId));
  return it->second;
}

void FakeWindow::checkRow(int index) const {
  if (index < 0 || index >= rowCount()) throw std::out_of_range("no row " + std::to_string(index));
}

void FakeWindow::runModal(WindowEvents& events) {
  events.onInitDialog();
  // The session is skipped if initialisation already ended the dialog. There is no message loop:
  // the call returns after the posted closes, even if nothing ended the dialog.
  if (session && !ended_) session(*this, events);
  deliverPostedCloses(events);
}

void FakeWindow::postClose() {
  // One counter is the running total for tests to check, the other the closes still to be
  // delivered.
  ++postedCloses_;
  ++pendingCloses_;
  log_.push_back("postclose");
}

void FakeWindow::deliverPostedCloses(WindowEvents& events) {
  while (pendingCloses_ > 0 && !ended_) {
    // Counted down before the handler runs, so a close posted from within onClose is kept and
    // delivered by this same loop. Once the dialog has ended, the remaining ones stay pending.
    --pendingCloses_;
    events.onClose();
  }
}

int FakeWindow::addRow(const std::string& label) {
  rows_.push_back(Row{label, nullptr});
  return rowCount() - 1;
}

void FakeWindow::insertRow(int index, const std::string& label) {
  // An index equal to the row count is allowed and appends.
  if (index < 0 || index > rowCount()) throw std::out_of_range("insert at " + std::to_string(index));
  rows_.insert(rows_.begin() + index, Row{label, nullptr});
  // Keeps the same row selected: with row 2 selected, inserting at 2 moves the selection to 3.
  if (selected_ != -1 && index <= selected_) ++selected_;
}

void FakeWindow::deleteRow(int index) {
  checkRow(index);
  rows_.erase(rows_.begin() + index);
  // Deleting the selected row leaves no selection rather than picking a neighbour. With row 3
  // selected, deleting row 1 moves the selection to 2. No notification is sent in either case.
  if (index == selected_) {
    selected_ = -1;
  } else if (index < selected_) {
    --selected_;
  }
}

void FakeWindow::resetRows() {
  rows_.clear();
  selected_ = -1;
}

void FakeWindow::setRowData(int index, GameEntry* entry) {
  checkRow(index);
  rows_[static_cast<std::size_t>(index)].entry = entry;
}

GameEntry* FakeWindow::rowData(int index) const {
  checkRow(index);
  return rows_[static_cast<std::size_t>(index)].entry;
}

void FakeWindow::selectRow(int index) {
  // -1 clears the selection. Unlike userSelectRow, a change made by the program is not reported to
  // the events.
  if (index != -1) checkRow(index);
  selected_ = index;
}

std::string FakeWindow::rowLabel(int index) const {
  checkRow(index);
  return rows_[static_cast<std::size_t>(index)].label;
}

std::vector<std::string> FakeWindow::rowLabels() const {
  std::vector<std::string> labels;
  for (const Row& row : rows_) labels.push_back(row.label);
  return labels;
}

std::string FakeWindow::getText(int controlId, int limit) const {
  const std::string& text = control(controlId).text;
  if (limit <= 0) return std::string();
  // The limit counts a terminating null, as a Windows text buffer does: a limit of 5 returns at
  // most 4 characters.
  return text.substr(0, static_cast<std::size_t>(limit - 1));
}

void FakeWindow::setFocus(int controlId) {
  // Called only for its check, which throws on an unknown id before the focus changes.
  control(controlId);
  focus_ = controlId;
}

void FakeWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  messages_.push_back(ShownMessage{text, caption, icon});
  log_.push_back("message:" + text);
}

void FakeWindow::beep() {
  ++beeps_;
  log_.push_back("beep");
}

void FakeWindow::beginWaitCursor() {
  ++waitDepth_;
  log_.push_back("wait");
}

void FakeWindow::endWaitCursor() {
  // Catches an unbalanced end at once; a missing one shows as a depth above zero afterwards.
  if (waitDepth_ == 0) throw std::logic_error("wait cursor ended without having begun");
  --waitDepth_;
  log_.push_back("endwait");
}

std::optional<OpenFileChoice> FakeWindow::openFileDialog(FileDialogRecord& record) {
  // Copied before the answer is applied, so the test sees the record as it was offered.
  openDialogs_.push_back(record);
  log_.push_back("open-dialog");
  if (openAnswers.empty()) return std::nullopt;
  OpenAnswer answer = std::move(openAnswers.front());
  openAnswers.pop_front();
  // Applied even when the answer holds no choice, so a cancelled dialog can still change the
  // filter index in the caller's record.
  if (answer.filterIndex) record.filterIndex = *answer.filterIndex;
  return answer.choice;
}

bool FakeWindow::saveFileDialog(FileDialogRecord& record, std::string& path) {
  saveDialogs_.push_back(record);
  // On entry path holds the suggested name; it is overwritten only when the function returns true.
  offeredSaveNames_.push_back(path);
  log_.push_back("save-dialog");
  if (saveAnswers.empty()) return false;
  SaveAnswer answer = std::move(saveAnswers.front());
  saveAnswers.pop_front();
  if (answer.filterIndex) record.filterIndex = *answer.filterIndex;
  if (!answer.path) return false;
  std::string chosen = *answer.path;
  // Must come before the existence check, so that the final name is tested: "game" with default
  // extension "smc" is looked up as "game.smc".
  if (!hasExtension(chosen) && !record.defaultExtension.empty()) chosen += "." + record.defaultExtension;
  std::error_code error;
  // With the error code overload a failed lookup does not throw; it counts as no existing file.
  if (record.confirmOverwrite && std::filesystem::exists(chosen, error)) {
    log_.push_back("replace?:" + chosen);
    if (!answer.replaceExisting) return false;
  }
  path = chosen;
  return true;
}

bool FakeWindow::click(WindowEvents& events, int controlId) {
  Control& c = control(controlId);
  if (!c.enabled) return false;
  if (kCheckBoxes.contains(controlId)) c.checked = !c.checked;
  // Set before the command is sent, so a handler that moves the focus has the last word.
  focus_ = controlId;
  events.onCommand(controlId, Notification::Clicked);
  return true;
}

bool FakeWindow::type(int controlId, const std::string& text) {
  Control& c = control(controlId);
  if (!c.enabled) return false;
  // The limit cuts typed text only, not setText: with a limit of 4, "12345" becomes "1234". No
  // notification follows.
  c.text = c.limit > 0 ? text.substr(0, static_cast<std::size_t>(c.limit)) : text;
  return true;
}

void FakeWindow::userSelectRow(WindowEvents& events, int index) {
  checkRow(index);
  selected_ = index;
  // Sent even if the row was already selected.
  events.onCommand(IDC_GAME_LIST, Notification::SelectionChanged);
}

void FakeWindow::leaveTitle(WindowEvents& events) {
  // The focus has already moved to the list when the handler runs, and a handler may move it
  // again.
  focus_ = IDC_GAME_LIST;
  events.onCommand(IDC_TITLE, Notification::KillFocus);
}

}  // namespace tarvos::test
