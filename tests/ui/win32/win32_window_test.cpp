// The Win32 window on its own: every message a user's action makes becomes the right call into
// the rules, and every operation of the window layer does what the rules rely on. A recording
// stand-in takes the place of the rules.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/win32/win32_window.h"
#include "window_driver.h"

namespace tarvos::win32::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests act on the window with real messages and then compare events.calls, where each call is one
// line of text, such as "command 1040 Clicked" for a control's id and its notification.
class Win32WindowTest : public ::testing::Test {
protected:
  Win32Window window;
  RecordingEvents events{window};

  // Runs the window; the calls made while it starts are not kept.
  void run(const std::function<void()>& steps) {
    // The calls are cleared inside the run, after start-up, so "init" and whatever it caused are
    // gone before the steps begin. Calls made while the window closes stay in the list. Anything
    // put in events.atInit must be set before this.
    runWindow(window, events, [&] {
      events.calls.clear();
      steps();
    });
  }

  void addRows(int count) {
    for (int i = 0; i < count; ++i) window.addRow("row" + std::to_string(i));
  }

  // The row must exist. The list box writes a closing zero that its reported length leaves out,
  // hence the one extra character; the count returned by the second message then trims the text to
  // what was copied.
  std::wstring rowText(int row) const {
    HWND list = window.control(IDC_GAME_LIST);
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
    return text;
  }

  // Narrows the label character by character, which is enough for the plain ASCII labels these
  // tests use.
  std::string selectedLabel() const {
    const int row = window.selectedRow();
    if (row < 0) return "none";
    const std::wstring text = rowText(row);
    return std::string(text.begin(), text.end());
  }
};

// --- Keys and closing ------------------------------------------------------------------------

TEST_F(Win32WindowTest, EnterInAnyControlIsTheOkCommandAndNothingElse) {
  // A list, two edits, a check box and the up-down control, each in a fresh window so that one
  // control's focus cannot affect the next. The expected 1 is IDOK.
  for (int id : {IDC_GAME_LIST, IDC_TITLE, IDC_SCROLL_SCALE, IDC_MODE21, IDC_MOVE}) {
    SCOPED_TRACE("focus on " + std::to_string(id));
    Win32Window fresh;
    RecordingEvents recorded(fresh);
    recorded.atInit = [&] { fresh.addRow("row"); };
    runWindow(fresh, recorded, [&] {
      ASSERT_TRUE(focusOn(fresh, id));
      // Cleared after the focus has moved, because moving it can itself report a call, such as an
      // edit losing the focus.
      recorded.calls.clear();
      pressKey(fresh, id, VK_RETURN);
      EXPECT_THAT(recorded.calls, ElementsAre("command 1 None"));
      EXPECT_TRUE(fresh.running());
    });
  }
}

// A focused push button takes Enter for itself: its own id is reported, not the OK command the
// other controls give.
TEST_F(Win32WindowTest, EnterOnAPushButtonClicksThatButton) {
  run([&] {
    ASSERT_TRUE(focusOn(window, IDC_SORT));
    events.calls.clear();
    pressKey(window, IDC_SORT, VK_RETURN);
    EXPECT_THAT(events.calls, ElementsAre("command 1040 Clicked"));
  });
}

TEST_F(Win32WindowTest, EscapeIsCancelAndNotAClose) {
  for (int id : {IDC_GAME_LIST, IDC_TITLE, IDC_MODE21, IDC_SAVE}) {
    SCOPED_TRACE("focus on " + std::to_string(id));
    Win32Window fresh;
    RecordingEvents recorded(fresh);
    runWindow(fresh, recorded, [&] {
      ASSERT_TRUE(focusOn(fresh, id));
      recorded.calls.clear();
      pressKey(fresh, id, VK_ESCAPE);
      // Escape arrives as a call of its own, neither as a command nor as "close", and it leaves
      // the window open even from the Save button.
      EXPECT_THAT(recorded.calls, ElementsAre("cancel"));
      // Only the rules end the window.
      EXPECT_TRUE(fresh.running());
    });
  }
}

