// The main window as the program's resources define it and as it runs: dialog template 102 read
// back from the resources, and the running dialog's controls (order, ids, classes, texts,
// rectangles, styles) compared with the template's table.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_resource.h"
#include "ui/win32/resource.h"
#include "ui/win32/win32_window.h"
#include "window_driver.h"

namespace tarvos::win32::test {
namespace {

using ::testing::ElementsAreArray;

// The styles the table's rows share. The template is compared bit for bit, so a bit changed here
// changes the expectation of each row built on it.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kCheckBox = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
// BS_LEFT and BS_TOP pin the picture to the button's top-left corner, which is why the icon test
// wants the opaque pixels there.
constexpr DWORD kIconButton = kChild | BS_PUSHBUTTON | BS_ICON | BS_LEFT | BS_TOP | WS_TABSTOP;
constexpr DWORD kTextButton = kChild | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | WS_TABSTOP;
constexpr DWORD kLeftLabel = kChild | SS_LEFT | WS_GROUP;

// One row of the table. The rectangle is in dialog units, not pixels, and its last two numbers are
// a size, not the far corner. The id -1 marks a control without an id of its own; several rows
// have it, so rows are matched to controls by position and their order matters.
struct ExpectedControl {
  int id;
  const wchar_t* className;
  const wchar_t* text;
  int x, y, width, height;
  DWORD style;
  DWORD exStyle;
};

// The window's 31 controls in template order.
// clang-format off
const ExpectedControl kTable[] = {
  {1000, L"ListBox",         L"",                   3,   4, 148, 121, kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, WS_EX_ACCEPTFILES},
  {1002, L"Button",          L"",                   4, 131,  17,  15, kIconButton, 0},
  {1026, L"Button",          L"",                  24, 131,  17,  15, kIconButton, 0},
  {1040, L"Button",          L"Sort",             115, 131,  23,  15, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
  {1047, L"msctls_updown32", L"",                 140, 130,  11,  16, kChild | UDS_ARROWKEYS, 0},
  {1020, L"Button",          L"Save...",           58, 152,  45,  15, kTextButton, 0},
  {1039, L"Button",          L"Remember list",     57, 171,  60,  10, kCheckBox, 0},
  {1023, L"Edit",            L"",                 164,  11, 160,  12, kEdit, 0},
  {1008, L"Button",          L"Mode 21",          164,  30,  44,  10, kCheckBox, 0},
  {1007, L"Button",          L"SRAM",             164,  55,  37,  10, kCheckBox, 0},
  {1009, L"Button",          L"PAL",              164,  42,  29,  10, kCheckBox, 0},
  {1013, L"Edit",            L"",                 227,  74,  42,  14, kEdit, 0},
  {1029, L"Static",          L"",                 169, 161, 129,   8, kLeftLabel, 0},
  {1035, L"Static",          L"",                 300, 162,  22,   8, kChild | SS_RIGHT, 0},
  {  -1, L"Static",          L"Total",            169, 172, 113,   8, kLeftLabel, 0},
  {1036, L"Static",          L"",                 290, 172,  32,   8, kChild | SS_RIGHT, 0},
  {  -1, L"Button",          L"",                 157,   1, 173, 154, kChild | BS_GROUPBOX, 0},
  {1049, L"Edit",            L"",                 282,  40,  42,  14, kEdit | ES_NUMBER, 0},
  {1050, L"Edit",            L"",                 282,  57,  42,  14, kEdit, 0},
  {  -1, L"Static",          L"Offset \u00b1",    252,  60,  26,   8, kLeftLabel, 0},
  {  -1, L"Static",          L"Scale %",          252,  43,  26,   8, kLeftLabel, 0},
  {  -1, L"Static",          L"Autoscroll",       289,  28,  32,   8, kLeftLabel, 0},
  {1051, L"Edit",            L"",                 164, 116,  34,  14, kEdit, 0},
  {  -1, L"Static",          L"More settings",    202, 120,  43,   8, kLeftLabel, 0},
  {1031, L"Button",          L"16 bits",          285, 104,  37,  10, kCheckBox | BS_LEFTTEXT, 0},
  {1014, L"Edit",            L"",                 282,  74,  42,  14, kEdit, 0},
  {  -1, L"Static",          L"_",                271,  73,   8,   8, kChild | SS_CENTER | WS_GROUP, 0},
  {1053, L"Button",          L"Difference",       273,  92,  49,  10, kCheckBox | BS_LEFTTEXT, 0},
  {1032, L"Edit",            L"",                 164, 135,  49,  14, kEdit, 0},
  {1054, L"Static",          L"Even more settings", 219, 138, 61,  8, kLeftLabel, 0},
  {1043, L"Button",          L"!!",               106, 156,  10,  10, kTextButton, 0},
};
// clang-format on

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The buffer starts out zeroed, so a failed call gives an empty name and the comparison reports
// it.
std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The dialog's children in creation order (the z-order the dialog manager gives them).
std::vector<HWND> childrenOf(HWND dialog) {
  // GW_CHILD gives the top of the z-order and GW_HWNDNEXT steps down from it, so element i belongs
  // to row i of the table. Code that restacks a control at run time would shift the rows against
  // each other.
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetParent(child) == dialog) children.push_back(child);
  }
  return children;
}

// Reads the template without creating a window. When this test passes and a running one fails, the
// difference arises while the dialog is created or run, not in the resource.
TEST(DialogTemplate, TheResourceHoldsTheWindowAsTheTableGivesIt) {
  const std::optional<DialogResource> dialog = readDialogResource(IDD_BUILDER);
  ASSERT_TRUE(dialog.has_value()) << "template 102 is missing or not an extended template";
  // Compared whole, so an additional style bit fails as much as a missing one.
  EXPECT_EQ(dialog->style,
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->width, 334);
  EXPECT_EQ(dialog->height, 185);
  EXPECT_FALSE(dialog->hasMenu);
  EXPECT_EQ(dialog->title, L"");
  EXPECT_EQ(dialog->font, L"MS Sans Serif");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(dialog->weight, FW_NORMAL);
  EXPECT_FALSE(dialog->italic);
  EXPECT_EQ(dialog->charset, DEFAULT_CHARSET);

  // Has to stop the test on a mismatch, because the loop indexes the items by the table's length.
  ASSERT_EQ(dialog->items.size(), std::size(kTable));
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    const ExpectedControl& expected = kTable[i];
    const DialogItemResource& item = dialog->items[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + " id " + std::to_string(expected.id));
    // The template's id is a full 32-bit value: 0xFFFFFFFF reads as -1, while 0x0000FFFF would
    // stay 65535 and not match.
    EXPECT_EQ(item.id, expected.id);
    // Window classes are named without regard to case.
    EXPECT_EQ(lstrcmpiW(item.className.c_str(), expected.className), 0)
        << narrow(item.className) << " instead of " << narrow(expected.className);
    EXPECT_EQ(item.text, expected.text);
    EXPECT_EQ(item.x, expected.x);
    EXPECT_EQ(item.y, expected.y);
    EXPECT_EQ(item.width, expected.width);
    EXPECT_EQ(item.height, expected.height);
    EXPECT_EQ(item.style, expected.style)
        << std::hex << "0x" << item.style << " instead of 0x" << expected.style;
    EXPECT_EQ(item.exStyle, expected.exStyle);
  }
}

