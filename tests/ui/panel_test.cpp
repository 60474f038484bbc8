// The settings panel: what it shows, how it reads numbers back, what a commit keeps and drops,
// the title edit and the "Difference" box.
#include <functional>

#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

// Text controls that must be blank while no row is selected, the read-only looking ones such as
// file name and size included.
const std::vector<int> kPanelTexts{IDC_TITLE,           IDC_FILE_NAME,       IDC_ROM_SIZE,
                                   IDC_SCROLL_ADDRESS1, IDC_SCROLL_ADDRESS2, IDC_SCROLL_SCALE,
                                   IDC_SCROLL_OFFSET,   IDC_MORE_SETTINGS,   IDC_EVEN_MORE_SETTINGS};
// Controls whose enabling depends on the selection alone. IDC_SCROLL_ADDRESS2 is left out because
// it also needs the "Difference" bit, and IDC_PAL because it stays disabled even with a row
// selected.
const std::vector<int> kSelectionControls{
    IDC_TITLE,         IDC_SCROLL_ADDRESS1,    IDC_SCROLL_SCALE, IDC_SCROLL_OFFSET,
    IDC_MORE_SETTINGS, IDC_EVEN_MORE_SETTINGS, IDC_MODE21,       IDC_SRAM,
    IDC_16BIT,         IDC_DIFFERENCE,         IDC_SAVE,         IDC_QUICK_BUILD};

// The tests change the panel in three separate steps, and much depends on keeping them apart:
// typing or clicking touches the controls, commitPanel reads the controls into the selected entry
// and the database, and refreshPanel writes the entry back into the controls.
class BuilderPanelTest : public DialogTest {
protected:
  void SetUp() override { start(); }

  // Shows one hand-made entry, prepared by the caller, as the only row.
  GameEntry& show(const std::function<void(GameSettings&)>& prepare) {
    // The entry is prepared before it is appended, because appending to an empty list selects the
    // row and fills the panel from it. The returned reference is the entry held by the list; it is
    // the right one only if the list was empty, since row 0 is what gets returned.
    auto entry = handMadeEntry("Space Race", 1024, 0xABCD);
    prepare(entry->settings);
    dialog->appendRow(std::move(entry));
    return row(0);
  }
};

// One value of one setting, with the control that shows it and the exact text expected there.
struct DisplayCase {
  const char* name;
  std::function<void(GameSettings&)> prepare;
  int control;
  const char* shown;
};