TEST_F(Win32WindowTest, TheCloseBoxAndAltF4AskTheRulesAndCloseOnlyWhenTheyEndTheWindow) {
  // The recorder now leaves the window open when asked to close, so what follows shows what the
  // window does without the rules' consent.
  events.endOnClose = false;
  run([&] {
    SendMessageW(window.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);  // close box, system menu, Alt+F4
    pumpMessages();
    EXPECT_THAT(events.calls, ElementsAre("close"));
    EXPECT_TRUE(window.running()) << "a close is not turned into a cancel that ends the dialog";

    events.endOnClose = true;
    SendMessageW(window.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    pumpMessages();
    EXPECT_THAT(events.calls, ElementsAre("close", "close"));
    EXPECT_FALSE(window.running());
  });
}

TEST_F(Win32WindowTest, APostedCloseRunsAfterTheCurrentHandlerHasReturned) {
  run([&] {
    window.postClose();
    // Still empty right after the call: the close only waits in the message queue and is handled
    // when messages are pumped.
    EXPECT_THAT(events.calls, IsEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !events.calls.empty(); }));
    EXPECT_THAT(events.calls, ElementsAre("close"));
    EXPECT_FALSE(window.running());
  });
}

TEST_F(Win32WindowTest, EndingDuringStartUpReturnsWithoutRunningTheWindow) {
  bool stepRan = false;
  // The step is registered by hand and runModal is called directly, so the test can see that the
  // step is skipped when the window ends during its start.
  window.whenRunning([&] { stepRan = true; });
  events.atInit = [&] { window.endDialog(); };
  window.runModal(events);  // would block if it ran the window
  EXPECT_THAT(events.calls, ElementsAre("init"));
  EXPECT_FALSE(stepRan);
  EXPECT_EQ(window.dialog(), nullptr);
}

TEST_F(Win32WindowTest, AWindowThatCannotBeMadeIsReportedNotTakenForAnEnd) {
  // Without the up-down control's class the dialog manager cannot make template 102.
  std::vector<MessageBoxCall> shown;
  // Records the box, so the report of the failure can be checked without anyone answering it.
  window.setMessageBoxHook([&](const MessageBoxCall& call) { shown.push_back(call); });
  WNDCLASSW upDown{};
  HINSTANCE comctl = GetModuleHandleW(L"comctl32.dll");
  // The class's data is saved first, because it is needed to register the class again afterwards.
  // Unregistering works only while no window of the class exists, so this happens before the
  // window is run.
  ASSERT_TRUE(GetClassInfoW(comctl, UPDOWN_CLASSW, &upDown));
  ASSERT_TRUE(UnregisterClassW(UPDOWN_CLASSW, comctl));
  window.runModal(events);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
  // Puts the class back for this process, or every later test would fail to make its window. The
  // second way is tried only when registering the saved class fails.
  ASSERT_TRUE(RegisterClassW(&upDown) != 0 || InitCommonControlsEx(&controls));

  EXPECT_TRUE(window.failedToStart());
  EXPECT_THAT(events.calls, IsEmpty()) << "the rules never started";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0].text, ::testing::HasSubstr("cannot open its window"));
  EXPECT_EQ(shown[0].icon, MessageIcon::Stop);

  // The same window object can be run again after a failed start, and the failure mark is then
  // cleared.
  runWindow(window, events, [&] { EXPECT_FALSE(window.failedToStart()); });
}

TEST_F(Win32WindowTest, NothingReachesTheRulesAfterTheWindowEnded) {
  run([&] {
    ASSERT_TRUE(focusOn(window, IDC_TITLE));
    events.calls.clear();
    // Two calls could still arrive late: the close waiting in the queue and the title edit's loss
    // of focus. Both must be dropped once the window has ended.
    window.postClose();
    window.endDialog();  // the title edit loses the focus as the window goes
    pumpMessages();
    EXPECT_THAT(events.calls, IsEmpty());
  });
  EXPECT_THAT(events.calls, IsEmpty());
}