// The table holds bare numbers and the program uses the constants; this ties the two together, so
// a renumbered constant fails here. The -1 entries keep the places of the controls without an id,
// since the comparison goes by position.
TEST(DialogTemplate, TheControlIdsAreThoseTheRulesUse) {
  const int ids[] = {IDC_GAME_LIST,
                     IDC_ADD_FILES,
                     IDC_REMOVE,
                     IDC_SORT,
                     IDC_MOVE,
                     IDC_SAVE,
                     IDC_REMEMBER_LIST,
                     IDC_TITLE,
                     IDC_MODE21,
                     IDC_SRAM,
                     IDC_PAL,
                     IDC_SCROLL_ADDRESS1,
                     IDC_FILE_NAME,
                     IDC_ROM_SIZE,
                     -1,
                     IDC_TOTAL,
                     -1,
                     IDC_SCROLL_SCALE,
                     IDC_SCROLL_OFFSET,
                     -1,
                     -1,
                     -1,
                     IDC_MORE_SETTINGS,
                     -1,
                     IDC_16BIT,
                     IDC_SCROLL_ADDRESS2,
                     -1,
                     IDC_DIFFERENCE,
                     IDC_EVEN_MORE_SETTINGS,
                     IDC_EVEN_MORE_LABEL,
                     IDC_QUICK_BUILD};
  ASSERT_EQ(std::size(ids), std::size(kTable));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(ids[i], kTable[i].id) << "control " << i + 1;
}