// The upper 16 bits of flags are shown as "more settings", so 0x12340005 gives 0x1234. Sizes are
// cut to whole kilobytes, so 1020 bytes show as 0k. Addresses are padded to six hex digits but
// grow when they need seven; "even more" is padded to eight.
TEST_F(BuilderPanelTest, ShowsEachFieldInItsFormat) {
  const std::vector<DisplayCase> cases{
      {"more settings", [](GameSettings& s) { s.flags = 0x12340005; }, IDC_MORE_SETTINGS, "0x1234"},
      {"romSize 1 MiB", [](GameSettings& s) { s.romSize = 1048576; }, IDC_ROM_SIZE, "1024k"},
      {"romSize under 1k", [](GameSettings& s) { s.romSize = 1020; }, IDC_ROM_SIZE, "0k"},
      {"address padded", [](GameSettings& s) { s.scrollAddress1 = 0x10; }, IDC_SCROLL_ADDRESS1, "0x000010"},
      {"address wide", [](GameSettings& s) { s.scrollAddress1 = 0x1234567; }, IDC_SCROLL_ADDRESS1,
       "0x1234567"},
      {"second address", [](GameSettings& s) { s.scrollAddress2 = 0xABCDEF; }, IDC_SCROLL_ADDRESS2,
       "0xabcdef"},
      {"even more zero", [](GameSettings& s) { s.evenMoreSettings = 0; }, IDC_EVEN_MORE_SETTINGS,
       "0x00000000"},
      {"even more full", [](GameSettings& s) { s.evenMoreSettings = 0xFFFFFFFF; }, IDC_EVEN_MORE_SETTINGS,
       "0xffffffff"},
      {"negative offset", [](GameSettings& s) { s.scrollOffset = -8; }, IDC_SCROLL_OFFSET, "-8"},
      {"scale", [](GameSettings& s) { s.scrollScale = 150; }, IDC_SCROLL_SCALE, "150"},
      {"title", [](GameSettings& s) { setTitle(s, "Blue Lake"); }, IDC_TITLE, "Blue Lake"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    auto entry = handMadeEntry("Space Race", 1024, 0xABCD);
    c.prepare(entry->settings);
    dlg.appendRow(std::move(entry));
    EXPECT_EQ(fresh.getText(c.control, 64), c.shown);
  }
}

TEST_F(BuilderPanelTest, OptionBitsTickTheirBoxes) {
  // The low half 0x0005 has bits 0 and 2 set, which are the Mode 21 and SRAM boxes. The 0x1234
  // above them must not tick anything.
  GameEntry& entry = show([](GameSettings& s) { s.flags = 0x12340005; });
  EXPECT_TRUE(window.isChecked(IDC_MODE21));
  EXPECT_TRUE(window.isChecked(IDC_SRAM));
  EXPECT_FALSE(window.isChecked(IDC_PAL));
  EXPECT_FALSE(window.isChecked(IDC_DIFFERENCE));
  EXPECT_FALSE(window.isChecked(IDC_16BIT));
  EXPECT_EQ(window.getText(IDC_FILE_NAME, 64), entry.fileName);

  // Each box follows its own bit.
  const std::vector<std::pair<std::uint32_t, int>> bits{{FLAG_MODE21, IDC_MODE21},
                                                        {FLAG_PAL, IDC_PAL},
                                                        {FLAG_SRAM, IDC_SRAM},
                                                        {FLAG_DIFFERENCE, IDC_DIFFERENCE},
                                                        {FLAG_16BIT, IDC_16BIT}};
  for (const auto& [bit, box] : bits) {
    SCOPED_TRACE(box);
    // Writing to the entry does not repaint the panel; without the refresh the boxes would still
    // show the bit of the previous round.
    entry.settings.flags = bit;
    dialog->refreshPanel();
    // Every box is checked for each bit, so a box left ticked from the round before fails as well
    // as one that stays empty.
    for (const auto& [otherBit, otherBox] : bits) EXPECT_EQ(window.isChecked(otherBox), otherBit == bit);
  }
}

TEST_F(BuilderPanelTest, EnablingFollowsTheSelectionAndTheDifferenceBit) {
  for (int id : kPanelTexts) EXPECT_EQ(window.getText(id, 64), "") << id;
  for (int id : kSelectionControls) EXPECT_FALSE(window.isEnabled(id)) << id;
  EXPECT_FALSE(window.isEnabled(IDC_SCROLL_ADDRESS2));

  show([](GameSettings& s) { s.flags = FLAG_PAL; });
  for (int id : kSelectionControls) EXPECT_TRUE(window.isEnabled(id)) << id;
  // The entry is a PAL game and its row is selected, yet the box stays disabled: it displays the
  // flag and cannot be used to change it.
  EXPECT_FALSE(window.isEnabled(IDC_PAL));
  EXPECT_FALSE(window.isEnabled(IDC_SCROLL_ADDRESS2));

  // The second address opens once the bit is set in the entry and the panel has been refreshed.
  row(0).settings.flags = FLAG_DIFFERENCE;
  dialog->refreshPanel();
  EXPECT_TRUE(window.isEnabled(IDC_SCROLL_ADDRESS2));
  for (int id : {IDC_GAME_LIST, IDC_ADD_FILES, IDC_REMOVE, IDC_SORT, IDC_MOVE, IDC_REMEMBER_LIST}) {
    EXPECT_TRUE(window.isEnabled(id)) << id;
  }
}

// field picks the setting out of a record, widened to 64 bits so that signed offsets and full
// 32-bit values compare correctly in one table.
struct ReadCase {
  int control;
  std::string typed;
  std::function<std::int64_t(const GameSettings&)> field;
  std::int64_t expected;
};

// The %i form takes its base from the prefix and stops at the first character that does not fit:
// "7E0000" is decimal 7, "-0x10" is -16. The scale is decimal, so "010" is 10 and "0x10" stops at
// the x with 0. Text without a number keeps the old value. Values wrap to 32 bits: 4294967295 is
// read as -1 for the offset.
TEST_F(BuilderPanelTest, ScaleIsDecimalAndTheOtherNumbersAreReadAsScanfReadsPercentI) {
  const auto address1 = [](const GameSettings& s) -> std::int64_t { return s.scrollAddress1; };
  const auto address2 = [](const GameSettings& s) -> std::int64_t { return s.scrollAddress2; };
  const auto scale = [](const GameSettings& s) -> std::int64_t { return s.scrollScale; };
  const auto offset = [](const GameSettings& s) -> std::int64_t { return s.scrollOffset; };
  // "More settings" is the upper half of flags and has room for 16 bits, so a typed 0x12345 loses
  // its leading 1 and gives 0x2345.
  const auto more = [](const GameSettings& s) -> std::int64_t { return moreSettings(s.flags); };
  const auto evenMore = [](const GameSettings& s) -> std::int64_t { return s.evenMoreSettings; };
  // Fields start as: addresses 0x111, scale 100, offset -8, more 0x77, even more 0x55.
  const std::vector<ReadCase> cases{
      {IDC_SCROLL_ADDRESS1, "7E0000", address1, 7},
      {IDC_SCROLL_ADDRESS1, "0x7E0000", address1, 0x7E0000},
      {IDC_SCROLL_ADDRESS1, "0X7e0010 trailing", address1, 0x7E0010},
      {IDC_SCROLL_ADDRESS2, "  4096", address2, 4096},
      // "Scale %" is a percentage: decimal, whatever zeros lead.
      {IDC_SCROLL_SCALE, "010", scale, 10},
      {IDC_SCROLL_SCALE, "08", scale, 8},
      {IDC_SCROLL_SCALE, "0009", scale, 9},
      {IDC_SCROLL_SCALE, "150", scale, 150},
      {IDC_SCROLL_SCALE, "0x10", scale, 0},
      {IDC_SCROLL_SCALE, "", scale, 100},
      {IDC_SCROLL_SCALE, "4294967396", scale, 100},
      {IDC_SCROLL_OFFSET, "-8", offset, -8},
      {IDC_SCROLL_OFFSET, "-0x10", offset, -16},
      {IDC_SCROLL_OFFSET, "", offset, -8},
      {IDC_SCROLL_OFFSET, "abc", offset, -8},
      {IDC_SCROLL_OFFSET, "4294967295", offset, -1},
      // Only 31 characters are read: the digit behind them is never seen.
      {IDC_SCROLL_OFFSET, std::string(31, ' ') + "5", offset, -8},
      {IDC_MORE_SETTINGS, "0x12345", more, 0x2345},
      {IDC_MORE_SETTINGS, "", more, 0x77},
      {IDC_EVEN_MORE_SETTINGS, "0xFFFFFFFF", evenMore, 0xFFFFFFFF},
      {IDC_EVEN_MORE_SETTINGS, "-1", evenMore, 0xFFFFFFFF},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.control);
    SCOPED_TRACE(c.typed);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    auto entry = handMadeEntry("Space Race", 1024, 0xABCD);
    GameSettings& s = entry->settings;
    // The bit opens the second address, and 0x77 shifted by 16 puts a starting value into "more
    // settings" without touching the boxes.
    s.flags = FLAG_DIFFERENCE | (0x77u << 16);
    s.scrollAddress1 = s.scrollAddress2 = 0x111;
    s.scrollScale = 100;
    s.scrollOffset = -8;
    s.evenMoreSettings = 0x55;
    dlg.appendRow(std::move(entry));
    // The text must be set after the append, which fills the panel and would overwrite it. The
    // other controls keep the starting values, so the commit reads those back unchanged.
    fresh.setText(c.control, c.typed);
    dlg.commitPanel();
    EXPECT_EQ(c.field(fresh.rowData(0)->settings), c.expected);
    ASSERT_NE(store.findByCrc(0xABCD), nullptr);
    // A commit writes to two places, the entry in the list and the database record found by its
    // CRC; both must hold the same reading.
    EXPECT_EQ(c.field(*store.findByCrc(0xABCD)), c.expected);
  }
}

