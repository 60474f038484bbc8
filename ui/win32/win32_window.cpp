#include "ui/win32/win32_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "core/game.h"
#include "files/wide_text.h"
#include "ui/win32/file_dialog_buffer.h"
#include "ui/win32/latin1_text.h"
#include "ui/win32/resource.h"

namespace tarvos::win32 {
namespace {

// Posted to the window once it shows, to run the steps of whenRunning.
constexpr UINT kRunStepsMessage = WM_APP + 1;
// Posted to the window once it shows, to show what the start-up had to say.
constexpr UINT kShowBoxesMessage = WM_APP + 2;

// A message box centres itself on the screen; this hook moves it over its owner as it appears.
HWND boxOwner = nullptr;
HHOOK boxHook = nullptr;

LRESULT CALLBACK centreBoxOverOwner(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    RECT owner{};
    RECT frame{};
    if (boxOwner != nullptr && GetWindowRect(boxOwner, &owner) && GetWindowRect(box, &frame)) {
      const LONG width = frame.right - frame.left;
      const LONG height = frame.bottom - frame.top;
      SetWindowPos(box, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                   owner.top + (owner.bottom - owner.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    boxOwner = nullptr;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The text shortened in the middle with an ellipsis so that it fits width pixels in the font.
std::wstring elidedInTheMiddle(HDC dc, const std::wstring& text, int width) {
  const auto widthOf = [dc](const std::wstring& shown) {
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    return size.cx;
  };
  if (widthOf(text) <= width) return text;
  const auto shortened = [&text](std::size_t kept) {
    const std::size_t front = (kept + 1) / 2;
    return text.substr(0, front) + L"\u2026" + text.substr(text.size() - (kept - front));
  };
  // The most characters kept that still fit.
  std::size_t low = 0;
  std::size_t high = text.size() - 1;
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (widthOf(shortened(middle)) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return shortened(low);
}

// Size of the file-name buffer in characters: room for a large multiple choice. A choice that
// does not fit is reported, not taken for a cancel.
constexpr std::size_t kOpenBufferSize = 65536;
// Size of the path buffer of the save dialog: long paths are allowed.
constexpr std::size_t kSaveBufferSize = 32768;

HICON loadIcon(HINSTANCE instance, int id, int size) {
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// The up-down control's width in the template. Some up-down implementations give a control
// without a buddy a default width of their own when it is made; the template's width is put back.
constexpr int kUpDownWidthUnits = 11;

void keepTemplateWidth(HWND dialog, HWND control, int widthUnits) {
  if (control == nullptr) return;
  RECT size{0, 0, widthUnits, 0};
  MapDialogRect(dialog, &size);
  RECT shown{};
  GetWindowRect(control, &shown);
  if (shown.right - shown.left == size.right) return;
  SetWindowPos(control, nullptr, 0, 0, size.right, shown.bottom - shown.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Win32Window* windowOf(HWND dialog) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// A dialog procedure gives a message's result through DWLP_MSGRESULT.
INT_PTR handledWithResult(HWND dialog, LONG_PTR result) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

Win32Window::Win32Window() : instance_(GetModuleHandleW(nullptr)) {
  applicationIcon_ = loadIcon(instance_, IDI_TARVOS, GetSystemMetrics(SM_CXICON));
  smallIcon_ = loadIcon(instance_, IDI_TARVOS, GetSystemMetrics(SM_CXSMICON));
  // The buttons align their image to the top-left corner: the picture sits in the top-left
  // 16 x 16 pixels of the 32 x 32 image.
  addIcon_ = loadIcon(instance_, IDI_ADD_FILES, 32);
  removeIcon_ = loadIcon(instance_, IDI_REMOVE, 32);
  fileDialog_.lStructSize = sizeof fileDialog_;
}

Win32Window::~Win32Window() {
  while (waitCursors_ > 0) endWaitCursor();
  for (HICON icon : {applicationIcon_, smallIcon_, addIcon_, removeIcon_}) {
    if (icon != nullptr) DestroyIcon(icon);
  }
}

HWND Win32Window::control(int controlId) const {
  return dialog_ == nullptr ? nullptr : GetDlgItem(dialog_, controlId);
}

// The window.

void Win32Window::runModal(WindowEvents& events) {
  events_ = &events;
  ended_ = false;
  failedToStart_ = false;
  const INT_PTR result = DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_BUILDER), nullptr,
                                         &Win32Window::dialogProc, reinterpret_cast<LPARAM>(this));
  const DWORD error = GetLastError();
  events_ = nullptr;
  dialog_ = nullptr;
  fileNameTip_ = nullptr;  // destroyed with the window it belongs to
  // A window that ended before it showed still says what it had to say, centred on the screen.
  showPendingMessageBoxes();
  if (result == -1) {
    // The template or a control class is missing: say so instead of ending as if the user had.
    failedToStart_ = true;
    messageBox("Tarvos cannot open its window (error " + std::to_string(error) + ").", "", MessageIcon::Stop);
  }
}

INT_PTR CALLBACK Win32Window::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32Window*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    self->initDialog(window);
    // TRUE: the dialog gives the focus to its first control that takes it, the game list.
    return TRUE;
  }
  Win32Window* self = windowOf(window);
  if (self == nullptr) return FALSE;
  const INT_PTR result = self->handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) self->dialog_ = nullptr;
  return result;
}

void Win32Window::initDialog(HWND window) {
  dialog_ = window;
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(applicationIcon_));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  SendMessageW(control(IDC_ADD_FILES), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(addIcon_));
  SendMessageW(control(IDC_REMOVE), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(removeIcon_));

  keepTemplateWidth(window, control(IDC_MOVE), kUpDownWidthUnits);

  SetWindowSubclass(control(IDC_TITLE), &Win32Window::titleProc, 1, 0);

  HWND list = control(IDC_GAME_LIST);
  DragAcceptFiles(list, TRUE);
  SetWindowSubclass(list, &Win32Window::listProc, 1, reinterpret_cast<DWORD_PTR>(this));

  // The whole name of the selected game's file shows as the tooltip of its static, which has to
  // take the mouse for that.
  HWND fileName = control(IDC_FILE_NAME);
  SetWindowLongPtrW(fileName, GWL_STYLE, GetWindowLongPtrW(fileName, GWL_STYLE) | SS_NOTIFY);
  fileNameTip_ =
      CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance_, nullptr);
  if (fileNameTip_ != nullptr) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(fileName);
    fileNameTipText_.clear();
    tool.lpszText = fileNameTipText_.data();
    SendMessageW(fileNameTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(fileNameTip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }

  starting_ = true;
  deliver([](WindowEvents& e) { e.onInitDialog(); });
  starting_ = false;
  if (ended_) return;
  centre();
  if (!pendingBoxes_.empty()) PostMessageW(window, kShowBoxesMessage, 0, 0);
  if (!runningSteps_.empty()) PostMessageW(window, kRunStepsMessage, 0, 0);
}

void Win32Window::centre() {
  RECT frame{};
  GetWindowRect(dialog_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(dialog_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& area = monitor.rcWork;
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  const LONG x = area.left + std::max<LONG>(0, (area.right - area.left - width) / 2);
  const LONG y = area.top + std::max<LONG>(0, (area.bottom - area.top - height) / 2);
  SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == static_cast<UINT_PTR>(IDC_MOVE) && header->code == UDN_DELTAPOS) {
        const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        deliver([delta](WindowEvents& e) { e.onUpDown(delta); });
        return handledWithResult(dialog_, 0);
      }
      return FALSE;
    }
    case WM_CLOSE:
      // Close box, system menu, Alt+F4 and posted closes; not turned into IDCANCEL.
      deliver([](WindowEvents& e) { e.onClose(); });
      return TRUE;
    case WM_SETCURSOR:
      if (waitCursors_ > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return handledWithResult(dialog_, TRUE);
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(applicationIcon_);
    case kShowBoxesMessage:
      showPendingMessageBoxes();
      return TRUE;
    case kRunStepsMessage: {
      std::vector<std::function<void()>> steps;
      steps.swap(runningSteps_);
      for (const auto& step : steps) {
        if (running()) step();
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void Win32Window::command(int id, int code, HWND from) {
  if (from == nullptr) {
    // Commands of the dialog manager: Enter while no push button has the focus, and Escape.
    if (id == IDOK) {
      deliver([](WindowEvents& e) { e.onCommand(kCommandOk, Notification::None); });
    } else if (id == IDCANCEL) {
      deliver([](WindowEvents& e) { e.onCancel(); });
    }
    return;
  }
  Notification notification = Notification::None;
  if (id == IDC_GAME_LIST) {
    if (code != LBN_SELCHANGE) return;
    notification = Notification::SelectionChanged;
  } else if (id == IDC_TITLE) {
    if (code != EN_KILLFOCUS) return;
    notification = Notification::KillFocus;
  } else {
    wchar_t className[16] = {};
    GetClassNameW(from, className, 16);
    if (lstrcmpiW(className, WC_BUTTONW) != 0 || code != BN_CLICKED) return;
    notification = Notification::Clicked;
  }
  deliver([id, notification](WindowEvents& e) { e.onCommand(id, notification); });
}

LRESULT CALLBACK Win32Window::listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR subclassId, DWORD_PTR self) {
  if (message == WM_DROPFILES) {
    reinterpret_cast<Win32Window*>(self)->dropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  // The Delete key in the list does what the Remove button does.
  if (message == WM_KEYDOWN && wParam == VK_DELETE && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0) {
    reinterpret_cast<Win32Window*>(self)->deliver(
        [](WindowEvents& e) { e.onCommand(IDC_GAME_LIST, Notification::DeleteKey); });
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, &Win32Window::listProc, subclassId);
  return DefSubclassProc(list, message, wParam, lParam);
}

namespace {

// Pastes the clipboard's text as a single-line edit does (up to the first line break), without
// the characters a title cannot hold.
void pasteTitleCharacters(HWND edit) {
  if (!OpenClipboard(edit)) return;
  std::wstring kept;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      for (const wchar_t* c = text; *c != L'\0' && *c != L'\r' && *c != L'\n'; ++c) {
        if (isTitleCharacter(*c)) kept.push_back(*c);
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kept.c_str()));
}

}  // namespace

LRESULT CALLBACK Win32Window::titleProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR subclassId, DWORD_PTR) {
  switch (message) {
    case WM_CHAR:
      // Control characters (backspace, Ctrl+A and the like) are keys, not text.
      if (wParam >= 0x20 && !isTitleCharacter(static_cast<char32_t>(wParam))) return 0;
      break;
    case WM_PASTE:
      pasteTitleCharacters(edit);
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &Win32Window::titleProc, subclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

void Win32Window::dropFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(copied);
    if (!path.empty()) paths.push_back(toUtf8(path));
  }
  DragFinish(drop);
  if (!paths.empty()) deliver([&paths](WindowEvents& e) { e.onDropFiles(paths); });
}

void Win32Window::deliver(const std::function<void(WindowEvents&)>& call) {
  if (events_ != nullptr && !ended_) call(*events_);
}

void Win32Window::setWindowTitle(const std::string& title) {
  if (dialog_ != nullptr) SetWindowTextW(dialog_, latin1ToWide(title).c_str());
}

void Win32Window::endDialog() {
  if (dialog_ == nullptr || ended_) return;
  ended_ = true;
  EndDialog(dialog_, 0);
}

void Win32Window::postClose() {
  if (dialog_ != nullptr) PostMessageW(dialog_, WM_CLOSE, 0, 0);
}

// The game list. The list box never reports a selection the program makes (LB_SETCURSEL), and
// the selected row is set again after each change so that it stays the same row.

int Win32Window::addRow(const std::string& label) {
  HWND list = control(IDC_GAME_LIST);
  if (list == nullptr) return -1;
  const LRESULT index =
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(latin1ToWide(label).c_str()));
  return index < 0 ? -1 : static_cast<int>(index);
}

void Win32Window::insertRow(int index, const std::string& label) {
  const int selected = selectedRow();
  const int count = rowCount();
  if (index < 0 || index > count) index = count;
  SendMessageW(control(IDC_GAME_LIST), LB_INSERTSTRING, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(latin1ToWide(label).c_str()));
  if (selected >= 0) selectRow(selected >= index ? selected + 1 : selected);
}

void Win32Window::deleteRow(int index) {
  if (index < 0 || index >= rowCount()) return;
  const int selected = selectedRow();
  SendMessageW(control(IDC_GAME_LIST), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  selectRow(selected == index ? -1 : selected > index ? selected - 1 : selected);
}

void Win32Window::resetRows() { SendMessageW(control(IDC_GAME_LIST), LB_RESETCONTENT, 0, 0); }

int Win32Window::rowCount() const {
  const LRESULT count = SendMessageW(control(IDC_GAME_LIST), LB_GETCOUNT, 0, 0);
  return count < 0 ? 0 : static_cast<int>(count);
}

void Win32Window::setRowData(int index, GameEntry* entry) {
  SendMessageW(control(IDC_GAME_LIST), LB_SETITEMDATA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(entry));
}

GameEntry* Win32Window::rowData(int index) const {
  if (index < 0 || index >= rowCount()) return nullptr;
  const LRESULT data = SendMessageW(control(IDC_GAME_LIST), LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<GameEntry*>(data);
}

int Win32Window::selectedRow() const {
  HWND list = control(IDC_GAME_LIST);
  if (list == nullptr) return -1;
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return selected < 0 ? -1 : static_cast<int>(selected);
}

void Win32Window::selectRow(int index) {
  if (index >= rowCount()) index = -1;
  SendMessageW(control(IDC_GAME_LIST), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Controls.

// The static that names the selected game's file shows a piece of a path, which is UTF-8 like
// every path of the program; every other text is 8-bit.
namespace {
bool showsPath(int controlId) { return controlId == IDC_FILE_NAME; }
}  // namespace

void Win32Window::setText(int controlId, const std::string& text) {
  HWND window = control(controlId);
  if (window == nullptr) return;
  if (showsPath(controlId)) {
    showFileName(text);
    return;
  }
  SetWindowTextW(window, latin1ToWide(text).c_str());
}

void Win32Window::showFileName(const std::string& name) {
  HWND label = control(IDC_FILE_NAME);
  fileNameText_ = name;
  const std::wstring whole = toWide(name);
  RECT client{};
  GetClientRect(label, &client);
  HDC dc = GetDC(label);
  std::wstring shown = whole;
  if (dc != nullptr) {
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    shown = elidedInTheMiddle(dc, whole, client.right - client.left);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
  }
  SetWindowTextW(label, shown.c_str());
  if (fileNameTip_ != nullptr) {
    fileNameTipText_ = whole;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = dialog_;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = fileNameTipText_.data();
    SendMessageW(fileNameTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

std::string Win32Window::getText(int controlId, int limit) const {
  HWND window = control(controlId);
  if (window == nullptr || limit <= 1) return {};
  if (showsPath(controlId)) {
    // The static may show the name shortened: give back the whole name it stands for.
    std::string utf8 = fileNameText_;
    std::size_t keep = std::min(utf8.size(), static_cast<std::size_t>(limit - 1));
    // Whole characters only: a cut never leaves the first bytes of one.
    while (keep > 0 && keep < utf8.size() && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80) --keep;
    utf8.resize(keep);
    return utf8;
  }
  std::wstring text(static_cast<std::size_t>(limit), L'\0');
  const int length = GetWindowTextW(window, text.data(), limit);
  text.resize(static_cast<std::size_t>(std::clamp(length, 0, limit - 1)));
  return wideToLatin1(text);
}

void Win32Window::setTextLimit(int controlId, int limit) {
  SendMessageW(control(controlId), EM_LIMITTEXT, static_cast<WPARAM>(std::max(limit, 0)), 0);
}

void Win32Window::enable(int controlId, bool enabled) {
  if (HWND window = control(controlId)) EnableWindow(window, enabled ? TRUE : FALSE);
}

bool Win32Window::isEnabled(int controlId) const {
  HWND window = control(controlId);
  return window != nullptr && IsWindowEnabled(window) != FALSE;
}

void Win32Window::setCheck(int controlId, bool checked) {
  SendMessageW(control(controlId), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Window::isChecked(int controlId) const {
  return SendMessageW(control(controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Window::setFocus(int controlId) {
  // Through the dialog manager, so that the default-button state follows the focus.
  if (HWND window = control(controlId))
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
}

// Feedback.

void Win32Window::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  MessageBoxCall call{text, caption.empty() ? std::string(kApplicationName) : caption, icon};
  if (starting_) {
    pendingBoxes_.push_back(std::move(call));
    return;
  }
  showMessageBox(call);
}

void Win32Window::showPendingMessageBoxes() {
  std::vector<MessageBoxCall> boxes;
  boxes.swap(pendingBoxes_);
  for (const MessageBoxCall& call : boxes) showMessageBox(call);
}

void Win32Window::showMessageBox(const MessageBoxCall& call) {
  if (messageBoxHook_) {
    messageBoxHook_(call);
    return;
  }
  const MessageIcon icon = call.icon;
  const UINT style = icon == MessageIcon::Stop          ? MB_ICONSTOP
                     : icon == MessageIcon::Exclamation ? MB_ICONEXCLAMATION
                                                        : 0;
  // Over the window while it shows; without one the box is centred on the screen.
  HWND owner = dialog_ != nullptr && IsWindowVisible(dialog_) ? dialog_ : nullptr;
  if (owner != nullptr && boxHook == nullptr) {
    boxOwner = owner;
    boxHook = SetWindowsHookExW(WH_CBT, &centreBoxOverOwner, nullptr, GetCurrentThreadId());
  }
  // Messages name files by their paths, which are UTF-8.
  MessageBoxW(owner, toWide(call.text).c_str(), toWide(call.caption).c_str(), MB_OK | style);
  if (boxHook != nullptr) {
    // The box never appeared: take the hook away all the same.
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    boxOwner = nullptr;
  }
}

void Win32Window::beep() {
  if (beepHook_) {
    beepHook_();
  } else {
    MessageBeep(MB_OK);
  }
}

void Win32Window::beginWaitCursor() {
  if (waitCursors_++ == 0) cursorBeforeWait_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Win32Window::endWaitCursor() {
  if (waitCursors_ == 0) return;
  if (--waitCursors_ == 0) SetCursor(cursorBeforeWait_);
}

// File dialogs.

bool Win32Window::runFileDialog(FileDialogKind kind, FileDialogRecord& record) {
  OPENFILENAMEW& r = fileDialog_;
  r.hwndOwner = dialog_;
  r.hInstance = nullptr;
  fileDialogTitle_ = toWide(record.title);
  r.lpstrTitle = fileDialogTitle_.empty() ? nullptr : fileDialogTitle_.c_str();
  fileDialogFilter_ = filterText(record.filters);
  r.lpstrFilter = record.filters.empty() ? nullptr : fileDialogFilter_.c_str();
  const int filterCount = static_cast<int>(record.filters.size());
  r.nFilterIndex = record.filterIndex >= 1 && record.filterIndex <= filterCount
                       ? static_cast<DWORD>(record.filterIndex)
                   : filterCount > 0 ? 1
                                     : 0;
  fileDialogDirectory_ = toWide(record.initialDirectory);
  r.lpstrInitialDir = fileDialogDirectory_.empty() ? nullptr : fileDialogDirectory_.c_str();
  fileDialogExtension_ = toWide(record.defaultExtension);
  r.lpstrDefExt = fileDialogExtension_.empty() ? nullptr : fileDialogExtension_.c_str();
  r.lpstrFile = fileNames_.data();
  r.nMaxFile = static_cast<DWORD>(fileNames_.size());
  r.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  if (record.multiSelect) r.Flags |= OFN_ALLOWMULTISELECT;
  if (record.fileMustExist) r.Flags |= OFN_FILEMUSTEXIST;       // the path must exist too
  if (record.confirmOverwrite) r.Flags |= OFN_OVERWRITEPROMPT;  // the system's own question

  bool confirmed = false;
  if (answerer_) {
    confirmed = answerer_(kind, r);
  } else {
    confirmed = (kind == FileDialogKind::Open ? GetOpenFileNameW(&r) : GetSaveFileNameW(&r)) != FALSE;
    if (!confirmed && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
      messageBox("Too many files were chosen at once. Add them in smaller groups.", "", MessageIcon::Stop);
    }
  }
  if (confirmed && r.nFilterIndex > 0) record.filterIndex = static_cast<int>(r.nFilterIndex);
  return confirmed;
}

std::optional<OpenFileChoice> Win32Window::openFileDialog(FileDialogRecord& record) {
  fileNames_.assign(kOpenBufferSize, L'\0');
  if (!runFileDialog(FileDialogKind::Open, record)) return std::nullopt;
  std::optional<OpenFileChoice> choice = readChosenFiles(fileNames_.data(), fileNames_.size());
  if (choice && !record.multiSelect) choice->names.resize(1);
  return choice;
}

bool Win32Window::saveFileDialog(FileDialogRecord& record, std::string& path) {
  fileNames_.assign(kSaveBufferSize, L'\0');
  const std::wstring offered = toWide(path);
  std::copy_n(offered.begin(), std::min(offered.size(), kSaveBufferSize - 1), fileNames_.begin());
  if (!runFileDialog(FileDialogKind::Save, record)) return false;
  fileNames_.back() = L'\0';
  const std::wstring chosen(fileNames_.data());
  if (chosen.empty()) return false;
  path = toUtf8(chosen);
  return true;
}

}  // namespace tarvos::win32