// A fresh window for each test. The order of the members matters: the events are built from the
// window, so it must be declared first, and it is then destroyed last.
class RunningDialogTest : public ::testing::Test {
protected:
  Win32Window window;
  RecordingEvents events{window};
};

// The checks run inside the callback, while the dialog exists. A failed ASSERT there leaves only
// the callback, so runWindow still gets control back.
TEST_F(RunningDialogTest, EveryControlHasItsTemplateRectangleClassTextAndStyles) {
  runWindow(window, events, [&] {
    HWND dialog = window.dialog();
    const std::vector<HWND> children = childrenOf(dialog);
    ASSERT_EQ(children.size(), std::size(kTable));
    for (std::size_t i = 0; i < children.size(); ++i) {
      const ExpectedControl& expected = kTable[i];
      HWND control = children[i];
      SCOPED_TRACE("control " + std::to_string(i + 1) + " id " + std::to_string(expected.id));
      // Narrowed to 16 bits so that an id handed back as 65535 also counts as -1; the ids from
      // 1000 to 1054 are unchanged by it.
      EXPECT_EQ(static_cast<short>(GetDlgCtrlID(control)), expected.id);
      // Seven rows share -1, so a lookup by id can be checked for the other rows only.
      if (expected.id != -1) {
        EXPECT_EQ(window.control(expected.id), control);
      }
      // Case counts here, unlike in the template: the system returns the name as the class was
      // registered, whatever spelling the template used.
      EXPECT_EQ(narrow(classOf(control)), narrow(expected.className));
      // The up-down control's text is compared in the resource test only.
      if (expected.id != IDC_MOVE) {
        EXPECT_EQ(shownText(control), expected.text);
      }

      // The dialog manager maps the position and the size each on its own: the rectangle's
      // right and bottom fields carry the width and height through MapDialogRect.
      RECT wanted{expected.x, expected.y, expected.width, expected.height};
      // Horizontal units are scaled by the base width over 4 and rounded. With a base width of 6,
      // the Sort button's x of 115 gives 172.5, so 173, and its width of 23 gives 34.5, so 35.
      // Mapping its right edge instead, 138 to 207, would leave 207 - 173 = 34, a pixel too few.
      ASSERT_TRUE(MapDialogRect(dialog, &wanted));
      const RECT shown = clientRectOf(window, control);
      EXPECT_EQ(shown.left, wanted.left);
      EXPECT_EQ(shown.top, wanted.top);
      EXPECT_EQ(shown.right - shown.left, wanted.right) << "width";
      EXPECT_EQ(shown.bottom - shown.top, wanted.bottom) << "height";

      // The dialog manager may turn a border into a sunken client edge, and a list box shows
      // its scroll bar only while the rows need it; every other style bit of the template
      // holds at run time.
      const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
      const DWORD wanted_style = expected.style & ~static_cast<DWORD>(WS_BORDER | WS_VSCROLL);
      // Wanted bits must all be there, but others may be added, as controls and the system set
      // some of their own.
      EXPECT_EQ(style & wanted_style, wanted_style) << std::hex << "0x" << style;
      // Needs its own check, since the comparison above lets additional bits through.
      EXPECT_EQ(style & WS_DISABLED, 0u) << "no control is disabled by the template";
      const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
      EXPECT_EQ(exStyle & expected.exStyle, expected.exStyle);
    }
  });
}

TEST_F(RunningDialogTest, TheWindowHasTheTemplateSizeAndNoSizingOrMinimising) {
  runWindow(window, events, [&] {
    HWND dialog = window.dialog();
    // With the origin at zero, the mapped right and bottom are the client area's width and height.
    // The template's size leaves out the caption and frame, so it is the client rectangle that
    // must match.
    RECT wanted{0, 0, 334, 185};
    ASSERT_TRUE(MapDialogRect(dialog, &wanted));
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, wanted.right);
    EXPECT_EQ(client.bottom, wanted.bottom);
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    // On a child control the two box bits mean WS_GROUP and WS_TABSTOP; on this top-level window
    // they are the caption's buttons.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(GetMenu(dialog), nullptr);
    // The dialog manager turns Enter and Escape into commands with these two ids even when no such
    // button exists, so a command with either id has no control behind it here.
    EXPECT_EQ(GetDlgItem(dialog, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), nullptr);
  });
}