TEST_F(Win32WindowTest, OperationsAfterTheWindowHasGoneDoNothing) {
  // A run without steps, so the window has been opened and closed again. From here each operation
  // must cope with having no window: reads give empty, zero, -1 or null.
  run([] {});
  EXPECT_EQ(window.dialog(), nullptr);
  window.setText(IDC_TITLE, "x");
  EXPECT_EQ(window.getText(IDC_TITLE, 64), "");
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_EQ(window.selectedRow(), -1);
  EXPECT_EQ(window.rowData(0), nullptr);
  window.postClose();
  window.endDialog();
}

// --- The game list ---------------------------------------------------------------------------

TEST_F(Win32WindowTest, OnlyTheUsersSelectionChangesAreReported) {
  events.atInit = [&] { addRows(4); };
  run([&] {
    window.selectRow(1);
    window.selectRow(-1);
    window.selectRow(3);
    // Any notification the three changes had put in the queue would be delivered here, so the
    // empty list below also rules out late reports.
    pumpMessages();
    EXPECT_THAT(events.calls, IsEmpty());
    EXPECT_EQ(window.selectedRow(), 3);

    clickRow(window, 0);
    EXPECT_THAT(events.calls, ElementsAre("command 1000 SelectionChanged"));
    EXPECT_EQ(window.selectedRow(), 0);

    // Starts from row 0, which the click selected, so one step down gives row 1 and a second
    // report.
    pressKey(window, IDC_GAME_LIST, VK_DOWN);
    EXPECT_THAT(events.calls, ElementsAre("command 1000 SelectionChanged", "command 1000 SelectionChanged"));
    EXPECT_EQ(window.selectedRow(), 1);
  });
}