TEST_F(BuilderPanelTest, AnAddressTypedWithoutPrefixShowsAsDecimalRead) {
  GameEntry& entry = show([](GameSettings&) {});
  window.type(IDC_SCROLL_ADDRESS1, "7E0000");
  dialog->commitPanel();
  // The commit leaves the typed text standing; the refresh replaces it with the stored value in
  // hex, which shows the user that only the 7 was taken.
  dialog->refreshPanel();
  EXPECT_EQ(entry.settings.scrollAddress1, 7u);
  EXPECT_EQ(window.getText(IDC_SCROLL_ADDRESS1, 32), "0x000007");
}

TEST_F(BuilderPanelTest, CommitRebuildsFlagsFromTheBoxesAndKeepsPal) {
  // Bits 5 to 15 have no box and are dropped; PAL, shown in a disabled box, goes back as shown.
  GameEntry& entry = show([](GameSettings& s) { s.flags = 0x00AB7FFF; });
  // From 0x00AB7FFF the upper half 0x00AB comes back through the "more settings" edit, and the low
  // half is put together from the five ticked boxes as 0x001F.
  dialog->commitPanel();
  EXPECT_EQ(entry.settings.flags, 0x00AB001Fu);
  EXPECT_EQ(database.findByCrc(0xABCD)->flags, 0x00AB001Fu);

  EXPECT_FALSE(window.click(*dialog, IDC_PAL));  // cannot be changed
  ASSERT_TRUE(window.click(*dialog, IDC_MODE21));
  ASSERT_TRUE(window.click(*dialog, IDC_16BIT));
  EXPECT_EQ(entry.settings.flags, 0x00AB001Fu) << "a click alone changes nothing";
  dialog->commitPanel();
  // Unticking Mode 21 (bit 0) and 16 bit (bit 4) takes 0x11 from 0x1F and leaves 0x0E.
  EXPECT_EQ(entry.settings.flags, 0x00AB000Eu);
  // Each commit feeds on the result of the one before, so a PAL bit lost in reading the disabled
  // box would be missing after these repeats.
  dialog->commitPanel();
  dialog->commitPanel();
  EXPECT_EQ(entry.settings.flags & FLAG_PAL, FLAG_PAL);
}