TEST_F(RunningDialogTest, TheWindowIsCentredOnItsScreen) {
  runWindow(window, events, [&] {
    RECT frame{};
    GetWindowRect(window.dialog(), &frame);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.dialog(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    // The work area leaves out the taskbar, so the centre can differ from that of the whole
    // screen.
    const RECT& area = monitor.rcWork;
    // The sum of two edges is twice the centre, which avoids a division. One pixel of slack covers
    // an odd remainder: a frame 501 wide on an area from 0 to 1920 goes from 709 to 1210, and 1919
    // against 1920 differs by 1.
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 1);
  });
}

// Asks the dialog manager for the next stop instead of sending Tab keys. It passes over hidden and
// disabled controls, so each tab stop of the table must be visible and enabled at this moment.
TEST_F(RunningDialogTest, TabVisitsTheTabStopsInTemplateOrder) {
  runWindow(window, events, [&] {
    HWND dialog = window.dialog();
    std::vector<int> expected;
    for (const ExpectedControl& control : kTable) {
      if (control.style & WS_TABSTOP) expected.push_back(control.id);
    }
    std::vector<int> visited;
    HWND at = window.control(IDC_GAME_LIST);
    EXPECT_EQ(focusedControl(window), at) << "the game list has the focus at start";
    // Counting the steps, instead of walking until the list returns, ends the loop even if the
    // order is broken. The id is noted before the step, so after the last one the walk must stand
    // on the list again.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      visited.push_back(GetDlgCtrlID(at));
      at = GetNextDlgTabItem(dialog, at, FALSE);
    }
    EXPECT_THAT(visited, ElementsAreArray(expected));
    EXPECT_EQ(at, window.control(IDC_GAME_LIST)) << "Tab comes round to the list";
  });
}

TEST_F(RunningDialogTest, IconsAreBuiltInAndShown) {
  runWindow(window, events, [&] {
    HWND dialog = window.dialog();
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    for (int id : {IDC_ADD_FILES, IDC_REMOVE}) {
      SCOPED_TRACE(id);
      auto icon = reinterpret_cast<HICON>(SendMessageW(window.control(id), BM_GETIMAGE, IMAGE_ICON, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      // GetIconInfo makes new bitmaps that belong to the caller, hence the deletes at the end of
      // the loop; the icon itself stays the button's. A black and white icon has no colour bitmap.
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP mask{};
      GetObjectW(info.hbmMask, sizeof mask, &mask);
      EXPECT_EQ(mask.bmWidth, 32);
      // The small button shows the image's top-left corner: the picture is there and nowhere
      // else (a set mask bit is a transparent pixel).
      struct {
        BITMAPINFOHEADER header;
        // At one bit per pixel GetDIBits also writes a colour table of two entries, and a plain
        // BITMAPINFO has room for one.
        RGBQUAD colours[2];
      } format{};
      format.header.biSize = sizeof format.header;
      format.header.biWidth = 32;
      // A negative height asks for the top row first, so that y counts downwards as on the screen.
      format.header.biHeight = -32;
      format.header.biPlanes = 1;
      format.header.biBitCount = 1;
      // A row of 32 one-bit pixels fills exactly four bytes, the alignment a DIB row needs, so
      // each element is one row.
      std::uint32_t rows[32] = {};
      HDC screen = GetDC(nullptr);
      ASSERT_EQ(GetDIBits(screen, info.hbmMask, 0, 32, rows, reinterpret_cast<BITMAPINFO*>(&format),
                          DIB_RGB_COLORS),
                32);
      ReleaseDC(nullptr, screen);
      int opaqueInside = 0;
      int opaqueOutside = 0;
      for (int y = 0; y < 32; ++y) {
        // Read byte by byte because the leftmost pixel is the highest bit of the first byte;
        // shifting the whole 32-bit value would mix up the groups of eight. Pixel 10 is bit 5 of
        // byte 1.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rows[y]);
        for (int x = 0; x < 32; ++x) {
          const bool transparent = (bytes[x / 8] >> (7 - x % 8)) & 1;
          // The condition chooses which counter is incremented: the top-left 16 by 16 pixels or
          // the rest.
          if (!transparent) ++(x < 16 && y < 16 ? opaqueInside : opaqueOutside);
        }
      }
      // Without a lower bound, a fully transparent picture would pass the check that nothing lies
      // outside.
      EXPECT_GT(opaqueInside, 40);
      EXPECT_EQ(opaqueOutside, 0);
      if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
  });
  // Icon 128 carries a 16 x 16 image of its own besides the 32 x 32 one.
  for (int size : {16, 32}) {
    // Loaded without LR_SHARED, so the handle belongs to this test and is destroyed below.
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TARVOS), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace tarvos::win32::test