// Rows are numbered by position, so a change above the selected row shifts its number: with row2
// at 2, deleting row 0 moves it to 1 and inserting at 0 moves it to 3. The selection has to move
// along with the row.
TEST_F(Win32WindowTest, RowChangesKeepTheSameRowSelected) {
  const struct {
    const char* change;
    bool insert;
    int index;
    const char* selectedAfter;
  } cases[] = {
      {"delete above", false, 0, "row2"},
      {"delete the selected row", false, 2, "none"},
      {"delete below", false, 4, "row2"},
      {"insert above", true, 0, "row2"},
      {"insert at the selected row", true, 2, "row2"},
      {"insert below", true, 3, "row2"},
      {"insert at the end", true, 5, "row2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // The rows hold only pointers to these entries, so the entries are declared outside the run
    // and outlive it.
    GameEntry entries[5];
    run([&] {
      for (int i = 0; i < 5; ++i) {
        window.addRow("row" + std::to_string(i));
        window.setRowData(i, &entries[i]);
      }
      window.selectRow(2);
      if (c.insert) {
        window.insertRow(c.index, "new");
      } else {
        window.deleteRow(c.index);
      }
      pumpMessages();
      EXPECT_EQ(selectedLabel(), c.selectedAfter);
      // Deleting the selected row leaves nothing selected, and then there is no entry to compare.
      if (window.selectedRow() >= 0) {
        EXPECT_EQ(window.rowData(window.selectedRow()), &entries[2]) << "the entry stays with its row";
      }
      EXPECT_THAT(events.calls, IsEmpty()) << "a change by the program is no selection change";
      window.resetRows();
      EXPECT_EQ(window.rowCount(), 0);
      EXPECT_EQ(window.selectedRow(), -1);
    });
  }
}

TEST_F(Win32WindowTest, RowsCarryTheirEntriesAndLabelsAreEightBit) {
  run([&] {
    GameEntry first;
    GameEntry second;
    EXPECT_EQ(window.addRow("  Caf\xe9"), 0);
    EXPECT_EQ(window.addRow("* B"), 1);
    window.setRowData(0, &first);
    window.setRowData(1, &second);
    EXPECT_EQ(window.rowCount(), 2);
    EXPECT_EQ(window.rowData(0), &first);
    EXPECT_EQ(window.rowData(1), &second);
    // A row number past the end gives null.
    EXPECT_EQ(window.rowData(2), nullptr);
    EXPECT_EQ(rowText(0), L"  Caf\u00e9") << "each byte is shown as the character of that value";
    window.insertRow(1, "mid");
    // The insertion at 1 pushed "* B" from 1 to 2, and its entry went with it.
    EXPECT_EQ(window.rowData(2), &second);
    EXPECT_EQ(window.selectedRow(), -1) << "adding rows selects nothing";
  });
}

TEST_F(Win32WindowTest, DroppedFilesReachTheRulesAsUtf8PathsInOrder) {
  run([&] {
    // The names mix Latin-1 and Japanese characters, so a path passed through an eight-bit code
    // page would come out changed. All the files of one drop must arrive in a single call.
    dropFiles(window,
              {L"C:\\roms\\b.smc", L"D:\\Spiele\\caf\u00e9 \u00b1.smc", L"C:\\\u30b2\u30fc\u30e0\\z.smc"});
    EXPECT_THAT(events.calls, ElementsAre("drop C:\\roms\\b.smc D:\\Spiele\\caf\xc3\xa9 \xc2\xb1.smc "
                                          "C:\\\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0\\z.smc"));
  });
}

TEST_F(Win32WindowTest, TheGameListAcceptsDroppedFiles) {
  run([&] { EXPECT_NE(GetWindowLongW(window.control(IDC_GAME_LIST), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0); });
}

// --- Texts -----------------------------------------------------------------------------------

TEST_F(Win32WindowTest, TheTitleEditReportsLosingTheFocusButNotTextSetByTheProgram) {
  run([&] {
    window.setText(IDC_TITLE, "set by the program");
    ASSERT_TRUE(focusOn(window, IDC_TITLE));
    EXPECT_THAT(events.calls, IsEmpty());
    // The button takes the focus on the press, before the click is complete, so the edit's loss of
    // focus is reported ahead of the click.
    click(window, IDC_SORT);
    EXPECT_THAT(events.calls, ElementsAre("command 1023 KillFocus", "command 1040 Clicked"));
  });
}

TEST_F(Win32WindowTest, ClickingARowFromTheTitleEditReportsTheFocusLossFirst) {
  events.atInit = [&] { addRows(2); };
  run([&] {
    ASSERT_TRUE(focusOn(window, IDC_TITLE));
    events.calls.clear();
    clickRow(window, 1);
    // This order lets the rules deal with the typed title before they hear that another row is
    // selected.
    EXPECT_THAT(events.calls, ElementsAre("command 1023 KillFocus", "command 1000 SelectionChanged"));
  });
}

TEST_F(Win32WindowTest, TextsMakeTheRoundTripByteForByte) {
  run([&] {
    std::string all;
    // Zero is left out because it ends a text. The bar is included: the title edit refuses it when
    // typed, but a text set by the program passes unfiltered.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    for (int id : {IDC_TITLE, IDC_TOTAL, IDC_SCROLL_OFFSET}) {
      window.setText(id, all);
      EXPECT_EQ(window.getText(id, 1024), all) << id;
    }
    window.setText(IDC_TITLE, "Caf\xe9 \xb1");
    EXPECT_EQ(shownText(window.control(IDC_TITLE)), L"Caf\u00e9 \u00b1");
    window.setWindowTitle("Tarvos \xe9");
    EXPECT_EQ(shownText(window.dialog()), L"Tarvos \u00e9");
  });
}

TEST_F(Win32WindowTest, TheFileNameShowsAsThePathPieceItIs) {
  run([&] {
    // This one control takes UTF-8, while the other texts are read one byte to a character. The
    // bytes C3 A9 must show as one letter here, not as two.
    window.setText(IDC_FILE_NAME, "caf\xc3\xa9 \xe3\x82\xb2.smc");
    EXPECT_EQ(shownText(window.control(IDC_FILE_NAME)), L"caf\u00e9 \u30b2.smc");
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "caf\xc3\xa9 \xe3\x82\xb2.smc");
    // A limit of 5 leaves room for 4 bytes: "caf" and half of the two-byte letter. The half is
    // dropped. With 6 there are 5 bytes and the letter fits.
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 5), "caf") << "a cut keeps whole characters";
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 6), "caf\xc3\xa9");
  });
}

