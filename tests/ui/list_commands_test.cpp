// The game list: the running total, Add files, dropped files, Remove, Sort and the moves.
#include <fstream>
#include <functional>

#include "config/settings_file.h"
#include "files/path.h"
#include "core/make_game_entry.h"
#include "core/rom_file.h"
#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

// Each test plays the user: it queues a dialog answer or types and clicks on the fake window, then
// checks the rows, the texts, the settings database and tarvos.ini. SetUp opens the dialog before
// the test body runs, so a file the body writes is not yet there at start-up. Tests that walk
// through a table of cases make their own window, database and dialog for each case, so no
// selection or stored record carries over from one case to the next.
class BuilderListTest : public DialogTest {
protected:
  void SetUp() override { start(); }
  // Opens tarvos.ini anew on each call, so a test sees what the dialog has written to disk, not
  // what it holds in memory.
  std::string storedRomDir() const { return SettingsFile(path("tarvos.ini")).readRomDir(); }
};

TEST_F(BuilderListTest, RunningTotalStartsAtTheBuiltInAssetsAndShowsTheLimit) {
  EXPECT_EQ(dialog->runningTotal(), 359196);
  EXPECT_EQ(window.getText(IDC_TOTAL, 32), "350k");

  struct Case {
    std::int64_t total;
    const char* shown;
  };
  // The first two totals sit on either side of the limit: 33554431 is one byte under 32 MiB and
  // still shows as 32767k, while 33554432 is already too big. The last is one 1024-byte game on
  // top of the start value: 360288 / 1024 is 351.8, shown as "351k".
  const std::vector<Case> cases{
      {33554431, "32767k"}, {33554432, "TOO BIG!"}, {40000000, "TOO BIG!"}, {359196 + 68 + 1024, "351k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    // Each row costs its ROM size plus 68 bytes, so the size is worked back from the wanted total.
    // For 33554431 the entry needs 33195167 bytes.
    dlg.appendRow(handMadeEntry("x", static_cast<std::uint32_t>(c.total - 359196 - 68), 1));
    EXPECT_EQ(dlg.runningTotal(), c.total);
    EXPECT_EQ(fresh.getText(IDC_TOTAL, 32), c.shown);
  }
}

TEST_F(BuilderListTest, AddingAndRemovingAGameRestoresTheTotal) {
  appendHandMade({"one"});
  const std::int64_t before = dialog->runningTotal();
  const std::string shown = window.getText(IDC_TOTAL, 32);
  // The file is 512 bytes longer than the ROM it holds. The total must grow by the ROM size
  // without those bytes, or Remove and Add would count a game with a header differently.
  writeRom("Space_Race.smc", 1049088, 1);  // copier header: romSize 1048576
  addFiles(dir(), {"Space_Race.smc"});
  EXPECT_EQ(dialog->runningTotal(), before + 1048576 + 68);
  // The hand-made row was added to an empty list and so holds the selection; the added game has to
  // be selected before Remove can take it.
  window.userSelectRow(*dialog, 1);
  window.click(*dialog, IDC_REMOVE);
  EXPECT_EQ(dialog->runningTotal(), before);
  EXPECT_EQ(window.getText(IDC_TOTAL, 32), shown);
}

TEST_F(BuilderListTest, AddFilesWithOneFile) {
  writeRom("Space_Race.smc", 65536, 1, 0, "roms");
  const std::string romDir = path("roms");
  addFiles(romDir, {"Space_Race.smc"});

  ASSERT_EQ(window.rowCount(), 1);
  EXPECT_EQ(*row(0).directory, romDir);
  EXPECT_EQ(row(0).fileName, "Space_Race.smc");
  EXPECT_EQ(window.rowLabel(0), "  Space Race");
  EXPECT_EQ(storedRomDir(), romDir);
  // Adding alone puts the game into the database under its CRC, with no commit of the panel
  // needed.
  EXPECT_NE(database.findByCrc(row(0).settings.crc), nullptr) << "the store learns a new game";

  const FileDialogRecord& opened = window.openDialogs().at(0);
  EXPECT_EQ(opened.title, "Add files...");
  EXPECT_EQ(
      opened.filters,
      (std::vector<std::pair<std::string, std::string>>{
          {"SNES ROMs", "*.smc;*.sfc;*.swc;*.fig"}, {"*.*", "*.*"}, {"*.zip;*.7z;*.gz", "*.zip;*.7z;*.gz"}}));
  EXPECT_EQ(opened.initialDirectory, ".") << "first run: no directory stored yet";
  EXPECT_TRUE(opened.multiSelect);
  EXPECT_TRUE(opened.fileMustExist);
  EXPECT_EQ(opened.defaultExtension, "");

  // Adding the same file again gives the second open dialog, whose starting folder must now be the
  // one written by the first batch.
  addFiles(romDir, {"Space_Race.smc"});
  EXPECT_EQ(window.openDialogs().at(1).initialDirectory, romDir) << "starts where the last batch came from";
}

// A file that cannot be an SNES ROM is refused by name; the same game twice is added, with a
// note naming both.
TEST_F(BuilderListTest, AFileThatCannotBeARomIsRefusedAndTheSameGameTwiceIsNoted) {
  writeFile(joinPath(dir(), "notarom.sfc"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // Both files get the same size and the same third argument, which makes their contents and so
  // their CRC equal; the names play no part in the comparison.
  writeRom("game.smc", 32768, 9);
  writeRom("copy.smc", 32768, 9);
  // The refused file comes first on purpose: one bad file must not end the batch, so game.smc
  // still becomes a row.
  addFiles(dir(), {"notarom.sfc", "game.smc"});
  EXPECT_EQ(window.rowCount(), 1);
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text, notARomRefusal(joinPath(dir(), "notarom.sfc")));

  addFiles(dir(), {"copy.smc"});
  EXPECT_EQ(window.rowCount(), 2);
  ASSERT_EQ(window.messages().size(), 2u);
  EXPECT_EQ(window.messages()[1].text, joinPath(dir(), "copy.smc") + " is the same game as " +
                                           joinPath(dir(), "game.smc") + " (CRC-32 " +
                                           hex8(row(0).settings.crc) + "); both are in the list.");
}

TEST_F(BuilderListTest, AddFilesWithSeveralFilesSharesOneDirectoryInDialogOrder) {
  for (std::uint32_t i = 0; i < 3; ++i) writeRom(numbered("g", i) + ".smc", 32768, i + 1, 0, "roms");
  // The order asked for differs from the order in which the files were written, and missing.smc
  // does not exist. It is skipped without leaving a gap, so g0 becomes row 1.
  addFiles(path("roms"), {"g2.smc", "missing.smc", "g0.smc", "g1.smc"});

  EXPECT_EQ(titles(), (std::vector<std::string>{"g2", "g0", "g1"}));
  // The pointers are compared, not the texts: the rows of one batch must hold the same directory
  // string, not equal copies of it.
  EXPECT_EQ(row(0).directory.get(), row(1).directory.get());
  EXPECT_EQ(row(1).directory.get(), row(2).directory.get());
  EXPECT_EQ(dialog->selectionIndex(), 0) << "the first game added is selected, the others not";
  EXPECT_EQ(storedRomDir(), path("roms"));
}

// The folder is stored once the dialog is confirmed, whether or not a file in it could be opened;
// the list, the total and the database stay as they were.
TEST_F(BuilderListTest, AddFilesStoresTheDirectoryEvenWhenNoFileOpened) {
  addFiles(path("elsewhere"), {"gone.smc"});
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_EQ(dialog->runningTotal(), 359196);
  EXPECT_EQ(database.size(), 0u);
  EXPECT_EQ(storedRomDir(), path("elsewhere"));
}

TEST_F(BuilderListTest, CancelledAddFilesChangesNothing) {
  // An answer without a choice stands for Cancel. The missing ini file afterwards shows that a
  // cancelled dialog does not store a folder either.
  window.openAnswers.push_back(OpenAnswer{std::nullopt, std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_ADD_FILES));
  EXPECT_EQ(window.openDialogs().size(), 1u);
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.ini")));
}

// One filter index is shared by both dialogs. Add files leaves it at 2, so Save starts at 2; the
// cancelled Save leaves it at 1, so the next Add files starts at 1. A cancelled dialog therefore
// still hands on its filter.
TEST_F(BuilderListTest, FilterIndexAndExtensionCarryOverBetweenTheDialogs) {
  writeRom("a.smc", 32768, 1);
  window.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"a.smc"}}, 2});
  ASSERT_TRUE(window.click(*dialog, IDC_ADD_FILES));
  window.saveAnswers.push_back(SaveAnswer{std::nullopt, 1});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  ASSERT_TRUE(window.click(*dialog, IDC_ADD_FILES));  // cancelled: no answer left

  ASSERT_EQ(window.saveDialogs().size(), 1u);
  EXPECT_EQ(window.saveDialogs()[0].filterIndex, 2) << "the save dialog starts where Add files left";
  EXPECT_EQ(window.saveDialogs()[0].defaultExtension, "GBA");
  ASSERT_EQ(window.openDialogs().size(), 2u);
  EXPECT_EQ(window.openDialogs()[1].filterIndex, 1);
  EXPECT_EQ(window.openDialogs()[1].defaultExtension, "") << "the save dialog clears its extension";
  EXPECT_EQ(window.openDialogs()[1].title, "Add files...");
}

