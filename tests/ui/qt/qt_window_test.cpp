// The Qt window on its own: every widget event becomes the right call into the rules, and every
// operation of the window layer does what the rules rely on. A recording stand-in takes the
// place of the rules.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/dialog_template.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_window.h"
#include "window_driver.h"

namespace tarvos::qt::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests the window layer from both sides: simulated clicks, keys, drops and closes must arrive at
// the event receiver as the expected calls, and operations called by the program must change the
// widgets without being reported as user input. The fixture joins one window to a recorder that
// writes events as text such as "command 1008 Clicked", and run() executes the steps while the
// window is shown. Tests that go through many start states build a fresh window and recorder for
// each. Operations that need no event loop are called on the window directly.
class QtWindowTest : public ::testing::Test {
protected:
  QtWindow window;
  // Declared after the window because it is constructed with it; members are built in order of
  // declaration and destroyed in reverse.
  RecordingEvents events{window};

  // Runs the window; the calls made while it starts are not kept.
  void run(const std::function<void()>& steps) {
    runWindow(window, events, [&] {
      events.calls.clear();
      steps();
    });
  }

  void addRows(int count) {
    for (int i = 0; i < count; ++i) window.addRow("row" + std::to_string(i));
  }

  std::string selectedLabel() const {
    const int row = window.selectedRow();
    return row < 0 ? std::string("none") : window.gameList()->item(row)->text().toStdString();
  }

  QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(window.control(id)); }
};

// --- The window and its controls -------------------------------------------------------------

TEST_F(QtWindowTest, WindowAndControlsHaveTheTemplateProportions) {
  // Sizes are expected in dialog units converted with the window's own base units, so the test
  // holds for whatever font the platform picks.
  const DialogBaseUnits& base = window.baseUnits();
  QDialog* dialog = window.dialog();
  EXPECT_EQ(dialog->size(), QSize(unitsToPixelsX(base, 334), unitsToPixelsY(base, 185)));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the window must not be resizable";

  for (int i = 0; i < kControlCount; ++i) {
    const ControlTemplate& t = kDialogTemplate[static_cast<std::size_t>(i)];
    QWidget* widget = window.templateControl(i);
    SCOPED_TRACE("control " + std::to_string(i + 1) + " id " + std::to_string(t.id));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), dialog);
    EXPECT_EQ(widget->geometry(), unitsToPixels(base, t.x, t.y, t.width, t.height));
    if (t.id != kNoControlId) {
      EXPECT_EQ(window.control(t.id), widget);
    }
  }
}

TEST_F(QtWindowTest, ControlsShowTheirTemplateTexts) {
  const struct {
    int position;  // 1-based place in the template
    const char* text;
  } texts[] = {{4, "Sort"},        {6, "Save..."},        {7, "Remember list"},
               {9, "Mode 21"},     {10, "SRAM"},          {11, "PAL"},
               {15, "Total"},      {20, "Offset \u00b1"}, {21, "Scale %"},
               {22, "Autoscroll"}, {24, "More settings"}, {25, "16 bits"},
               {27, "_"},          {28, "Difference"},    {30, "Even more settings"},
               {31, "!!"}};
  for (const auto& expected : texts) {
    // Positions count from 1 and templateControl from 0, so "Sort" at position 4 is
    // templateControl(3). A widget that is neither label nor button leaves the text empty and
    // fails.
    QWidget* widget = window.templateControl(expected.position - 1);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
    EXPECT_EQ(shown.toStdString(), expected.text) << "control " << expected.position;
  }
  // Whatever the font, no text is cut off.
  for (int i = 0; i < kControlCount; ++i) {
    QWidget* widget = window.templateControl(i);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A label's text is measured with its own font, while a check box goes by sizeHint, which
      // also counts the box and the gap beside the text.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
    }
  }
  // Index 16 is position 17, the group box; it is missing from the table above because it must
  // have no title.
  auto* frame = qobject_cast<QGroupBox*>(window.templateControl(16));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->title().isEmpty());
}