// A name wider than the static is shortened in the middle with an ellipsis and shown whole as
// the tooltip; the rules still get the whole name back.
TEST_F(Win32WindowTest, ALongFileNameIsShortenedInTheMiddleWithTheWholeNameAsTooltip) {
  run([&] {
    HWND label = window.control(IDC_FILE_NAME);
    const std::string longName =
        "Super_Space_Race_Championship_Edition" + std::string(60, 'x') + "Revision_B_(Europe).sfc";
    window.setText(IDC_FILE_NAME, longName);
    const std::wstring shown = shownText(label);
    EXPECT_NE(shown.find(L'\u2026'), std::wstring::npos);
    // Both ends survive the shortening, so the beginning of the name and its extension stay
    // readable.
    EXPECT_EQ(shown.substr(0, 6), L"Super_");
    EXPECT_EQ(shown.substr(shown.size() - 5), L").sfc");
    HDC dc = GetDC(label);
    // The label's own font must be selected before measuring: a fresh device context holds the
    // system font, whose widths would differ.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    // The former font goes back before the context is released, so the label's font is not left
    // selected in it.
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    RECT client{};
    GetClientRect(label, &client);
    EXPECT_LE(size.cx, client.right - client.left);
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 1024), longName);

    std::wstring tip(1024, L'\0');
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window.dialog();
    // The tooltip finds its tool by the pair of owner window and id, and here the id is the
    // label's window handle. Both must match what the tool was registered with.
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = tip.data();
    ASSERT_NE(window.fileNameTooltip(), nullptr);
    SendMessageW(window.fileNameTooltip(), TTM_GETTEXTW, tip.size(), reinterpret_cast<LPARAM>(&tool));
    // Going through c_str cuts the buffer at its first zero. The name is plain ASCII, so widening
    // it character by character is exact.
    EXPECT_EQ(std::wstring(tip.c_str()), std::wstring(longName.begin(), longName.end()));

    // A name that fits is shown whole again: nothing of the former shortening stays.
    window.setText(IDC_FILE_NAME, "a.smc");
    EXPECT_EQ(shownText(label), L"a.smc");
  });
}

// A box over the running window is centred over it.
TEST_F(Win32WindowTest, AMessageBoxIsCentredOverTheWindow) {
  run([&] {
    RECT frame{};
    GetWindowRect(window.dialog(), &frame);
    // Moved to a corner first, so a box centred on the screen would not pass by chance. The
    // rectangle is read again because it is the moved one that counts.
    MoveWindow(window.dialog(), 10, 20, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    GetWindowRect(window.dialog(), &frame);
    // Looks at the box once it shows, then closes it.
    static RECT box;
    // Static, like the rectangle, because the timer takes a plain function pointer and only a
    // lambda without captures converts to one. Being static, the flag keeps its value between runs
    // and is reset below.
    static bool found;
    found = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
      HWND shown = FindWindowW(L"#32770", L"Centred?");
      // The box may not be up at the first tick; the next one looks again.
      if (shown == nullptr) return;
      found = GetWindowRect(shown, &box) != FALSE;
      PostMessageW(shown, WM_COMMAND, IDOK, 0);
    });
    // Blocks until the timer, run by the box's own message loop, has measured it and posted the
    // OK.
    window.messageBox("Where am I?", "Centred?", MessageIcon::None);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(found);
    // The tolerance of two pixels covers what the halving of odd sizes loses.
    EXPECT_NEAR((box.left + box.right) / 2, (frame.left + frame.right) / 2, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2, (frame.top + frame.bottom) / 2, 2);
  });
}

TEST_F(Win32WindowTest, CharactersBeyondEightBitsAreReadAsQuestionMarks) {
  run([&] {
    // Set directly in wide text, since the window's own setText could not put such characters into
    // this control.
    SetWindowTextW(window.control(IDC_TITLE), L"A\u0100B\u30b2");
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "A?B?");
  });
}

