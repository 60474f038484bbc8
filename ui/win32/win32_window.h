#pragma once
// The builder's window on Win32: dialog template 102 from the program's resources, run as a
// modal dialog, with the WindowLayer operations mapped onto control messages. Window messages
// become WindowEvents calls; the rules themselves live elsewhere.
#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_layer.h"

namespace tarvos::win32 {

// A message box as the rules asked for it; the caption is the one shown (never empty).
struct MessageBoxCall {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};
using MessageBoxHook = std::function<void(const MessageBoxCall&)>;

enum class FileDialogKind { Open, Save };
// Takes the place of GetOpenFileNameW / GetSaveFileNameW: gets the shared record as the window
// filled it and answers as the dialog would (lpstrFile, nFileOffset, nFilterIndex), giving
// whether the user confirmed.
using FileDialogAnswerer = std::function<bool(FileDialogKind, OPENFILENAMEW&)>;

// The name shown as the caption of a message box that has none of its own.
inline constexpr const char* kApplicationName = "Tarvos";

class Win32Window final : public WindowLayer {
public:
  // Uses the dialog template and icons of the running program's resources.
  Win32Window();
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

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
  // Runs the step once the window is shown and its message loop runs (set before runModal).
  void whenRunning(std::function<void()> step) { runningSteps_.push_back(std::move(step)); }

  // The window while it exists (between its creation and its end), else nullptr.
  HWND dialog() const { return dialog_; }
  HWND control(int controlId) const;  // nullptr for an unknown id
  // Whether the window runs and has not been ended.
  bool running() const { return dialog_ != nullptr && !ended_; }
  // Whether the last runModal could not create the window (it then showed why).
  bool failedToStart() const { return failedToStart_; }
  int waitCursorDepth() const { return waitCursors_; }
  // The tooltip control of the file-name static, while the window exists.
  HWND fileNameTooltip() const { return fileNameTip_; }
  // The shared file dialog record, as the last dialog left it.
  const OPENFILENAMEW& fileDialogRecord() const { return fileDialog_; }

private:
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                   DWORD_PTR self);
  // The title edit takes neither "|" nor characters beyond Latin-1, typed or pasted.
  static LRESULT CALLBACK titleProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR subclassId, DWORD_PTR unused);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  void initDialog(HWND window);
  void centre();
  void command(int id, int code, HWND from);
  // Shows a box over the window (centred over it), or centred on the screen without one.
  void showMessageBox(const MessageBoxCall& call);
  void showPendingMessageBoxes();
  // The file-name static: the name, shortened in the middle to fit, and the whole as its tooltip.
  void showFileName(const std::string& name);
  void dropFiles(HDROP drop);
  // Runs a call into the rules while the window runs and has not ended.
  void deliver(const std::function<void(WindowEvents&)>& call);
  // Fills the shared record's fields that the record of the rules sets; shows the dialog or asks
  // the answerer.
  bool runFileDialog(FileDialogKind kind, FileDialogRecord& record);

  HINSTANCE instance_;
  HWND dialog_ = nullptr;
  WindowEvents* events_ = nullptr;
  bool ended_ = false;
  bool failedToStart_ = false;
  HICON applicationIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HICON addIcon_ = nullptr;
  HICON removeIcon_ = nullptr;
  int waitCursors_ = 0;
  HCURSOR cursorBeforeWait_ = nullptr;
  std::vector<std::function<void()>> runningSteps_;
  // Boxes asked for while the window starts; they show once it is on the screen.
  std::vector<MessageBoxCall> pendingBoxes_;
  bool starting_ = false;
  std::string fileNameText_;  // the whole name the file-name static stands for
  HWND fileNameTip_ = nullptr;
  std::wstring fileNameTipText_;

  // One OPENFILENAMEW for both file dialogs, with the storage its pointers refer to.
  OPENFILENAMEW fileDialog_{};
  std::wstring fileDialogTitle_;
  std::wstring fileDialogFilter_;
  std::wstring fileDialogDirectory_;
  std::wstring fileDialogExtension_;
  std::vector<wchar_t> fileNames_;

  FileDialogAnswerer answerer_;
  MessageBoxHook messageBoxHook_;
  std::function<void()> beepHook_;
};

}  // namespace tarvos::win32