TEST_F(QtWindowTest, ControlsWithoutWordsHaveToolTips) {
  // The icon buttons, the up-down control and "!!" say nothing by themselves.
  for (const int id : {IDC_ADD_FILES, IDC_REMOVE, IDC_MOVE}) {
    EXPECT_FALSE(window.control(id)->toolTip().isEmpty()) << "control " << id;
  }
  EXPECT_EQ(window.control(IDC_QUICK_BUILD)->toolTip().toStdString(),
            "Build Tarvos.GBA in the working directory");
}

// In a QDialog, push buttons are auto-default unless told otherwise, and Enter would then click
// one; Enter has to reach the rules as a command of its own.
TEST_F(QtWindowTest, NoPushButtonIsADefaultButton) {
  for (QPushButton* button : window.dialog()->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
  }
}

TEST_F(QtWindowTest, PanelControlsAreAboveTheirFrameAndTakeTheClicks) {
  run([&] {
    for (int id : {IDC_TITLE, IDC_MODE21, IDC_SCROLL_SCALE, IDC_16BIT, IDC_EVEN_MORE_SETTINGS}) {
      QWidget* control = window.control(id);
      QWidget* hit = window.dialog()->childAt(control->geometry().center());
      // childAt gives the topmost widget at that point, which may be a part inside the control;
      // the frame coming back would mean that it covers the control.
      EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << "control " << id;
    }
    click(window.control(IDC_MODE21));
    EXPECT_THAT(events.calls, ElementsAre("command 1008 Clicked"));
  });
}

TEST_F(QtWindowTest, TabVisitsTheTabStopsInTemplateOrderAndSkipsTheUpDownControl) {
  run([&] {
    std::vector<QWidget*> expected;
    for (int i = 0; i < kControlCount; ++i) {
      if (kDialogTemplate[static_cast<std::size_t>(i)].styles & kTabStop)
        expected.push_back(window.templateControl(i));
    }
    ASSERT_TRUE(focusOn(expected.front()));
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    // One Tab per stop: with n stops the loop runs n times, so the last Tab has to wrap round to
    // the first.
    for (std::size_t i = 1; i < expected.size() + 1; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    expected.push_back(expected.front());  // and round again
    EXPECT_EQ(visited, expected);
  });
}

TEST_F(QtWindowTest, IconsAreBuiltInAndShown) {
  for (const char* resource : {kApplicationIcon32, kAddFilesIcon, kRemoveIcon}) {
    const QImage image(QString::fromLatin1(resource));
    ASSERT_FALSE(image.isNull()) << resource;
    EXPECT_EQ(image.size(), QSize(32, 32)) << resource;
  }
  // The button pictures sit in the top-left 16 x 16 pixels; the rest is see-through.
  for (const char* resource : {kAddFilesIcon, kRemoveIcon}) {
    const QImage image = QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_ARGB32);
    int opaqueInside = 0;
    int opaqueOutside = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (qAlpha(image.pixel(x, y)) == 0) continue;
        (x < 16 && y < 16 ? opaqueInside : opaqueOutside)++;
      }
    }
    EXPECT_GT(opaqueInside, 40) << resource;
    EXPECT_EQ(opaqueOutside, 0) << resource;
  }
  EXPECT_FALSE(window.dialog()->windowIcon().isNull());
  for (int id : {IDC_ADD_FILES, IDC_REMOVE}) {
    EXPECT_FALSE(qobject_cast<QPushButton*>(window.control(id))->icon().isNull()) << id;
  }
}

// --- Keys and closing ------------------------------------------------------------------------