// Each dropped file is taken from its own folder, the files of one folder in a row as one batch;
// the last folder is the one remembered.
TEST_F(BuilderListTest, DropTakesEachFileFromItsOwnFolder) {
  // same.smc exists in both folders with different contents, so a lookup in the wrong folder would
  // succeed unnoticed by name and show up only in the CRC.
  writeRom("one.smc", 32768, 1, 0, "first");
  writeRom("same.smc", 32768, 2, 0, "first");
  writeRom("same.smc", 32768, 3, 0, "second");
  writeRom("only_second.sfc", 32768, 4, 0, "second");
  const std::string first = path("first");
  const std::string second = path("second");
  // The folder changes once in this order, between the first and the second file, which gives two
  // batches: one.smc alone, then the two files of the second folder.
  dialog->onDropFiles(
      {joinPath(first, "one.smc"), joinPath(second, "only_second.sfc"), joinPath(second, "same.smc")});

  ASSERT_EQ(titles(), (std::vector<std::string>{"one", "only second", "same"}));
  EXPECT_EQ(*row(0).directory, first);
  EXPECT_EQ(*row(1).directory, second);
  EXPECT_EQ(row(1).directory.get(), row(2).directory.get()) << "one batch per folder";
  const auto inSecond = inspectRomFile(joinPath(second, "same.smc"));
  ASSERT_TRUE(inSecond);
  EXPECT_EQ(row(2).settings.crc, inSecond->crc) << "not the file of that name in the first folder";
  EXPECT_EQ(storedRomDir(), second);
  EXPECT_TRUE(window.messages().empty());
}

