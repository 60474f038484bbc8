#pragma once
// The window operations the builder's rules need, addressed by control id. Four implementations
// exist: the Qt window (qt/qt_window.h), the Win32 window (win32/win32_window.h), the web page's
// window (web/web_window.h) and an in-memory one used by the tests of the rules.
//
// Semantics the rules rely on:
// - A selection the program makes (setCurSel) is never reported as a selection change.
// - Deleting a row above the selected row, or inserting one at or above it, shifts the selected
//   index by one so that the same row stays selected; changes below it leave it alone.
//   Deleting the selected row leaves no row selected.
// - getText(id, limit) gives at most limit - 1 characters.
// - Texts are 8-bit: what setText stores, getText gives back byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"

namespace tarvos {

// Control ids of the dialog.
enum ControlId : int {
  IDC_GAME_LIST = 1000,
  IDC_ADD_FILES = 1002,
  IDC_SRAM = 1007,
  IDC_MODE21 = 1008,
  IDC_PAL = 1009,
  IDC_SCROLL_ADDRESS1 = 1013,
  IDC_SCROLL_ADDRESS2 = 1014,
  IDC_SAVE = 1020,
  IDC_TITLE = 1023,
  IDC_REMOVE = 1026,
  IDC_FILE_NAME = 1029,
  IDC_16BIT = 1031,
  IDC_EVEN_MORE_SETTINGS = 1032,
  IDC_ROM_SIZE = 1035,
  IDC_TOTAL = 1036,
  IDC_REMEMBER_LIST = 1039,
  IDC_SORT = 1040,
  IDC_QUICK_BUILD = 1043,
  IDC_MOVE = 1047,
  IDC_SCROLL_SCALE = 1049,
  IDC_SCROLL_OFFSET = 1050,
  IDC_MORE_SETTINGS = 1051,
  IDC_DIFFERENCE = 1053,
  IDC_EVEN_MORE_LABEL = 1054,
};

// Command sent for the Enter key while no push button has the focus (the platform's IDOK).
inline constexpr int kCommandOk = 1;

// Notifications carried with a command (named apart from the platform's macros).
// DeleteKey comes from the game list when the Delete key is pressed in it.
enum class Notification { Clicked, SelectionChanged, KillFocus, None, DeleteKey };

enum class MessageIcon { None, Stop, Exclamation };

// The one file-dialog record that the Add files and save dialogs share: each sets the fields
// it uses; the rest, the filter index above all, stays as the previous dialog left it.
struct FileDialogRecord {
  std::string title;                                         // empty: the platform's default
  std::vector<std::pair<std::string, std::string>> filters;  // (display text, pattern)
  int filterIndex = 0;  // 1-based; 0 the first; left by a dialog for the next one
  std::string initialDirectory;
  std::string defaultExtension;  // appended to a name typed without extension
  bool multiSelect = false;
  bool fileMustExist = false;
  // A save dialog asks before it gives the path of a file that exists already.
  bool confirmOverwrite = false;
};

// What a confirmed open dialog gives: the directory and the chosen names in the dialog's order.
struct OpenFileChoice {
  std::string directory;
  std::vector<std::string> names;
};

// The calls a window makes into the builder's rules.
class WindowEvents {
public:
  virtual ~WindowEvents() = default;
  virtual void onInitDialog() = 0;
  // A command from a control, or kCommandOk with Notification::None for the Enter key.
  virtual void onCommand(int controlId, Notification notification) = 0;
  // Full paths of files dropped on the game list, in drop order.
  virtual void onDropFiles(const std::vector<std::string>& paths) = 0;
  // The up-down control proposes a change of delta (-1 up, +1 down).
  virtual void onUpDown(int delta) = 0;
  // A close request: close box, system menu, Alt+F4 or a posted close.
  virtual void onClose() = 0;
  // The Escape key: ends the dialog without passing through onClose.
  virtual void onCancel() = 0;
};

class WindowLayer {
public:
  virtual ~WindowLayer() = default;

  // The window.
  // Creates the window, calls events.onInitDialog(), shows it and runs until endDialog().
  virtual void runModal(WindowEvents& events) = 0;
  virtual void setWindowTitle(const std::string& title) = 0;
  virtual void endDialog() = 0;
  // Queues onClose to run after the current handler has returned.
  virtual void postClose() = 0;

  // The game list.
  virtual int addRow(const std::string& label) = 0;  // gives the new row's index
  virtual void insertRow(int index, const std::string& label) = 0;
  virtual void deleteRow(int index) = 0;
  virtual void resetRows() = 0;
  virtual int rowCount() const = 0;
  virtual void setRowData(int index, GameEntry* entry) = 0;
  virtual GameEntry* rowData(int index) const = 0;
  virtual int selectedRow() const = 0;    // -1 for none
  virtual void selectRow(int index) = 0;  // -1 selects none; never reported as a change

  // Controls.
  virtual void setText(int controlId, const std::string& text) = 0;
  virtual std::string getText(int controlId, int limit) const = 0;
  virtual void setTextLimit(int controlId, int limit) = 0;
  virtual void enable(int controlId, bool enabled) = 0;
  virtual bool isEnabled(int controlId) const = 0;
  virtual void setCheck(int controlId, bool checked) = 0;
  virtual bool isChecked(int controlId) const = 0;
  virtual void setFocus(int controlId) = 0;

  // Feedback.
  // An empty caption shows the application's name.
  virtual void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  virtual void beep() = 0;
  virtual void beginWaitCursor() = 0;
  virtual void endWaitCursor() = 0;

  // File dialogs; both update record.filterIndex with the filter the user left selected.
  virtual std::optional<OpenFileChoice> openFileDialog(FileDialogRecord& record) = 0;
  // path holds the offered name on entry and the chosen full path on success.
  virtual bool saveFileDialog(FileDialogRecord& record, std::string& path) = 0;
};

}  // namespace tarvos