TEST_F(QtWindowTest, EnterAnywhereIsTheOkCommandAndNothingElse) {
  addRows(2);
  for (int id :
       {IDC_GAME_LIST, IDC_TITLE, IDC_SCROLL_SCALE, IDC_MODE21, IDC_SORT, IDC_QUICK_BUILD, IDC_MOVE}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE("focus on " + std::to_string(id) + (key == Qt::Key_Enter ? " (keypad)" : ""));
      // A new window for each control and key, so what one key press changed cannot influence the
      // next case.
      QtWindow fresh;
      RecordingEvents recorded(fresh);
      recorded.atInit = [&] { fresh.addRow("row"); };
      runWindow(fresh, recorded, [&] {
        ASSERT_TRUE(focusOn(fresh.control(id)));
        recorded.calls.clear();
        QTest::keyClick(fresh.control(id), key);
        // ElementsAre wants exactly this one call, so a focused button or check box must not
        // report a click besides.
        EXPECT_THAT(recorded.calls, ElementsAre("command 1 None"));
        EXPECT_TRUE(fresh.dialog()->isVisible());
      });
    }
  }
}

// QDialog by itself closes on Escape; here the key has to arrive as "cancel" with the window left
// open.
TEST_F(QtWindowTest, EscapeIsCancelAndNotAClose) {
  for (int id : {IDC_GAME_LIST, IDC_TITLE, IDC_MODE21, IDC_SAVE}) {
    SCOPED_TRACE("focus on " + std::to_string(id));
    QtWindow fresh;
    RecordingEvents recorded(fresh);
    runWindow(fresh, recorded, [&] {
      ASSERT_TRUE(focusOn(fresh.control(id)));
      recorded.calls.clear();
      QTest::keyClick(fresh.control(id), Qt::Key_Escape);
      EXPECT_THAT(recorded.calls, ElementsAre("cancel"));
      // Only the rules end the window.
      EXPECT_TRUE(fresh.dialog()->isVisible());
    });
  }
}

// endOnClose decides whether the recorder ends the window when it is told of a close. With it off
// the request is recorded and the window stays; with it on the same request ends it.
TEST_F(QtWindowTest, TheCloseBoxAsksTheRulesAndClosesOnlyWhenTheyEndTheWindow) {
  events.endOnClose = false;
  run([&] {
    window.dialog()->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_THAT(events.calls, ElementsAre("close"));
    EXPECT_TRUE(window.dialog()->isVisible());

    events.endOnClose = true;
    window.dialog()->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_THAT(events.calls, ElementsAre("close", "close"));
    EXPECT_FALSE(window.dialog()->isVisible());
  });
}

TEST_F(QtWindowTest, APostedCloseRunsAfterTheCurrentHandlerHasReturned) {
  run([&] {
    // The call just queues the close, so nothing is recorded yet; the close arrives when the wait
    // below lets the event loop turn.
    window.postClose();
    EXPECT_THAT(events.calls, IsEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.calls.empty(); }));
    EXPECT_THAT(events.calls, ElementsAre("close"));
    EXPECT_FALSE(window.dialog()->isVisible());
  });
}

TEST_F(QtWindowTest, EndingDuringStartUpReturnsWithoutShowingTheWindow) {
  // Ends the window from within the init call, before it has been shown. runModal is called
  // directly because run() depends on the window being shown.
  events.atInit = [&] { window.endDialog(); };
  window.runModal(events);  // would block if it ran the window
  EXPECT_THAT(events.calls, ElementsAre("init"));
  EXPECT_FALSE(window.dialog()->isVisible());
}

TEST_F(QtWindowTest, NothingReachesTheRulesAfterTheWindowEnded) {
  run([&] {
    ASSERT_TRUE(focusOn(window.control(IDC_TITLE)));
    events.calls.clear();
    // Two late events are set up: a queued close and the focus loss caused by ending.
    // processEvents delivers what is still waiting, and neither may be recorded.
    window.postClose();
    window.endDialog();  // the title edit loses the focus as the window goes
    QApplication::processEvents();
    EXPECT_THAT(events.calls, IsEmpty());
  });
}

// --- The game list ---------------------------------------------------------------------------