// A dropped cartridge image is named in one message with the command that takes it apart, and
// nothing of the drop is added.
TEST_F(BuilderListTest, DropOfACartridgeImageSaysHowToTakeItApart) {
  writeRom("one.smc", 32768, 1);
  // The three spellings show that the extension is compared without regard to case. None of these
  // images is written to disk here, so the name alone must be enough for the refusal.
  for (const char* image : {"Tarvos.GBA", "cart.gba", "Old.Gba"}) {
    SCOPED_TRACE(image);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    dlg.onDropFiles({joinPath(dir(), "one.smc"), joinPath(dir(), image)});
    // one.smc is a usable ROM and comes first in the drop, yet it must not be added: the images
    // have to be looked for before the first row is made.
    EXPECT_EQ(fresh.rowCount(), 0);
    ASSERT_EQ(fresh.messages().size(), 1u);
    EXPECT_NE(fresh.messages()[0].text.find(joinPath(dir(), image) + " is a cartridge image"),
              std::string::npos);
    EXPECT_NE(fresh.messages()[0].text.find("tarvos-cli extract \"" + joinPath(dir(), image) + "\""),
              std::string::npos);
    EXPECT_EQ(fresh.messages()[0].icon, MessageIcon::Exclamation);
    // A refused drop leaves the remembered folder alone. This has to be checked before the
    // accepted drop below, which goes through the same folder.
    EXPECT_FALSE(std::filesystem::exists(path("tarvos.ini")));
  }
  // A name that only holds the letters is a ROM file like any other.
  writeRom("gba.smc", 32768, 2);
  dialog->onDropFiles({joinPath(dir(), "gba.smc")});
  EXPECT_EQ(window.rowCount(), 1);
  EXPECT_TRUE(window.messages().empty());
}

