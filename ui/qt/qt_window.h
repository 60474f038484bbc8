#pragma once
// The builder's window on Qt Widgets: template 102's controls made from the template table and
// the WindowLayer operations mapped onto them. Widget events become WindowEvents calls; the
// rules themselves live elsewhere.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/dialog_units.h"
#include "ui/qt/file_dialogs.h"
#include "ui/window_layer.h"

class QDialog;
class QListWidget;
class QWidget;

namespace tarvos::qt {

class GameListWidget;
class TemplateDialog;

// A message box as the rules asked for it; the caption is the one shown (never empty).
struct MessageBoxCall {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};
using MessageBoxHook = std::function<void(const MessageBoxCall&)>;

class QtWindow final : public WindowLayer {
public:
  // Needs a QApplication. Creates the window's widgets; runModal shows them.
  QtWindow();
  ~QtWindow() override;
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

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

  // Hooks that take the place of modal boxes and dialogs, so that a run can be driven without
  // anyone at the screen (tests, the screenshot). Unset, the real boxes and dialogs show.
  void setFileDialogAnswerer(FileDialogAnswerer answerer) { answerer_ = std::move(answerer); }
  void setMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }
  void setBeepHook(std::function<void()> hook) { beepHook_ = std::move(hook); }

  // The widgets, for tests and the screenshot.
  QDialog* dialog() const;
  QListWidget* gameList() const;
  QWidget* control(int controlId) const;  // nullptr for an unknown id
  // The widget made for the template's control at this position (0 to 30).
  QWidget* templateControl(int position) const {
    return templateControls_.at(static_cast<std::size_t>(position));
  }
  const DialogBaseUnits& baseUnits() const { return baseUnits_; }

private:
  void createControls();
  // Shows a box over the window, or centred on the screen while the window is not shown.
  void showMessageBox(const MessageBoxCall& call);
  void showPendingMessageBoxes();
  // Runs a call into the rules while the window runs and has not ended.
  void deliver(const std::function<void(WindowEvents&)>& call);

  std::unique_ptr<TemplateDialog> dialog_;
  GameListWidget* list_ = nullptr;
  std::vector<QWidget*> templateControls_;
  std::map<int, QWidget*> controls_;
  DialogBaseUnits baseUnits_{};
  WindowEvents* events_ = nullptr;
  int waitCursors_ = 0;
  std::string fileNameText_;  // the bytes last shown as the selected game's file name
  // Boxes asked for while the window starts; they show once it is on the screen.
  std::vector<MessageBoxCall> pendingBoxes_;
  bool starting_ = false;
  FileDialogAnswerer answerer_;
  MessageBoxHook messageBoxHook_;
  std::function<void()> beepHook_;
};

}  // namespace tarvos::qt