TEST_F(QtWindowTest, OnlyTheUsersSelectionChangesAreReported) {
  events.atInit = [&] { addRows(4); };
  run([&] {
    window.selectRow(1);
    window.selectRow(-1);
    window.selectRow(3);
    EXPECT_THAT(events.calls, IsEmpty());
    EXPECT_EQ(window.selectedRow(), 3);

    clickRow(window, 0);
    EXPECT_THAT(events.calls, ElementsAre("command 1000 SelectionChanged"));
    EXPECT_EQ(window.selectedRow(), 0);

    QTest::keyClick(window.gameList(), Qt::Key_Down);
    EXPECT_THAT(events.calls, ElementsAre("command 1000 SelectionChanged", "command 1000 SelectionChanged"));
    EXPECT_EQ(window.selectedRow(), 1);
  });
}

TEST_F(QtWindowTest, TheUserCannotLeaveTheListWithoutASelectedRow) {
  events.atInit = [&] { addRows(2); };
  run([&] {
    clickRow(window, 1);
    events.calls.clear();
    // A Ctrl+click on the selected row can deselect it in a Qt list, so it is tried here.
    QTest::mouseClick(window.gameList()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      window.gameList()->visualItemRect(window.gameList()->item(1)).center());
    // Just above the bottom edge, below the two rows, where no item lies.
    clickAt(window.gameList()->viewport(), QPoint(5, window.gameList()->viewport()->height() - 3));
    EXPECT_EQ(window.selectedRow(), 1);
    EXPECT_THAT(events.calls, IsEmpty());
  });
}

// Five rows, row0 to row4, with row2 selected. Deleting index 0 moves row2 to index 1 and
// inserting at 2 moves it to index 3, yet it must stay the selected one. Deleting row2 itself
// leaves nothing selected, not a neighbour.
TEST_F(QtWindowTest, RowChangesKeepTheSameRowSelected) {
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
    QtWindow fresh;
    RecordingEvents recorded(fresh);
    runWindow(fresh, recorded, [&] {
      // Rows are given pointers to these entries; the address tells below whether the entry moved
      // along with its row.
      GameEntry entries[5];
      for (int i = 0; i < 5; ++i) {
        fresh.addRow("row" + std::to_string(i));
        fresh.setRowData(i, &entries[i]);
      }
      fresh.selectRow(2);
      recorded.calls.clear();
      if (c.insert) {
        fresh.insertRow(c.index, "new");
      } else {
        fresh.deleteRow(c.index);
      }
      const int row = fresh.selectedRow();
      EXPECT_EQ(row < 0 ? std::string("none") : fresh.gameList()->item(row)->text().toStdString(),
                c.selectedAfter);
      if (row >= 0) {
        EXPECT_EQ(fresh.rowData(row), &entries[2]) << "the entry stays with its row";
      }
      EXPECT_THAT(recorded.calls, IsEmpty()) << "a change by the program is no selection change";
    });
  }
}

TEST_F(QtWindowTest, RowsCarryTheirEntriesAndLabelsAreEightBit) {
  run([&] {
    GameEntry first;
    GameEntry second;
    // The byte 0xE9 is read as Latin-1 and must show as the one character U+00E9; addRow returns
    // the index of the new row.
    EXPECT_EQ(window.addRow("  Caf\xe9"), 0);
    EXPECT_EQ(window.addRow("* B"), 1);
    window.setRowData(0, &first);
    window.setRowData(1, &second);
    window.insertRow(0, "  A");
    EXPECT_EQ(window.rowCount(), 3);
    EXPECT_EQ(window.rowData(0), nullptr);
    EXPECT_EQ(window.rowData(1), &first);
    EXPECT_EQ(window.rowData(2), &second);
    EXPECT_EQ(window.rowData(7), nullptr);
    EXPECT_EQ(window.gameList()->item(1)->text(), QString::fromUtf8("  Caf\u00e9"));

    window.selectRow(2);
    // Clears the rows together with the selection, again without a report.
    window.resetRows();
    EXPECT_EQ(window.rowCount(), 0);
    EXPECT_EQ(window.selectedRow(), -1);
    EXPECT_THAT(events.calls, IsEmpty());
  });
}