// A file laid out as a cartridge image behind a known engine size is one whatever its name: here
// an image built in this folder, with the built-in engine and with an engine of the user's.
TEST_F(BuilderListTest, AFileLaidOutAsACartridgeImageIsRefusedWhateverItsName) {
  // The built-in engine must come first: tarvos.bin, once written for the second pass, stays in
  // the folder.
  for (const bool ownEngine : {false, true}) {
    SCOPED_TRACE(ownEngine ? "own engine" : "built-in engine");
    std::filesystem::remove(path("renamed.sfc"));
    if (ownEngine) {
      // The unnamed stream is closed at the end of this statement, so all 1000 bytes are on disk
      // before the next dialog starts and builds with them.
      std::ofstream(path("tarvos.bin"), std::ios::binary) << std::string(1000, 'E');
    }
    {
      FakeWindow builder;
      SettingsDatabase store;
      CBuilderDlg dlg(builder, store);
      dlg.onInitDialog();
      writeRom("two.smc", 32768, 3);
      builder.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"two.smc"}}, std::nullopt});
      ASSERT_TRUE(builder.click(dlg, IDC_ADD_FILES));
      // The quick build writes a real cartridge image with one game into the test folder, so the
      // layout that is recognised afterwards comes from the program's own builder.
      ASSERT_TRUE(builder.click(dlg, IDC_QUICK_BUILD));
      ASSERT_TRUE(std::filesystem::exists(path("Tarvos.GBA")));
    }
    // With the .GBA extension gone, the check by name can no longer catch the file, and only its
    // layout gives it away.
    std::filesystem::rename(path("Tarvos.GBA"), path("renamed.sfc"));
    std::filesystem::remove(path("tarvos.ini"));  // the next windows start with an empty list
    // Both ways into the list must refuse the file with the same advice; each gets an empty window
    // so that exactly one message is expected.
    for (const char* how : {"drop", "add files"}) {
      SCOPED_TRACE(how);
      FakeWindow fresh;
      SettingsDatabase store;
      CBuilderDlg dlg(fresh, store);
      dlg.onInitDialog();
      if (std::string(how) == "drop") {
        dlg.onDropFiles({path("renamed.sfc")});
      } else {
        fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"renamed.sfc"}}, std::nullopt});
        ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
      }
      EXPECT_EQ(fresh.rowCount(), 0);
      ASSERT_EQ(fresh.messages().size(), 1u);
      EXPECT_NE(fresh.messages()[0].text.find("tarvos-cli extract \"" + path("renamed.sfc") + "\""),
                std::string::npos);
    }
  }
  // A ROM whose bytes merely start like one is still a game.
  writeRom("plain.sfc", 65536, 9);
  dialog->onDropFiles({path("plain.sfc")});
  EXPECT_EQ(window.rowCount(), 1);
}

TEST_F(BuilderListTest, DropOfNothingUsableWritesNothing) {
  // Neither call has a folder to remember: the first has no file at all, and the second path has
  // no separator to split at. Both must return before anything is stored.
  dialog->onDropFiles({});
  dialog->onDropFiles({"no-separator.smc"});
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.ini")));
}

// selectedAfter is the row expected to hold the selection once the row is gone, or -1 when the
// list has become empty.
struct RemoveCase {
  int rows;
  int selected;
  int selectedAfter;
  std::vector<std::string> titlesAfter;
};

// The Remove button and the Delete key in the list do the same.
TEST_F(BuilderListTest, RemoveAndTheDeleteKeySelectTheRowThatTookThePlace) {
  // With rows r0 to r3, removing row 1 moves r2 up into its place, so the index stays 1. Removing
  // row 3 leaves nothing behind it, so the selection steps back to 2. Removing a single row leaves
  // -1.
  const std::vector<RemoveCase> cases{
      {4, 3, 2, {"r0", "r1", "r2"}},
      {4, 1, 1, {"r0", "r2", "r3"}},
      {4, 0, 0, {"r1", "r2", "r3"}},
      {1, 0, -1, {}},
  };
  for (const bool deleteKey : {false, true})
    for (const RemoveCase& c : cases) {
      SCOPED_TRACE(deleteKey ? "Delete key" : "Remove button");
      SCOPED_TRACE(c.selected);
      FakeWindow fresh;
      SettingsDatabase store;
      CBuilderDlg dlg(fresh, store);
      dlg.onInitDialog();
      for (int i = 0; i < c.rows; ++i) {
        dlg.appendRow(handMadeEntry(numbered("r", i), 1024, static_cast<std::uint32_t>(i + 1)));
      }
      fresh.userSelectRow(dlg, c.selected);
      if (deleteKey) {
        fresh.pressDelete(dlg);
      } else {
        ASSERT_TRUE(fresh.click(dlg, IDC_REMOVE));
      }
      std::vector<std::string> after;
      for (int i = 0; i < fresh.rowCount(); ++i) after.push_back(titleText(fresh.rowData(i)->settings));
      EXPECT_EQ(after, c.titlesAfter);
      EXPECT_EQ(dlg.selectionIndex(), c.selectedAfter);
      EXPECT_EQ(fresh.selectedRow(), c.selectedAfter);
      // An index of -1 would reach outside titlesAfter, so the title is compared only when a row
      // is left.
      if (c.selectedAfter >= 0) {
        EXPECT_EQ(fresh.getText(IDC_TITLE, 32), c.titlesAfter[static_cast<std::size_t>(c.selectedAfter)]);
      }
      // Each remaining row counts 1024 + 68 bytes: three rows give 359196 + 3276 = 362472, and an
      // emptied list is back at the start value.
      EXPECT_EQ(dlg.runningTotal(), 359196 + (c.rows - 1) * (1024 + 68));
    }
}

