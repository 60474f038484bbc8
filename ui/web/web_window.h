#pragma once
// The builder's window as a web page: template 102's controls are made in the page's DOM by the
// page's script (site/page-window.js), and each WindowLayer operation calls that script. The page
// queues what the user does; runModal takes one queued event at a time and hands it to the
// rules, waiting in between (through Asyncify) so that the browser keeps running the page.
// Message boxes and file dialogs wait the same way for the user's answer, so the rules see
// them return as they would on a desktop. Files the user chooses, drops or uploads are copied
// into the working folder here, once the page has staged them.
#include <string>
#include <vector>

#include "ui/window_layer.h"

namespace tarvos::web {

class WebWindow final : public WindowLayer {
public:
  // workingDirectory is the folder of the browser's storage the page copies chosen files into.
  explicit WebWindow(std::string workingDirectory);

  // WindowLayer.
  void runModal(WindowEvents& events) override;
  void setWindowTitle(const std::string& title) override;
  void endDialog() override;
  void postClose() override;

  int addRow(const std::string& label) override;
  void insertRow(int index, const std::string& label) override;
  void deleteRow(int index) override;
  void resetRows() override;
  int rowCount() const override;
  void setRowData(int index, GameEntry* entry) override;
  GameEntry* rowData(int index) const override;
  int selectedRow() const override;
  void selectRow(int index) override;

  void setText(int controlId, const std::string& text) override;
  std::string getText(int controlId, int limit) const override;
  void setTextLimit(int controlId, int limit) override;
  void enable(int controlId, bool enabled) override;
  bool isEnabled(int controlId) const override;
  void setCheck(int controlId, bool checked) override;
  bool isChecked(int controlId) const override;
  void setFocus(int controlId) override;

  void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void beep() override;
  void beginWaitCursor() override;
  void endWaitCursor() override;

  std::optional<OpenFileChoice> openFileDialog(FileDialogRecord& record) override;
  bool saveFileDialog(FileDialogRecord& record, std::string& path) override;

private:
  void createControls();
  // Hands one queued event to the rules.
  void dispatch(WindowEvents& events, int kind, int controlId, int value);
  // Copies a batch of staged files into the working folder (staged_files.h), says which were
  // not copied, and gives the names of those copied.
  std::vector<std::string> storeStaged(int batch, bool asGames);

  std::string workingDirectory_;
  std::vector<GameEntry*> rowData_;  // the rows' entries, in list order
  bool ended_ = false;
  bool closePosted_ = false;
  std::string buildOutput_;  // the image the build under way writes, for the download
  int waitCursors_ = 0;
};

}  // namespace tarvos::web