// Of three URLs the web address is left out and the two files keep their order. A drop with no
// local file at all makes no call, not an empty one.
TEST_F(QtWindowTest, DroppedFilesReachTheRulesAsLocalPathsInOrder) {
  run([&] {
    dropFiles(window, {"file:///roms/b.smc", "https://example.invalid/c.smc", "file:///other/a.SMC"});
    EXPECT_THAT(events.calls, ElementsAre("drop /roms/b.smc /other/a.SMC"));
    events.calls.clear();
    dropFiles(window, {"https://example.invalid/c.smc"});
    EXPECT_THAT(events.calls, IsEmpty());
  });
}

TEST_F(QtWindowTest, TheListTakesADragOnlyWhileItCarriesLocalFiles) {
  // A drag the list does not take never ends in a drop there.
  const struct {
    const char* url;
    bool taken;
  } cases[] = {{"file:///roms/a.smc", true}, {"https://example.invalid/a.smc", false}};
  QWidget* viewport = window.gameList()->viewport();
  const QPoint where = viewport->rect().center();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The drag events keep a pointer to the mime data, so it has to outlive both.
    QMimeData mime;
    mime.setUrls({QUrl(QString::fromLatin1(c.url))});
    // The drag offers copy and move together; the list must settle on copy, since a move could
    // make the source remove its files.
    QDragEnterEvent enter(where, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDragMoveEvent move(where, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(move.isAccepted(), c.taken);
    if (c.taken) {
      EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
      EXPECT_EQ(move.dropAction(), Qt::CopyAction) << "the files are added, never moved";
    }
  }
}

// --- Edits, boxes and buttons ----------------------------------------------------------------

TEST_F(QtWindowTest, TheTitleEditReportsLosingTheFocusButNotTextSetByTheProgram) {
  run([&] {
    window.setText(IDC_TITLE, "Set by the rules");
    ASSERT_TRUE(focusOn(window.control(IDC_TITLE)));
    window.setText(IDC_TITLE, "Set again");
    EXPECT_THAT(events.calls, IsEmpty());

    click(window.control(IDC_SRAM));
    // The focus leaves with the mouse press and the click is complete on release, so the title's
    // report comes before the box's. 1023 is the title edit, 1007 the SRAM box.
    EXPECT_THAT(events.calls, ElementsAre("command 1023 KillFocus", "command 1007 Clicked"));
  });
}

TEST_F(QtWindowTest, TitlesMakeTheRoundTripByteForByte) {
  run([&] {
    // Each byte is one Latin-1 character: 0xE9, 0xB1 and 0xFF show as U+00E9, U+00B1 and U+00FF
    // and come back as the same bytes.
    window.setText(IDC_TITLE, "Caf\xe9 \xb1\xff");
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "Caf\xe9 \xb1\xff");
    EXPECT_EQ(edit(IDC_TITLE)->text(), QString::fromUtf8("Caf\u00e9 \u00b1\u00ff"));

    edit(IDC_TITLE)->clear();
    ASSERT_TRUE(focusOn(edit(IDC_TITLE)));
    typeText(edit(IDC_TITLE), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "Caf\xe9");

    window.setText(IDC_FILE_NAME, "Caf\xe9.smc");
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "Caf\xe9.smc");
  });
}

// A name that is valid UTF-8 is decoded for display, so two bytes such as 0xCE 0x91 become one
// letter, while getText returns the original bytes. The lone 0xE9 before ".smc" is not valid
// UTF-8, so that name falls back to one character per byte.
TEST_F(QtWindowTest, FileNamesInUtf8ShowAsTheirCharacters) {
  run([&] {
    const std::string name = "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1 Caf\xc3\xa9.smc";  // UTF-8
    window.setText(IDC_FILE_NAME, name);
    EXPECT_EQ(qobject_cast<QLabel*>(window.control(IDC_FILE_NAME))->text(),
              QString::fromUtf8("\u0391\u03b8\u03ae\u03bd\u03b1 Caf\u00e9.smc"));
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), name);
    // A name in another encoding still shows byte for byte.
    window.setText(IDC_FILE_NAME, "Caf\xe9.smc");
    EXPECT_EQ(qobject_cast<QLabel*>(window.control(IDC_FILE_NAME))->text(),
              QString::fromUtf8("Caf\u00e9.smc"));
  });
}

