// Whole runs of the builder that only the Qt window has, on the contract's fixture (the
// scenarios every window shares are in window_contract/).
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/qt/qt_window.h"
#include "ui/window_contract/builder_window_contract.h"

namespace tarvos::qt::test {
namespace {

using ::testing::ElementsAre;

class QtBuilderWindowTest : public tarvos::test::BuilderWindowTest {};

// The up-down control keeps the keyboard once clicked, and its arrow keys go on moving the row.
// Qt's up-down is a widget of ours that takes the focus; the system's up-down of Win32 takes none
// from a click, so the keys there never reach it.
TEST_F(QtBuilderWindowTest, TheUpDownKeysMoveTheSelectedRow) {
  rememberList({makeRom("roms", "A.smc", 6), makeRom("roms", "B.smc", 7), makeRom("roms", "C.smc", 8)});
  runProgram([&] {
    driver->clickRow(2);
    driver->clickAt(IDC_MOVE, 0.5, 0.25);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C", "  B"));
    EXPECT_EQ(window().selectedRow(), 1);
    EXPECT_TRUE(driver->hasFocus(IDC_MOVE)) << "the keys go on moving the row";

    QWidget* upDown = static_cast<QtWindow&>(window()).control(IDC_MOVE);
    QTest::keyClick(upDown, Qt::Key_Up);
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    QTest::keyClick(upDown, Qt::Key_Up);  // already first
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    QTest::keyClick(upDown, Qt::Key_Down);
    QTest::keyClick(upDown, Qt::Key_Down);
    EXPECT_THAT(labels(), ElementsAre("  A", "  B", "  C"));
    EXPECT_EQ(window().selectedRow(), 2);
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "C") << "the panel still shows the moved game";
  });
}

}  // namespace
}  // namespace tarvos::qt::test