TEST_F(BuilderListTest, RemovingTheOnlyRowDisablesThePanelAndTheBuilds) {
  appendHandMade({"only"});
  window.click(*dialog, IDC_REMOVE);
  for (int id : {IDC_TITLE, IDC_SCROLL_ADDRESS1, IDC_SCROLL_SCALE, IDC_MODE21, IDC_SAVE, IDC_QUICK_BUILD}) {
    EXPECT_FALSE(window.isEnabled(id)) << id;
  }
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "");
  EXPECT_EQ(window.getText(IDC_TOTAL, 32), "350k");
  // The click reports false because the button is disabled, so no build is started for an empty
  // list.
  EXPECT_FALSE(window.click(*dialog, IDC_QUICK_BUILD));
}

TEST_F(BuilderListTest, RemoveWithoutSelectionChangesNothing) {
  appendHandMade({"a", "b"});
  // This clears the selection in the window without handing it the dialog, unlike userSelectRow.
  // Appending had selected row 0, so Remove must not fall back on that earlier index.
  window.selectRow(-1);
  window.click(*dialog, IDC_REMOVE);
  EXPECT_EQ(window.rowCount(), 2);
  EXPECT_EQ(dialog->runningTotal(), 359196 + 2 * (1024 + 68));
}

TEST_F(BuilderListTest, RemoveDropsUncommittedEditsButAddingAgainBringsBackCommittedOnes) {
  writeRom("game.smc", 32768, 9);
  addFiles(dir(), {"game.smc"});
  window.type(IDC_SCROLL_SCALE, "120");
  // The commit stores 120 in the database under the game's CRC. That record outlives the row, and
  // adding the file again takes its settings from there; the 999 existed only in the edit and is
  // lost with the row.
  dialog->commitPanel();
  window.type(IDC_SCROLL_SCALE, "999");  // not committed
  window.click(*dialog, IDC_REMOVE);
  addFiles(dir(), {"game.smc"});
  EXPECT_EQ(row(0).settings.scrollScale, 120);
  EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 32), "120");
}

TEST_F(BuilderListTest, SortCommitsFirstAndOrdersTitlesWithoutRegardToCase) {
  appendHandMade({"b", "A"});
  // The patched entry gets a "* " label where others get two spaces. The sort must go by title,
  // not by label, since a star comes after a space and would push this row to the end.
  dialog->appendRow(handMadeEntry("_x", 1024, 0x77, /*patched=*/true));
  window.userSelectRow(*dialog, 1);
  window.type(IDC_SCROLL_OFFSET, "-5");  // typed into "A", committed by the sort
  ASSERT_TRUE(window.click(*dialog, IDC_SORT));

  // Bytewise, "A" (0x41) would come before "_" (0x5F). Compared in lower case, "a" is 0x61, so the
  // underscore goes first and then A before b.
  EXPECT_EQ(window.rowLabels(), (std::vector<std::string>{"* _x", "  A", "  b"}));
  EXPECT_EQ(row(1).settings.scrollOffset, -5);
  EXPECT_EQ(database.findByCrc(row(1).settings.crc)->scrollOffset, -5);
  // The selection goes to the first row rather than following "A", which was selected before and
  // now stands in row 1. The panel has to show the new row, or the next commit would write the
  // values of "A" into "_x".
  EXPECT_EQ(dialog->selectionIndex(), 0);
  EXPECT_EQ(window.selectedRow(), 0);
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "_x");
  EXPECT_EQ(dialog->runningTotal(), 359196 + 3 * (1024 + 68));
}