// A name wider than the static is shortened in the middle with an ellipsis and shown whole as
// the tooltip; the rules still get the whole name back.
TEST_F(QtWindowTest, ALongFileNameIsShortenedInTheMiddleWithTheWholeNameAsTooltip) {
  run([&] {
    auto* label = qobject_cast<QLabel*>(window.control(IDC_FILE_NAME));
    const std::string start = "Super_Space_Race_Championship_Edition";
    const std::string end = "Revision_B_(Europe).sfc";
    // 37 + 60 + 23 characters, 120 in all, so wide that it has to be shortened; the filler in the
    // middle is what may go.
    const std::string longName = start + std::string(60, 'x') + end;
    window.setText(IDC_FILE_NAME, longName);
    const QString shown = label->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Super_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(").sfc"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(label->toolTip().toStdString(), longName);
    // Reading the label's visible text would give the rules the shortened name, so the whole one
    // has to be kept separately.
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 1024), longName);

    // A short name must also replace the tooltip, or the long one would linger.
    window.setText(IDC_FILE_NAME, "a.smc");
    EXPECT_EQ(label->text(), QStringLiteral("a.smc"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("a.smc"));
  });
}

// Typing a, bar, b, euro sign, c leaves "abc": the bar and the euro sign, which Latin-1 lacks, are
// dropped while their neighbours stay.
TEST_F(QtWindowTest, TheTitleEditTakesNeitherBarsNorCharactersBeyondLatin1) {
  run([&] {
    window.setTextLimit(IDC_TITLE, 31);
    ASSERT_TRUE(focusOn(edit(IDC_TITLE)));
    typeText(edit(IDC_TITLE), QString::fromUtf8("a|b\u20acc"));
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "abc");
    // Left puts the cursor between b and c. The dropped bar must not move it, so x lands there and
    // gives "abxc"; a cursor thrown to the end would give "abcx".
    QTest::keyClick(edit(IDC_TITLE), Qt::Key_Left);
    QTest::keyClicks(edit(IDC_TITLE), QStringLiteral("|x"));
    EXPECT_EQ(window.getText(IDC_TITLE, 32), "abxc") << "the cursor stays where the user typed";
  });
}

TEST_F(QtWindowTest, TheTitleLimitHoldsForTyping) {
  run([&] {
    window.setTextLimit(IDC_TITLE, 31);
    ASSERT_TRUE(focusOn(edit(IDC_TITLE)));
    QTest::keyClicks(edit(IDC_TITLE), QString(40, QLatin1Char('x')));
    // Read with room for 63 characters, so the cut to 31 of the 40 typed comes from the edit and
    // not from getText.
    EXPECT_EQ(window.getText(IDC_TITLE, 64), std::string(31, 'x'));
  });
}

// The limit counts a closing zero as a C buffer would: 4 gives the three characters "abc", and 1,
// 0 and negative limits give an empty text.
TEST_F(QtWindowTest, GetTextGivesAtMostOneLessThanTheLimit) {
  window.setText(IDC_SCROLL_OFFSET, "abcdef");
  const struct {
    int limit;
    const char* text;
  } cases[] = {{7, "abcdef"}, {100, "abcdef"}, {4, "abc"}, {2, "a"}, {1, ""}, {0, ""}, {-3, ""}};
  for (const auto& c : cases) EXPECT_EQ(window.getText(IDC_SCROLL_OFFSET, c.limit), c.text) << c.limit;
}