TEST_F(Win32WindowTest, TheTitleEditTakesNeitherBarsNorCharactersBeyondLatin1) {
  run([&] {
    window.setTextLimit(IDC_TITLE, 31);
    // The bar, the euro sign and the emoji are refused and "abcd" is left. The emoji is typed as
    // two surrogates, both beyond Latin-1, so neither half may slip in.
    retype(window, IDC_TITLE, L"a|b\u20acc\U0001F600d");
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "abcd");
    SendMessageW(window.control(IDC_TITLE), WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "abc") << "keys such as backspace still work";

    // Pasted text loses the same characters and ends at its first line break.
    const std::wstring pasted = L"|x\u0100\u00e9y\r\nz";
    ASSERT_TRUE(OpenClipboard(window.dialog()));
    // Emptying makes this window the clipboard's owner, which has to come before any data is put
    // there.
    EmptyClipboard();
    // The clipboard requires movable memory and the closing zero. Once SetClipboardData has
    // succeeded the system owns the block, so it is not freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    std::copy(pasted.c_str(), pasted.c_str() + pasted.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    SendMessageW(window.control(IDC_TITLE), WM_PASTE, 0, 0);
    // The paste goes in after "abc". The bar and the character U+0100 are lost, the accented
    // letter is within Latin-1 and stays, and the z after the line break is cut off.
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "abcx\xe9y");
  });
}

// The limit counts the closing zero, as the Windows text calls do: 7 gives all six letters, 6
// gives five, and 1, 0 or a negative limit gives an empty text.
TEST_F(Win32WindowTest, GetTextGivesAtMostOneLessThanTheLimit) {
  const struct {
    int limit;
    const char* expected;
  } cases[] = {{64, "abcdef"}, {7, "abcdef"}, {6, "abcde"}, {2, "a"}, {1, ""}, {0, ""}, {-5, ""}};
  run([&] {
    window.setText(IDC_TITLE, "abcdef");
    for (const auto& c : cases) EXPECT_EQ(window.getText(IDC_TITLE, c.limit), c.expected) << c.limit;
  });
}

TEST_F(Win32WindowTest, TheTitleLimitHoldsForTyping) {
  run([&] {
    window.setTextLimit(IDC_TITLE, 31);
    retype(window, IDC_TITLE, std::wstring(40, L'x'));
    // Read with a limit of 64, well above 31, so the short result comes from the edit's limit and
    // not from the reading.
    EXPECT_EQ(window.getText(IDC_TITLE, 64), std::string(31, 'x'));
  });
}

TEST_F(Win32WindowTest, OnlyDigitsCanBeTypedIntoTheScaleEdit) {
  run([&] {
    // The minus sign and the point are refused along with the letter, so typing can enter only
    // whole numbers without a sign.
    retype(window, IDC_SCROLL_SCALE, L"1a-2.3");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "123");
    window.setText(IDC_SCROLL_SCALE, "-5");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "-5") << "text set by the program is kept";
  });
}

// --- Buttons, check boxes, the up-down control ------------------------------------------------

TEST_F(Win32WindowTest, ButtonsReportTheirClicks) {
  run([&] {
    for (int id : {IDC_ADD_FILES, IDC_REMOVE, IDC_SORT, IDC_SAVE, IDC_QUICK_BUILD}) click(window, id);
    EXPECT_THAT(events.calls,
                ElementsAre("command 1002 Clicked", "command 1026 Clicked", "command 1040 Clicked",
                            "command 1020 Clicked", "command 1043 Clicked"));
  });
}