TEST_F(BuilderPanelTest, SelectionChangeCommitsIntoThePreviousRowAndShowsTheNewOne) {
  appendHandMade({"First", "Second"});
  // No refresh is needed after this write, because none of these bits has a box and the panel
  // would look the same.
  row(0).settings.flags = 0x0000FFE0;  // only bits without a box
  window.type(IDC_SCROLL_OFFSET, "-3");
  // The commit has to use the old index before the new one takes effect; otherwise the typed -3
  // would end up in "Second".
  window.userSelectRow(*dialog, 1);

  EXPECT_EQ(row(0).settings.scrollOffset, -3);
  EXPECT_EQ(row(0).settings.flags, 0u) << "selecting away alone drops bits 5 to 15";
  EXPECT_EQ(database.findByCrc(row(0).settings.crc)->scrollOffset, -3);
  EXPECT_EQ(row(1).settings.scrollOffset, 0);
  EXPECT_EQ(dialog->selectionIndex(), 1);
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "Second");
}

// A hand-made entry is not in the database after appending. The commit creates its record although
// no control was touched, so a record can appear just because a row was left.
TEST_F(BuilderPanelTest, EveryCommitStoresTheRecordEvenUnchanged) {
  show([](GameSettings& s) { s.scrollScale = 42; });
  ASSERT_EQ(database.findByCrc(0xABCD), nullptr);
  dialog->commitPanel();
  ASSERT_NE(database.findByCrc(0xABCD), nullptr);
  EXPECT_EQ(database.findByCrc(0xABCD)->scrollScale, 42);
}

TEST_F(BuilderPanelTest, TitleFocusLossRelabelsTheRowAndStoresOnlyTheTitle) {
  appendHandMade({"First"});
  dialog->appendRow(handMadeEntry("Patched", 1024, 0xABCD, /*patched=*/true));
  window.userSelectRow(*dialog, 1);
  window.type(IDC_SCROLL_ADDRESS1, "0x55");  // typed, not committed

  const std::string title31 = "A Title Of Exactly 31 Character";
  ASSERT_EQ(title31.size(), 31u);
  // The typed text is longer than the 31 characters a title can hold and is cut there. The label
  // must show the cut title behind its "* " mark, the same text that is stored.
  window.type(IDC_TITLE, title31 + "s beyond the limit");
  window.leaveTitle(*dialog);

  EXPECT_EQ(window.rowLabel(1), "* " + title31);
  EXPECT_EQ(window.selectedRow(), 1);
  EXPECT_EQ(dialog->selectionIndex(), 1);
  EXPECT_EQ(row(1).settings.patchText, database.findByCrc(0xABCD)->patchText);
  EXPECT_EQ(titleText(row(1).settings), title31);
  const GameSettings* stored = database.findByCrc(0xABCD);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(titleText(*stored), title31);
  // The 0x55 typed earlier is still waiting in its edit: leaving the title neither commits the
  // other controls to the row nor stores them.
  EXPECT_EQ(stored->scrollAddress1, 0u);
  EXPECT_EQ(row(1).settings.scrollAddress1, 0u);
  EXPECT_EQ(window.rowLabel(0), "  First");
}

