#pragma once
// An in-memory window for the tests of the builder's rules: it keeps the list, the controls'
// texts, checks and enabled states, records what the rules show the user, and answers the file
// dialogs from a script. Operations on rows that do not exist throw, so a rule that addresses a
// row it should not fails its test.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/window_layer.h"

namespace tarvos::test {

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

// What the user does in a file dialog: confirm (with a choice or a path) or cancel, and which
// filter is left selected (none: the record's index stays).
struct OpenAnswer {
  std::optional<OpenFileChoice> choice;
  std::optional<int> filterIndex;
};
// When the record asks for confirmation and the chosen file exists, the dialog asks whether to
// replace it; replaceExisting is the user's answer (no: the dialog gives nothing).
struct SaveAnswer {
  std::optional<std::string> path;  // a name without extension gets the default one appended
  std::optional<int> filterIndex;
  bool replaceExisting = true;
};

class FakeWindow : public WindowLayer {
public:
  FakeWindow();

  // WindowLayer.
  void runModal(WindowEvents& events) override;
  void setWindowTitle(const std::string& title) override { title_ = title; }
  void endDialog() override { ended_ = true; }
  void postClose() override;

  int addRow(const std::string& label) override;
  void insertRow(int index, const std::string& label) override;
  void deleteRow(int index) override;
  void resetRows() override;
  int rowCount() const override { return static_cast<int>(rows_.size()); }
  void setRowData(int index, GameEntry* entry) override;
  GameEntry* rowData(int index) const override;
  int selectedRow() const override { return selected_; }
  void selectRow(int index) override;

  void setText(int controlId, const std::string& text) override { control(controlId).text = text; }
  std::string getText(int controlId, int limit) const override;
  void setTextLimit(int controlId, int limit) override { control(controlId).limit = limit; }
  void enable(int controlId, bool enabled) override { control(controlId).enabled = enabled; }
  bool isEnabled(int controlId) const override { return control(controlId).enabled; }
  void setCheck(int controlId, bool checked) override { control(controlId).checked = checked; }
  bool isChecked(int controlId) const override { return control(controlId).checked; }
  void setFocus(int controlId) override;

  void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void beep() override;
  void beginWaitCursor() override;
  void endWaitCursor() override;

  std::optional<OpenFileChoice> openFileDialog(FileDialogRecord& record) override;
  bool saveFileDialog(FileDialogRecord& record, std::string& path) override;

  // What the user does, as the real window would report it. Each returns false and does
  // nothing when the control is disabled.
  // A click: check boxes toggle first, then the command is sent.
  bool click(WindowEvents& events, int controlId);
  // Typing replaces the text, cut to the edit's limit when one is set.
  bool type(int controlId, const std::string& text);
  // Selecting a row by hand is reported as a selection change.
  void userSelectRow(WindowEvents& events, int index);
  // The Delete key pressed in the game list.
  void pressDelete(WindowEvents& events) { events.onCommand(IDC_GAME_LIST, Notification::DeleteKey); }
  // The focus leaves the title edit.
  void leaveTitle(WindowEvents& events);
  // Runs the closes that were posted, as the message loop would once the handler has returned.
  void deliverPostedCloses(WindowEvents& events);

  // Scripted answers, used in order; a dialog with no answer left is cancelled.
  std::deque<OpenAnswer> openAnswers;
  std::deque<SaveAnswer> saveAnswers;
  // Runs inside runModal after onInitDialog, standing for the user's session.
  std::function<void(FakeWindow&, WindowEvents&)> session;

  // What was seen.
  const std::string& title() const { return title_; }
  bool ended() const { return ended_; }
  int postedCloses() const { return postedCloses_; }
  int beeps() const { return beeps_; }
  int focus() const { return focus_; }
  int waitCursorDepth() const { return waitDepth_; }
  const std::vector<ShownMessage>& messages() const { return messages_; }
  // Feedback calls in order: "wait", "endwait", "message:<text>", "beep", "postclose",
  // "open-dialog", "save-dialog", "replace?:<path>" (the save dialog asked before replacing).
  const std::vector<std::string>& log() const { return log_; }
  // The shared record as each dialog found it when it opened, and the save dialog's offered name.
  const std::vector<FileDialogRecord>& openDialogs() const { return openDialogs_; }
  const std::vector<FileDialogRecord>& saveDialogs() const { return saveDialogs_; }
  const std::vector<std::string>& offeredSaveNames() const { return offeredSaveNames_; }
  std::string rowLabel(int index) const;
  std::vector<std::string> rowLabels() const;
  int textLimit(int controlId) const { return control(controlId).limit; }

private:
  struct Control {
    std::string text;
    int limit = 0;  // 0: none
    bool enabled = true;
    bool checked = false;
  };
  struct Row {
    std::string label;
    GameEntry* entry = nullptr;
  };
  Control& control(int controlId);
  const Control& control(int controlId) const;
  void checkRow(int index) const;

  std::map<int, Control> controls_;
  std::vector<Row> rows_;
  int selected_ = -1;
  int focus_ = IDC_GAME_LIST;
  std::string title_;
  bool ended_ = false;
  int postedCloses_ = 0;
  int pendingCloses_ = 0;
  int beeps_ = 0;
  int waitDepth_ = 0;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> log_;
  std::vector<FileDialogRecord> openDialogs_;
  std::vector<FileDialogRecord> saveDialogs_;
  std::vector<std::string> offeredSaveNames_;
};

}  // namespace tarvos::test