TEST_F(BuilderListTest, SortPutsAccentedTitlesBesideTheirBaseLetter) {
  // The titles hold single-byte accented letters: 0xC9 is a capital E with acute, 0xE7 a c with
  // cedilla. By byte value they would land behind all plain letters. The literal is split after
  // \xE7 because the "a" that follows would otherwise be read as another hex digit.
  appendHandMade({"undisbeliever", "\xC9t\xE9",
                  "\xE7"
                  "a va",
                  "Eta", "Cafe", "f"});
  ASSERT_TRUE(window.click(*dialog, IDC_SORT));
  // The third letters decide among the words with c: the space in "a va" comes before the f of
  // "Cafe". "Eta" comes before its accented neighbour because a precedes e.
  EXPECT_EQ(window.rowLabels(),
            (std::vector<std::string>{"  \xE7"
                                      "a va",
                                      "  Cafe", "  Eta", "  \xC9t\xE9", "  f", "  undisbeliever"}));
}

TEST_F(BuilderListTest, SortOfAnEmptyListDoesNothing) {
  ASSERT_TRUE(window.click(*dialog, IDC_SORT));
  EXPECT_EQ(dialog->selectionIndex(), -1);
  EXPECT_FALSE(window.isEnabled(IDC_TITLE));
}

// A delta of -1 moves the row up and +1 moves it down; selectedAfter is where the moved row, still
// selected, must end up.
struct MoveCase {
  int selected;
  int delta;
  std::vector<std::string> order;
  int selectedAfter;
};

TEST_F(BuilderListTest, MoveSwapsTheSelectedRowWithItsNeighbour) {
  const std::vector<MoveCase> cases{
      {2, -1, {"r0", "r2", "r1"}, 1}, {0, +1, {"r1", "r0", "r2"}, 1}, {1, -1, {"r1", "r0", "r2"}, 0},
      {1, +1, {"r0", "r2", "r1"}, 2}, {0, -1, {"r0", "r1", "r2"}, 0},  // first row up: nothing
      {2, +1, {"r0", "r1", "r2"}, 2},                                  // last row down: nothing
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + (c.delta < 0 ? " up" : " down"));
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    for (std::uint32_t i = 0; i < 3; ++i) dlg.appendRow(handMadeEntry(numbered("r", i), 1024, i + 1));
    fresh.userSelectRow(dlg, c.selected);
    // The focus starts on the list so that the last check can tell a real move, which passes it to
    // the move control, from one refused at the edge, which leaves it alone.
    fresh.setFocus(IDC_GAME_LIST);
    // The address is kept to show that a move swaps the entries themselves: the same object must
    // turn up in the new row, not a copy.
    const GameEntry* moved = fresh.rowData(c.selected);
    fresh.type(IDC_SCROLL_OFFSET, "77");  // not committed by a move
    const std::size_t storedBefore = store.size();

    dlg.onUpDown(c.delta);

    std::vector<std::string> order;
    // The first two characters of a label are the patch mark or blanks. Without them the label
    // must equal the title of the row's data, which proves that label and data were swapped
    // together.
    for (int i = 0; i < fresh.rowCount(); ++i) order.push_back(fresh.rowLabel(i).substr(2));
    EXPECT_EQ(order, c.order);
    for (int i = 0; i < fresh.rowCount(); ++i) EXPECT_EQ(order[i], titleText(fresh.rowData(i)->settings));
    EXPECT_EQ(dlg.selectionIndex(), c.selectedAfter);
    EXPECT_EQ(fresh.selectedRow(), c.selectedAfter);
    EXPECT_EQ(fresh.rowData(c.selectedAfter), moved);
    EXPECT_EQ(fresh.getText(IDC_TITLE, 32), titleText(moved->settings));
    // The typed 77 reaches neither the entry nor the database: a move does not commit the panel,
    // unlike Sort or a change of selection.
    EXPECT_EQ(moved->settings.scrollOffset, 0);
    EXPECT_EQ(store.size(), storedBefore);
    EXPECT_EQ(fresh.focus(), c.selectedAfter == c.selected ? IDC_GAME_LIST : IDC_MOVE);
  }
}

TEST_F(BuilderListTest, MoveWithoutSelectionDoesNothing) {
  appendHandMade({"a", "b"});
  window.selectRow(-1);
  dialog->onUpDown(+1);
  dialog->onUpDown(-1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tarvos::test