TEST_F(QtWindowTest, OnlyDigitsCanBeTypedIntoTheScaleEdit) {
  run([&] {
    ASSERT_TRUE(focusOn(edit(IDC_SCROLL_SCALE)));
    QTest::keyClicks(edit(IDC_SCROLL_SCALE), QStringLiteral("1a2-3 x4"));
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 32), "1234");
    QTest::keyClick(edit(IDC_SCROLL_SCALE), Qt::Key_Backspace);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 32), "123") << "editing keys still work";

    window.setText(IDC_SCROLL_SCALE, "-5");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 32), "-5") << "the program's text is not filtered";

    ASSERT_TRUE(focusOn(edit(IDC_SCROLL_OFFSET)));
    // The offset edit must take a minus sign, which the scale edit drops.
    QTest::keyClicks(edit(IDC_SCROLL_OFFSET), QStringLiteral("-8"));
    EXPECT_EQ(window.getText(IDC_SCROLL_OFFSET, 32), "-8");
  });
}

TEST_F(QtWindowTest, CheckBoxesToggleOnTheClickAndThenReportIt) {
  run([&] {
    for (int id : {IDC_MODE21, IDC_SRAM, IDC_16BIT, IDC_DIFFERENCE, IDC_REMEMBER_LIST}) {
      SCOPED_TRACE(id);
      window.setCheck(id, false);
      events.calls.clear();
      bool checkedWhenReported = false;
      // Runs inside the report itself, so it sees the state the rules would read then; the box
      // must have toggled already.
      events.atCommand = [&](int) { checkedWhenReported = window.isChecked(id); };
      click(window.control(id));
      EXPECT_THAT(events.calls, ElementsAre("command " + std::to_string(id) + " Clicked"));
      EXPECT_TRUE(checkedWhenReported);
      // The count stays at the one call from the click, so unchecking by the program made none.
      window.setCheck(id, false);
      EXPECT_FALSE(window.isChecked(id));
      EXPECT_EQ(events.calls.size(), 1u) << "setting a box is not a click";
    }
  });
}

// PAL stands for the check boxes and the quick build button for the push buttons; neither may
// change or report anything while disabled.
TEST_F(QtWindowTest, ADisabledControlTakesNoClick) {
  run([&] {
    window.enable(IDC_PAL, false);
    EXPECT_FALSE(window.isEnabled(IDC_PAL));
    click(window.control(IDC_PAL));
    EXPECT_FALSE(window.isChecked(IDC_PAL));
    window.enable(IDC_QUICK_BUILD, false);
    click(window.control(IDC_QUICK_BUILD));
    EXPECT_THAT(events.calls, IsEmpty());
    window.enable(IDC_QUICK_BUILD, true);
    EXPECT_TRUE(window.isEnabled(IDC_QUICK_BUILD));
  });
}

TEST_F(QtWindowTest, ButtonsReportTheirClicks) {
  run([&] {
    for (int id : {IDC_ADD_FILES, IDC_REMOVE, IDC_SORT, IDC_SAVE, IDC_QUICK_BUILD}) {
      events.calls.clear();
      click(window.control(id));
      EXPECT_THAT(events.calls, ElementsAre("command " + std::to_string(id) + " Clicked"));
    }
  });
}

TEST_F(QtWindowTest, UpDownArrowsAndKeysProposeSteps) {
  run([&] {
    QWidget* upDown = window.control(IDC_MOVE);
    // A quarter of the way down lies on the upper arrow and three quarters on the lower one; up
    // proposes -1, towards the first row, and down 1.
    clickAt(upDown, QPoint(upDown->width() / 2, upDown->height() / 4));
    clickAt(upDown, QPoint(upDown->width() / 2, upDown->height() * 3 / 4));
    EXPECT_THAT(events.calls, ElementsAre("updown -1", "updown 1"));

    events.calls.clear();
    window.setFocus(IDC_MOVE);
    // setFocus may take effect later, so the keys wait until the control has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return upDown->hasFocus(); }));
    QTest::keyClick(upDown, Qt::Key_Up);
    QTest::keyClick(upDown, Qt::Key_Down);
    QTest::keyClick(upDown, Qt::Key_Down);
    EXPECT_THAT(events.calls, ElementsAre("updown -1", "updown 1", "updown 1"));
  });
}