TEST_F(Win32WindowTest, CheckBoxesToggleOnTheClickAndThenReportIt) {
  run([&] {
    for (int id : {IDC_REMEMBER_LIST, IDC_MODE21, IDC_SRAM, IDC_16BIT, IDC_DIFFERENCE}) {
      SCOPED_TRACE(id);
      events.calls.clear();
      // Begins from a known state, whatever the template sets. Setting a box from the program is
      // also shown to report nothing, as the calls compared below come from the two clicks alone.
      window.setCheck(id, false);
      std::vector<bool> seen;
      // Reads the box at the moment the command arrives. Seeing true and then false shows that the
      // box has already changed when the rules are told.
      events.atCommand = [&](int) { seen.push_back(window.isChecked(id)); };
      click(window, id);
      click(window, id);
      // Removed before seen goes out of scope, because the callback holds a reference to it.
      events.atCommand = nullptr;
      EXPECT_THAT(seen, ElementsAre(true, false));
      EXPECT_THAT(events.calls, ElementsAre("command " + std::to_string(id) + " Clicked",
                                            "command " + std::to_string(id) + " Clicked"));
      window.setCheck(id, true);
      EXPECT_TRUE(window.isChecked(id));
    }
  });
}

TEST_F(Win32WindowTest, EnablingAndDisablingControls) {
  run([&] {
    for (int id : {IDC_PAL, IDC_TITLE, IDC_SAVE}) {
      window.enable(id, false);
      EXPECT_FALSE(window.isEnabled(id)) << id;
      window.enable(id, true);
      EXPECT_TRUE(window.isEnabled(id)) << id;
    }
    // An id without a control counts as disabled.
    EXPECT_FALSE(window.isEnabled(4242)) << "no such control";
  });
}

TEST_F(Win32WindowTest, TheUpDownArrowsProposeSteps) {
  run([&] {
    HWND upDown = window.control(IDC_MOVE);
    RECT client{};
    GetClientRect(upDown, &client);
    // The arrows lie one above the other, so a quarter of the height hits the upper one and three
    // quarters the lower. Up proposes -1, down proposes 1.
    clickAt(upDown, POINT{client.right / 2, client.bottom / 4});
    clickAt(upDown, POINT{client.right / 2, client.bottom * 3 / 4});
    clickAt(upDown, POINT{client.right / 2, client.bottom / 4});
    EXPECT_THAT(events.calls, ElementsAre("updown -1", "updown 1", "updown -1"));
  });
}

// --- Feedback --------------------------------------------------------------------------------

TEST_F(Win32WindowTest, MessageBoxesWithoutCaptionShowTheApplicationsName) {
  std::vector<MessageBoxCall> shown;
  window.setMessageBoxHook([&](const MessageBoxCall& call) { shown.push_back(call); });
  run([&] {
    // An empty caption is replaced by the application's name; a given one is passed on as it is.
    window.messageBox("Can't write to C:\\x.GBA.", "", MessageIcon::Stop);
    window.messageBox("Required file missing.", "Warning", MessageIcon::Exclamation);
  });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Tarvos");
  EXPECT_EQ(shown[0].icon, MessageIcon::Stop);
  EXPECT_EQ(shown[1].caption, "Warning");
  EXPECT_EQ(shown[1].text, "Required file missing.");
}

TEST_F(Win32WindowTest, BeepsGoToTheHook) {
  int beeps = 0;
  window.setBeepHook([&] { ++beeps; });
  run([&] { window.beep(); });
  EXPECT_EQ(beeps, 1);
}

TEST_F(Win32WindowTest, TheWaitCursorIsCountedAndTheFormerCursorComesBack) {
  run([&] {
    // The system's shared cursors come back with the same handle on every load, so comparing
    // handles is enough to tell which one is set.
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    // The depth goes to 1 and then 2, and only the first begin may remember the arrow. The ends
    // bring it to 1, still waiting, and to 0, where the arrow returns. The extra end must not take
    // it to -1, or the next begin would not count as the first.
    window.beginWaitCursor();
    window.beginWaitCursor();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    window.endWaitCursor();
    EXPECT_EQ(window.waitCursorDepth(), 1);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT)) << "still waiting once";
    window.endWaitCursor();
    window.endWaitCursor();  // one end too many changes nothing
    EXPECT_EQ(window.waitCursorDepth(), 0);
    EXPECT_EQ(GetCursor(), arrow);
  });
}

}  // namespace
}  // namespace tarvos::win32::test