// The bar and the two line-end characters each become one space, so the length is kept and two
// blanks remain at the end. The edit is rewritten too, so the user sees the title that was really
// taken.
TEST_F(BuilderPanelTest, TitleNeverTakesCharactersThatWouldBreakTheDatabaseLine) {
  show([](GameSettings&) {});
  window.type(IDC_TITLE, "Left|Right\r\n");
  window.leaveTitle(*dialog);
  EXPECT_EQ(titleText(row(0).settings), "Left Right  ");
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "Left Right  ");
  EXPECT_EQ(window.rowLabel(0), "  Left Right  ");
}

// With no row to relabel, the typed text must not create a row or a database record.
TEST_F(BuilderPanelTest, TitleFocusLossWithoutSelectionDoesNothing) {
  window.type(IDC_TITLE, "Nothing");
  window.leaveTitle(*dialog);
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_EQ(database.size(), 0u);
}

TEST_F(BuilderPanelTest, DifferenceBoxEnablesTheSecondAddressAtOnce) {
  GameEntry& entry = show([](GameSettings& s) {
    s.flags = FLAG_DIFFERENCE;
    s.scrollAddress2 = 0x123;
  });
  ASSERT_TRUE(window.isEnabled(IDC_SCROLL_ADDRESS2));
  // This click clears the box. The edit follows the box at once, while the entry keeps its bit, so
  // edit and flags disagree until the next commit.
  ASSERT_TRUE(window.click(*dialog, IDC_DIFFERENCE));
  EXPECT_FALSE(window.isEnabled(IDC_SCROLL_ADDRESS2));
  EXPECT_EQ(entry.settings.flags, FLAG_DIFFERENCE) << "flags change only at the next commit";
  ASSERT_TRUE(window.click(*dialog, IDC_DIFFERENCE));
  EXPECT_TRUE(window.isEnabled(IDC_SCROLL_ADDRESS2));

  // The third click leaves the box clear for the commit. 0x123 survives because its disabled edit
  // still holds the text and is read, so ticking the box later brings the address back.
  ASSERT_TRUE(window.click(*dialog, IDC_DIFFERENCE));
  dialog->commitPanel();
  EXPECT_EQ(entry.settings.flags, 0u);
  EXPECT_EQ(entry.settings.scrollAddress2, 0x123u) << "a disabled edit is read like the others";
}

// How the selection index moves through a session, step by step.
TEST_F(BuilderPanelTest, SelectionIndexFollowsEachEvent) {
  // selection is the index expected right after act has run, -1 meaning no row.
  struct Step {
    const char* event;
    std::function<void()> act;
    int selection;
  };
  // The steps share one dialog and build on each other, so their order matters. The list grows to
  // c, b, a, d; row 2 is a, which goes up to 1 and back to 2; the sort then gives a, b, c, d and
  // selects row 0.
  const std::vector<Step> steps{
      {"start-up", [] {}, -1},
      {"append to an empty list", [&] { appendHandMade({"c"}); }, 0},
      {"append to a list with a selection",
       [&] {
         appendHandMade({"b", "a", "d"});
       },
       0},
      {"the user selects a row", [&] { window.userSelectRow(*dialog, 2); }, 2},
      {"the title edit loses the focus", [&] { window.leaveTitle(*dialog); }, 2},
      {"move up", [&] { dialog->onUpDown(-1); }, 1},
      {"move down", [&] { dialog->onUpDown(+1); }, 2},
      {"sort", [&] { window.click(*dialog, IDC_SORT); }, 0},
      {"remove a row in the middle",
       [&] {
         // Removing b from a, b, c, d moves c into row 1, so the index stays.
         window.userSelectRow(*dialog, 1);
         window.click(*dialog, IDC_REMOVE);
       },
       1},
      {"remove the last row",
       [&] {
         // d is the last of a, c, d; with nothing behind it the selection falls back to c in row
         // 1.
         window.userSelectRow(*dialog, 2);
         window.click(*dialog, IDC_REMOVE);
       },
       1},
      {"remove until empty",
       [&] {
         // Two rows are left: the first click removes c and selects a in row 0, the second removes
         // a and leaves no selection.
         window.click(*dialog, IDC_REMOVE);
         window.click(*dialog, IDC_REMOVE);
       },
       -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event);
    step.act();
    // The dialog keeps its own index besides the window's selected row; the two must agree after
    // every event, or a commit would write into a row other than the one shown.
    EXPECT_EQ(dialog->selectionIndex(), step.selection);
    EXPECT_EQ(window.selectedRow(), step.selection);
  }
}

}  // namespace
}  // namespace tarvos::test
