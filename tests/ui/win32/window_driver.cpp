/*
 * Plays the user against a live Win32 dialog from the dialog's own thread. runWindow registers its
 * steps through whenShown and then enters the modal loop, which calls them once the window runs.
 * Inside the steps, helpers send or post input messages and then drain the queue with
 * pumpMessages, so follow-up messages are handled before the test looks at the result. Helpers
 * that depend on focus or activation retry through pumpUntil, because other programs can take the
 * activation at any moment.
 */
#include "window_driver.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>

namespace tarvos::win32::test {

void whenShown(Win32Window& window, const std::function<void()>& steps) {
  // The steps are copied because the callback runs after this function has returned; the window is
  // held by reference and must outlive the run.
  window.whenRunning([&window, steps] {
    EXPECT_TRUE(IsWindowVisible(window.dialog())) << "the window does not show";
    // Other test programs may run beside this one: the window is made the active one, as the
    // user's window would be.
    SetForegroundWindow(window.dialog());
    // The system may refuse the foreground request, while activation within the thread's own
    // windows does not depend on it.
    SetActiveWindow(window.dialog());
    pumpMessages();
    steps();
    if (window.running()) window.endDialog();
  });
}

void runWindow(Win32Window& window, WindowEvents& events, const std::function<void()>& steps) {
  bool stepsRan = false;
  whenShown(window, [&] {
    stepsRan = true;
    steps();
  });
  window.runModal(events);
  EXPECT_TRUE(stepsRan);
}

void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Messages are addressed to child controls, but IsDialogMessageW needs the dialog itself to
    // handle Tab, Enter and Escape. A thread message has no window, so it gets no root and is
    // dispatched plainly.
    HWND dialog = GetAncestor(message.hwnd, GA_ROOT);
    if (dialog != nullptr && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool pumpUntil(const std::function<bool()>& condition) {
  const ULONGLONG end = GetTickCount64() + 2000;
  for (;;) {
    pumpMessages();
    if (condition()) return true;
    if (GetTickCount64() > end) return false;
    // Sleeps until input arrives, but at most 10 ms, so a condition that no message announces is
    // still polled.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void click(Win32Window& window, int controlId) {
  SendMessageW(window.control(controlId), BM_CLICK, 0, 0);
  pumpMessages();
}

void clickAt(HWND control, POINT point) {
  const LPARAM where = MAKELPARAM(point.x, point.y);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, where);
  SendMessageW(control, WM_LBUTTONUP, 0, where);
  pumpMessages();
}

void clickRow(Win32Window& window, int row) {
  HWND list = window.control(IDC_GAME_LIST);
  RECT item{};
  ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)),
            LB_ERR);
  clickAt(list, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
}

void dropFiles(Win32Window& window, const std::vector<std::wstring>& paths) {
  // For "ab" and "c" this gives 1 + 3 + 2 = 6 characters, each name with its own terminator.
  std::size_t characters = 1;  // the empty name that ends the list
  for (const std::wstring& path : paths) characters += path.size() + 1;
  const std::size_t size = sizeof(DROPFILES) + characters * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, size);
  ASSERT_NE(memory, nullptr);
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
  for (const std::wstring& path : paths) {
    std::memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    names += path.size() + 1;
  }
  *names = L'\0';
  GlobalUnlock(memory);
  // The receiver frees the drop (DragFinish).
  SendMessageW(window.control(IDC_GAME_LIST), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  pumpMessages();
}

void pressKey(Win32Window& window, int controlId, UINT key) {
  HWND control = window.control(controlId);
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // Posted, not sent, since the dialog manager sees only messages taken from the queue. The low
  // word is the repeat count and the scan code starts at bit 16; the release also sets bits 30 and
  // 31.
  PostMessageW(control, WM_KEYDOWN, key, 1 | static_cast<LPARAM>(scan) << 16);
  PostMessageW(control, WM_KEYUP, key, 1 | static_cast<LPARAM>(scan) << 16 | 3LL << 30);
  pumpMessages();
}

bool focusOn(Win32Window& window, int controlId) {
  HWND control = window.control(controlId);
  return pumpUntil([&] {
    if (GetFocus() == control) return true;
    SetActiveWindow(window.dialog());
    window.setFocus(controlId);
    return GetFocus() == control;
  });
}

HWND focusedControl(Win32Window& window) {
  pumpUntil([&] {
    if (GetActiveWindow() == window.dialog() && GetFocus() != nullptr) return true;
    SetActiveWindow(window.dialog());
    return false;
  });
  return GetFocus();
}

void retype(Win32Window& window, int controlId, const std::wstring& text) {
  ASSERT_TRUE(focusOn(window, controlId)) << controlId;
  HWND edit = window.control(controlId);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (const wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
  pumpMessages();
}

RECT clientRectOf(Win32Window& window, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // The rectangle is converted as two points, its top left and bottom right corners.
  MapWindowPoints(nullptr, window.dialog(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring shownText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  // Shrinking to the count copied drops the room kept for the terminator.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace tarvos::win32::test
