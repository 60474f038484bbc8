#pragma once
// Driving the Win32 window from a test: run it modally with steps that act on it once it runs,
// and send it the input a user would, through the same messages the system sends.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/win32/win32_window.h"
#include "ui/recording_events.h"
#include "ui/window_layer.h"

namespace tarvos::win32::test {

// Has the steps run once the window runs; if they leave it running, it is ended after them, so
// that a failing test cannot hang. Call before the window runs.
void whenShown(Win32Window& window, const std::function<void()>& steps);
// Runs the window modally with these events and the steps of whenShown.
void runWindow(Win32Window& window, WindowEvents& events, const std::function<void()>& steps);

using tarvos::test::RecordingEvents;

// Handles the messages waiting for the thread as the dialog's message loop does.
void pumpMessages();
// Pumps messages until the condition holds or two seconds have passed; gives the condition.
bool pumpUntil(const std::function<bool()>& condition);

// A click on a button or check box (BM_CLICK: the button takes the focus, then reports).
void click(Win32Window& window, int controlId);
// A left click at a point of a control's client area.
void clickAt(HWND control, POINT point);
// A left click on a row of the game list.
void clickRow(Win32Window& window, int row);
// Drops files on the game list: a real HDROP with the wide paths, sent as WM_DROPFILES.
void dropFiles(Win32Window& window, const std::vector<std::wstring>& paths);
// A key pressed and released while the control has the focus, through the dialog manager.
void pressKey(Win32Window& window, int controlId, UINT key);
// Gives the focus to a control as the dialog manager does; gives whether it has it.
bool focusOn(Win32Window& window, int controlId);
// The control with the focus once the window is active again (other programs may have taken
// the activation meanwhile; the dialog gives the focus back to the control that had it).
HWND focusedControl(Win32Window& window);
// Replaces an edit's text as the user does: focus, select all, type the characters.
void retype(Win32Window& window, int controlId, const std::wstring& text);

// The control's rectangle in the dialog's client coordinates.
RECT clientRectOf(Win32Window& window, HWND control);
// Visible text of a control or the window, as shown (UTF-16).
std::wstring shownText(HWND window);

}  // namespace tarvos::win32::test