// --- Feedback --------------------------------------------------------------------------------

TEST_F(QtWindowTest, MessageBoxesWithoutCaptionShowTheApplicationsName) {
  // The hook takes the place of the real box, so messageBox returns at once. An empty caption is
  // filled with the application name, which the test program sets to "tarvos".
  std::vector<MessageBoxCall> shown;
  window.setMessageBoxHook([&](const MessageBoxCall& call) { shown.push_back(call); });
  window.messageBox("Can't write to /x.", "", MessageIcon::Stop);
  window.messageBox("Done!", "Tarvos", MessageIcon::None);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "tarvos");
  EXPECT_EQ(shown[0].text, "Can't write to /x.");
  EXPECT_EQ(shown[0].icon, MessageIcon::Stop);
  EXPECT_EQ(shown[1].caption, "Tarvos");
}

TEST_F(QtWindowTest, RealMessageBoxesShowTextCaptionAndIcon) {
  const struct {
    MessageIcon icon;
    QMessageBox::Icon shown;
  } cases[] = {{MessageIcon::None, QMessageBox::NoIcon},
               {MessageIcon::Stop, QMessageBox::Critical},
               {MessageIcon::Exclamation, QMessageBox::Warning}};
  for (const auto& c : cases) {
    QString title;
    QString text;
    // Not one of the expected icons, so a box that was never inspected fails the comparison.
    QMessageBox::Icon icon = QMessageBox::Question;
    // Queued first because messageBox blocks; the timer fires in the box's event loop, reads what
    // is shown, and accept() lets messageBox return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    window.messageBox("32MB size limit exceeded.\n(remove some games) \xe9", "Oh no!", c.icon);
    EXPECT_EQ(title, QStringLiteral("Oh no!"));
    EXPECT_EQ(text, QString::fromUtf8("32MB size limit exceeded.\n(remove some games) \u00e9"));
    EXPECT_EQ(icon, c.shown);
  }
}

TEST_F(QtWindowTest, MessageTextsThatLookLikeMarkupShowAsTheyAre) {
  // File names may hold "<" and ">": a message naming one must show the name as it is.
  const std::string text = "Can't write to /tmp/<b>x</b>/cart.GBA.";
  // Makes sure the sample is one that Qt's automatic detection would take for rich text; with any
  // other text the test would prove nothing.
  ASSERT_TRUE(Qt::mightBeRichText(QString::fromLatin1(text)));
  bool plain = false;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Qt gives the label holding a message box's text this object name.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    plain = label->textFormat() == Qt::PlainText;
    shown = label->text();
    box->accept();
  });
  window.messageBox(text, "", MessageIcon::Stop);
  EXPECT_TRUE(plain);
  EXPECT_EQ(shown.toStdString(), text);
}

TEST_F(QtWindowTest, WaitCursorShowsUntilEnded) {
  window.beginWaitCursor();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  window.endWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A cursor set by someone else is on the stack now, so an unmatched end that popped blindly
  // would remove it.
  QApplication::setOverrideCursor(Qt::CrossCursor);
  window.endWaitCursor();  // one end too many leaves other cursors alone
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  // All tests share one QApplication, so the cursor must not stay behind for the next one.
  QApplication::restoreOverrideCursor();
}

TEST_F(QtWindowTest, TheTitleIsEightBit) {
  // The byte 0xE9 is read as Latin-1 here too.
  window.setWindowTitle("Tarvos \xe9");
  EXPECT_EQ(window.dialog()->windowTitle(), QString::fromUtf8("Tarvos \u00e9"));
}

}  // namespace
}  // namespace tarvos::qt::test
