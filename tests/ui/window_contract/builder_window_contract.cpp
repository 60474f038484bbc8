// The whole-window scenarios every platform's window must pass: the builder starts in a working
// directory of its own, the test acts as the user would through the platform's driver, and the
// files the run leaves on disk are checked afterwards.
#include "builder_window_contract.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>

#include "cartridge/assets.h"
#include "config/settings_file.h"
#include "core/game.h"
#include "support/engine_file.h"
#include "support/extracted_cart.h"
#include "support/window_run_support.h"

namespace tarvos::test {

#ifdef _WIN32
// Paths are compared as whole strings with what the program writes and shows, so they must be
// joined as the platform does.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The program looks for its files in the working directory, so the process is moved into the
// temporary one before the driver is made. The working directory belongs to the whole process,
// which is why the previous one is kept for TearDown.
void BuilderWindowTest::SetUp() {
  previousDirectory_ = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  std::filesystem::create_directory(temp.path() / "roms");
  std::filesystem::create_directory(temp.path() / "other");
  // An engine of the user's own keeps the note on the stand-in engine out of the runs that do
  // not take the file away.
  writeOwnEngineFile(temp.file("tarvos.bin"));
  driver = makeWindowDriver();
}

// The driver goes first, while its directory is still current. The directory is then left, since
// Windows will not delete one that is a process's working directory.
void BuilderWindowTest::TearDown() {
  driver.reset();
  std::filesystem::current_path(previousDirectory_);
}

std::string BuilderWindowTest::inFolder(const std::string& folder, const std::string& name) const {
  return temp.file(folder + kSeparator + name);
}

// The seed fixes the contents, so crcOf with the same seed gives the checksum that keys the game
// in tarvos.dat and stands in its image record. Games that must be told apart need different
// seeds.
std::string BuilderWindowTest::makeRom(const std::string& folder, const std::string& name, int seed) const {
  const std::string path = inFolder(folder, name);
  writeFile(path, romBytes(seed));
  return path;
}

// Call this before runProgram: the list is read when the window starts. It replaces the whole
// settings file, including anything an earlier run left in it.
void BuilderWindowTest::rememberList(const std::vector<std::string>& paths, bool ticked) const {
  writeTextFile(temp.file("tarvos.ini"), rememberedListText(paths, ticked));
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::uint32_t kRomSize = kRunRomSize;
constexpr std::size_t kFirstRecord = kRunFirstRecord;

std::uint32_t crcOf(int seed) { return romCrc(seed); }

// The remembered game's full path as the list stores it.
std::string rememberedPath(const RememberedGame& game) { return game.directory + kSeparator + game.fileName; }

// The remembered list gives the order and tarvos.dat gives the settings, matched by checksum. The
// database lines follow the list's order here, but the missing game between the two has no line.
TEST_F(BuilderWindowTest, StartUpRestoresTheRememberedListWithItsStoredSettings) {
  const std::string blue = makeRom("roms", "b.smc", 2);
  const std::string alpha = makeRom("roms", "a.smc", 1);
  const std::string gone = inFolder("roms", "gone.smc");
  rememberList({blue, gone, alpha});
  // The numbers are hexadecimal: 64 is shown as 100, and FFFFFFF8 is -8 as a signed 32-bit value.
  // Only Alpha's line ends in 10=EA, and only its row is starred.
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lake|5|0|7E0010|0|64|FFFFFFF8\r\n" +
                                             hex8(crcOf(1)) + "|Alpha|0|0|0|0|64|0|10=EA\r\n");
  runProgram([&] {
    EXPECT_EQ(driver->windowTitle(), "Tarvos");
    EXPECT_THAT(labels(), ElementsAre("  Blue Lake", "* Alpha"));
    EXPECT_EQ(window().selectedRow(), 0);
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "Blue Lake");
    EXPECT_EQ(window().getText(IDC_FILE_NAME, 256), "b.smc");
    EXPECT_EQ(window().getText(IDC_ROM_SIZE, 64), "64k");
    EXPECT_EQ(window().getText(IDC_SCROLL_ADDRESS1, 64), "0x7e0010");
    EXPECT_EQ(window().getText(IDC_SCROLL_SCALE, 64), "100");
    EXPECT_EQ(window().getText(IDC_SCROLL_OFFSET, 64), "-8");
    // Two games count, not three, as the missing one adds nothing. Each weighs its ROM plus 68
    // bytes, and the division drops the part of a kilobyte left over.
    EXPECT_EQ(window().getText(IDC_TOTAL, 64),
              std::to_string((kBuiltInAssetsSize + 2 * (kRomSize + 68)) / 1024) + "k");
    EXPECT_TRUE(window().isChecked(IDC_MODE21));
    EXPECT_TRUE(window().isChecked(IDC_SRAM));
    EXPECT_TRUE(window().isChecked(IDC_REMEMBER_LIST));
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_MODE21, IDC_SAVE, IDC_QUICK_BUILD}) {
      EXPECT_TRUE(window().isEnabled(id)) << id;
    }
    EXPECT_FALSE(window().isEnabled(IDC_PAL));
    EXPECT_FALSE(window().isEnabled(IDC_SCROLL_ADDRESS2)) << "no Difference";
    EXPECT_TRUE(driver->hasFocus(IDC_GAME_LIST));
    // No wait is needed here: the window must have stopped running by the time the key has been
    // handled.
    driver->pressKey(IDC_GAME_LIST, Key::Escape);
    EXPECT_FALSE(driver->running());
  });
  // The game that is gone is named once, over the window once it shows.
  ASSERT_EQ(driver->messages.size(), 1u);
  const ShownMessage& shown = driver->messages[0];
  EXPECT_TRUE(shown.overTheWindow);
  EXPECT_EQ(shown.caption, "Tarvos");
  EXPECT_EQ(shown.text, "1 remembered game could not be opened and was not restored:\n" + gone);
  EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
}

// The program started with files: the window restores the remembered list, then adds the files
// as Add files does. The arguments are read as the program reads them, the toolkit's own options
// and "--" among them; the names are UTF-8.
TEST_F(BuilderWindowTest, FilesOfTheCommandLineFollowTheRememberedList) {
  rememberList({makeRom("roms", "remembered.smc", 1)});
  // The two bytes C3 A9 are one accented letter in UTF-8. The file name keeps them, while the
  // title is held in Latin-1, where the same letter is the single byte E9.
  const std::string cafe = makeRom("other", "Pok\xC3\xA9mon Caf\xC3\xA9.sfc", 2);
  const std::string second = makeRom("other", "Second_Game.smc", 3);
  // The options differ by platform and come first; a file stands on either side of "--", so both
  // positions are covered.
  std::vector<std::string> arguments = driver->toolkitOptions();
  arguments.insert(arguments.end(), {cafe, "--", second});
  runProgram(
      [&] {
        EXPECT_THAT(labels(), ElementsAre("  remembered", "  Pok\xC3\xA9mon Caf\xC3\xA9", "  Second Game"));
        EXPECT_EQ(window().selectedRow(), 0);
        driver->clickRow(1);
        // getText gives the title in Latin-1 and shownText gives UTF-8, so the same edit is
        // expected as E9 in one and C3 A9 in the other. The file name is UTF-8 even through
        // getText.
        EXPECT_EQ(window().getText(IDC_TITLE, 64), "Pok\xE9mon Caf\xE9");
        EXPECT_EQ(driver->shownText(IDC_TITLE), "Pok\xC3\xA9mon Caf\xC3\xA9");
        EXPECT_EQ(window().getText(IDC_FILE_NAME, 256), "Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
        driver->click(IDC_QUICK_BUILD);
        EXPECT_TRUE(driver->waitUntilEnded());
      },
      arguments);
  EXPECT_THAT(driver->messages, IsEmpty());
  // The folder remembered is that of the files just added, not that of the game restored from the
  // list.
  EXPECT_EQ(SettingsFile(temp.file("tarvos.ini")).readRomDir(), temp.file("other"));
  // The image carries the three games in that order, the accented title in Latin-1 capitals.
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  // Records lie end to end, each a 64-byte header followed by its ROM, so record n, counted from
  // zero, starts at kFirstRecord + n * (64 + kRomSize).
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  EXPECT_EQ(headerTitle(image, kFirstRecord), "REMEMBERED");
  EXPECT_EQ(headerTitle(image, kFirstRecord + 64 + kRomSize), "POK\xC9MON CAF\xC9");
  EXPECT_EQ(headerTitle(image, kFirstRecord + 2 * (64 + kRomSize)), "SECOND GAME");
}

TEST_F(BuilderWindowTest, UnreadDatabaseLinesAreNamedAtStartUpAndKeptByTheSave) {
  const std::string game = makeRom("roms", "game.smc", 4);
  rememberList({game});
  // The first line is no game and the second is a complete one, so the file mixes what the save
  // drops with what it must keep.
  const std::string old = "# a note of mine\r\n" + hex8(crcOf(4)) + "|Stored|0|0|0|0|0|0\r\n";
  writeTextFile(temp.file("tarvos.dat"), old);
  runProgram([&] {
    // This is checked as the first step, before any input, so the note can only come from
    // start-up.
    ASSERT_EQ(driver->messages.size(), 1u) << "said before the window showed";
    EXPECT_EQ(labels(), std::vector<std::string>{"  Stored"});
    driver->click(IDC_QUICK_BUILD);
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  ASSERT_GE(driver->messages.size(), 1u);
  EXPECT_EQ(driver->messages[0].text,
            "1 line of " + temp.file("tarvos.dat") +
                " (line 1) cannot be read as games and will not be kept in it. The file "
                "as it is now will be copied whole to " +
                temp.file("tarvos.dat.bak") + " when the settings are next saved.");
  EXPECT_EQ(driver->messages[0].icon, MessageIcon::Exclamation);
  // The copy holds the note line as well, byte for byte; the rewritten database holds the game's
  // line alone.
  EXPECT_EQ(readTextFile(temp.file("tarvos.dat.bak")), old);
  EXPECT_EQ(readTextFile(temp.file("tarvos.dat")), hex8(crcOf(4)) + "|Stored|0|0|0|0|0|0\r\n");
}

TEST_F(BuilderWindowTest, SaveAsksToConfirmAndRefusesAFileTheBuildKeeps) {
  rememberList({makeRom("roms", "game.smc", 4)});
  const std::string settingsBefore = readTextFile(temp.file("tarvos.ini"));
  // The file chosen is the program's own settings file. Agreeing to overwrite in the dialog is not
  // enough: the build itself must refuse the name.
  driver->replies.push_back(FileDialogReply{{temp.file("tarvos.ini")}, 0});
  runProgram([&] {
    driver->click(IDC_SAVE);
    // The steps wait for the message and do not assume that it has been shown when the click
    // returns.
    EXPECT_TRUE(driver->waitUntil([&] { return driver->messages.size() == 1; }));
    EXPECT_TRUE(driver->running()) << "the window stays open";
    driver->pressKey(IDC_GAME_LIST, Key::Escape);
  });
  ASSERT_EQ(driver->fileDialogs.size(), 1u);
  EXPECT_TRUE(driver->fileDialogs[0].confirmOverwrite);
  ASSERT_EQ(driver->messages.size(), 1u);
  EXPECT_EQ(driver->messages[0].text, "The cartridge image was not written.\nCan't write to " +
                                          temp.file("tarvos.ini") + ": it is the settings file " +
                                          temp.file("tarvos.ini") + ".");
  EXPECT_EQ(driver->messages[0].icon, MessageIcon::Stop);
  // Compared after the window has closed, so neither the refused build nor the close may have
  // changed the file.
  EXPECT_EQ(readTextFile(temp.file("tarvos.ini")), settingsBefore);
}

// Neither tarvos.ini nor tarvos.dat exists here. Controls that act on a selected game or need one
// to build are disabled, while those that work on the list stay usable.
TEST_F(BuilderWindowTest, FirstRunShowsAnEmptyDisabledPanel) {
  runProgram([&] {
    EXPECT_EQ(window().rowCount(), 0);
    // By the sum used in the start-up test, no games leaves only kBuiltInAssetsSize, which comes
    // to 350 whole kilobytes.
    EXPECT_EQ(window().getText(IDC_TOTAL, 64), "350k");
    EXPECT_TRUE(window().isChecked(IDC_REMEMBER_LIST));
    for (int id : {IDC_TITLE, IDC_SCROLL_ADDRESS1, IDC_SCROLL_SCALE, IDC_MODE21, IDC_16BIT, IDC_SAVE,
                   IDC_QUICK_BUILD}) {
      EXPECT_FALSE(window().isEnabled(id)) << id;
    }
    for (int id : {IDC_GAME_LIST, IDC_ADD_FILES, IDC_REMOVE, IDC_SORT, IDC_MOVE, IDC_REMEMBER_LIST}) {
      EXPECT_TRUE(window().isEnabled(id)) << id;
    }
  });
}

// Follows one session from an empty list to the files on disk. The edits are made through the
// window alone, and the image, the database and the settings file are then each read back on their
// own.
TEST_F(BuilderWindowTest, AddDropEditAndQuickBuildLeaveImageDatabaseAndListOnDisk) {
  const std::string space = makeRom("roms", "space_race.smc", 1);
  const std::string blue = makeRom("roms", "Blue_Lake.SMC", 2);
  const std::string cave = makeRom("other", "cave.smc", 3);

  // The reply is queued before the click, because the dialog is answered while the click is being
  // handled.
  driver->replies.push_back(FileDialogReply{{space, blue}, 1});
  runProgram([&] {
    driver->click(IDC_ADD_FILES);
    // A failed ASSERT leaves only this lambda; the checks after runProgram still run.
    ASSERT_EQ(driver->fileDialogs.size(), 1u);
    EXPECT_FALSE(driver->fileDialogs[0].save);
    EXPECT_EQ(driver->fileDialogs[0].title, "Add files...");
    EXPECT_TRUE(driver->fileDialogs[0].multiSelect);
    driver->dropFiles({cave});
    // A new game's label is its file name without the extension and with underscores as spaces;
    // the case is kept. The dropped file joins the end of the list.
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lake", "  cave"));
    EXPECT_EQ(window().selectedRow(), 0) << "the first game added is selected";

    driver->clickRow(1);
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "Blue Lake");
    driver->retype(IDC_TITLE, "Blue Lagoon");
    // Typing here moves the focus out of the title edit, and that is what commits the new title to
    // the list row.
    driver->retype(IDC_SCROLL_SCALE, "150");  // the title edit lost the focus on the way
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lagoon", "  cave"));
    EXPECT_EQ(window().selectedRow(), 1);
    // The test compares with the state before the click, so it does not depend on how the game's
    // bytes set the box at first.
    const bool mode21 = window().isChecked(IDC_MODE21);
    driver->click(IDC_MODE21);
    EXPECT_NE(window().isChecked(IDC_MODE21), mode21);

    driver->click(IDC_QUICK_BUILD);
    // The close is posted: the window ends once the click has been handled.
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  EXPECT_THAT(driver->messages, IsEmpty());
  // A quick build reports its success by one beep and no message.
  EXPECT_EQ(driver->beeps, 1);
  EXPECT_FALSE(driver->waitCursorShown());

  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  // The 32-bit word just before the first record holds the number of games.
  EXPECT_EQ(readLittleEndian32(image, kFirstRecord - 4), 3u) << "game count";
  const std::size_t second = kFirstRecord + 64 + kRomSize;
  EXPECT_EQ(headerTitle(image, kFirstRecord), "SPACE RACE");
  EXPECT_EQ(headerTitle(image, second), "BLUE LAGOON");
  // Within a record, offset 36 holds the ROM's checksum and offset 56 the scale: 150 percent is
  // 150 * 256 / 100 = 384.
  EXPECT_EQ(readLittleEndian32(image, second + 36), crcOf(2));
  EXPECT_EQ(readLittleEndian32(image, second + 56), 384u) << "scale 150 as 8.8 fixed point";
  // The ROM follows its header unchanged. For the third game the comparison runs to the end of the
  // image, so nothing may stand after the last ROM.
  EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(second + 64),
                         image.begin() + static_cast<std::ptrdiff_t>(second + 64 + kRomSize),
                         romBytes(2).begin()));
  const std::size_t third = second + 64 + kRomSize;
  EXPECT_TRUE(
      std::equal(image.begin() + static_cast<std::ptrdiff_t>(third + 64), image.end(), romBytes(3).begin()))
      << "the dropped game was read";

  const std::string database = readTextFile(temp.file("tarvos.dat"));
  EXPECT_THAT(database, HasSubstr(hex8(crcOf(2)) + "|Blue Lagoon|"));
  // The scale is written in hexadecimal: 150 is 96.
  EXPECT_THAT(database, HasSubstr("|96|0\r\n")) << "scale 150 and offset 0 of Blue Lagoon";
  // The database is not in list order, where space race comes first; these three lines stand in
  // the alphabetical order of their titles.
  EXPECT_LT(database.find("Blue Lagoon"), database.find("cave"));
  EXPECT_LT(database.find("cave"), database.find("space race"));

  const SettingsFile settings(temp.file("tarvos.ini"));
  EXPECT_TRUE(settings.readSaveList());
  // The dropped file's folder wins, since the drop came after the dialog's two files.
  EXPECT_EQ(settings.readRomDir(), temp.file("other"));
  const std::vector<RememberedGame> remembered = settings.readRomList();
  ASSERT_EQ(remembered.size(), 3u);
  // Unlike the database, the settings file keeps the order of the list, which the next start must
  // show again.
  EXPECT_EQ(rememberedPath(remembered[0]), space);
  EXPECT_EQ(rememberedPath(remembered[1]), blue);
  EXPECT_EQ(rememberedPath(remembered[2]), cave);
  EXPECT_THAT(readTextFile(temp.file("tarvos.ini")), HasSubstr("savelist=1"));
}

// The name is typed without its extension: the dialog adds the one the window asks for.
TEST_F(BuilderWindowTest, SaveBuildsWhereTheUserChoseAndSaysDone) {
  rememberList({makeRom("roms", "game.smc", 4)});
  std::filesystem::create_directory(temp.path() / "out");
  driver->replies.push_back(FileDialogReply{{inFolder("out", "cart")}, 0});
  runProgram([&] {
    driver->click(IDC_SAVE);
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  ASSERT_EQ(driver->fileDialogs.size(), 1u);
  EXPECT_TRUE(driver->fileDialogs[0].save);
  EXPECT_EQ(driver->fileDialogs[0].offeredName, "Tarvos.GBA");
  // The dialog opens in the working directory even though the game came from the roms folder.
  EXPECT_EQ(driver->fileDialogs[0].initialDirectory, temp.path().string());
  ASSERT_EQ(driver->messages.size(), 1u);
  // The file written and its size, before the window closes.
  EXPECT_EQ(driver->messages[0].text, "Done!\n" + inFolder("out", "cart.GBA") + " was written: " +
                                          std::to_string(kFirstRecord + 64 + kRomSize) + " bytes.");
  EXPECT_EQ(driver->messages[0].caption, "Tarvos");
  EXPECT_EQ(readFile(inFolder("out", "cart.GBA")).size(), kFirstRecord + 64 + kRomSize);
  // The offered name is only a suggestion: nothing may be written under it once another was
  // chosen.
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

TEST_F(BuilderWindowTest, WithoutAnEngineImageTheSaveBuildNotesTheStandInBeforeItSaysDone) {
  // Takes away the engine file that SetUp wrote, which would otherwise keep the note from being
  // shown.
  std::filesystem::remove(temp.file("tarvos.bin"));
  rememberList({makeRom("roms", "game.smc", 5)});
  driver->replies.push_back(FileDialogReply{{temp.file("cart.GBA")}, 0});
  runProgram([&] {
    driver->click(IDC_SAVE);
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  // The order matters: the note comes first, and the report of the finished file is the last thing
  // said.
  ASSERT_EQ(driver->messages.size(), 2u);
  EXPECT_THAT(driver->messages[0].text, HasSubstr("stand-in engine"));
  EXPECT_THAT(driver->messages[0].text, HasSubstr(temp.path().string() + " as tarvos.bin"));
  EXPECT_THAT(driver->messages[1].text, HasSubstr("Done!\n" + temp.file("cart.GBA") + " was written: "));
  // The image is as long as one built with the user's own engine, so the records start at the same
  // place.
  EXPECT_EQ(readFile(temp.file("cart.GBA")).size(), kFirstRecord + 64 + kRomSize);
}

TEST_F(BuilderWindowTest, AFailedBuildSaysWhyLeavesNoImageAndKeepsTheWindowOpen) {
  // One case fails at the output and goes through the Save dialog; the other fails at the input
  // and uses the quick build, which asks for no name.
  const struct {
    const char* what;
    bool quick;
    bool removeGame;
    const char* message;
    const char* caption;  // null: the program's name
  } cases[] = {
      {"an output folder that does not exist", false, false, "Can't write to ", nullptr},
      {"a game file gone since it was added", true, true, "The cartridge image was not written.\n", "Tarvos"},
  };
  const std::string missing = inFolder("missing", "cart.GBA");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The driver is shared by the cases, so messages and replies left from one would be counted in
    // the next.
    driver->messages.clear();
    driver->replies.clear();
    if (!c.quick) driver->replies.push_back(FileDialogReply{{missing}, 0});
    // The ROM is written afresh for each case, because a case may delete it.
    const std::string game = makeRom("roms", "game.smc", 12);
    rememberList({game});
    // With no database at the start, one found at the end can only have been written by this run.
    std::filesystem::remove(temp.file("tarvos.dat"));
    runProgram([&] {
      // The file goes after the window has started and listed the game; removed earlier, it would
      // be reported as a remembered game that could not be opened, and the build would not be
      // tested.
      if (c.removeGame) std::filesystem::remove(game);
      driver->click(c.quick ? IDC_QUICK_BUILD : IDC_SAVE);
      // The checks below need the build to be over, and its error message is the sign of that.
      EXPECT_TRUE(driver->waitUntil([&] { return !driver->messages.empty(); }));
      EXPECT_TRUE(driver->running()) << "nothing typed into the window is lost";
      EXPECT_FALSE(driver->waitCursorShown());
    });
    ASSERT_EQ(driver->messages.size(), 1u);
    EXPECT_THAT(driver->messages[0].text, HasSubstr(c.message));
    // A null caption in the table stands for the driver's application name, which can differ by
    // platform.
    EXPECT_EQ(driver->messages[0].caption, c.caption != nullptr ? c.caption : driver->applicationName());
    EXPECT_EQ(driver->messages[0].icon, MessageIcon::Stop);
    EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(temp.file("tarvos.dat")))
        << "the database is saved only after a build";
  }
}

// A title typed and left in its edit, then Escape, Alt+F4 or the close box: the next start finds
// the title in tarvos.dat and shows it, and the box's state is kept.
TEST_F(BuilderWindowTest, ClosingByAnyWayKeepsWhatWasTyped) {
  const std::string game = makeRom("roms", "game.smc", 31);
  const struct {
    const char* how;
    std::optional<CloseBy> closeBy;  // none: Escape in the title edit
    const char* title;
  } cases[] = {{"Escape", std::nullopt, "Typed Then Escape"},
               {"Alt+F4", CloseBy::AltF4, "Typed Then Alt F4"},
               {"close box", CloseBy::CloseBox, "Typed Then Closed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(temp.file("tarvos.dat"));
    rememberList({game});
    runProgram([&] {
      // Unticking the box means the list is not restored at the next start, so the typed title can
      // come back only through the database.
      driver->click(IDC_REMEMBER_LIST);
      ASSERT_FALSE(window().isChecked(IDC_REMEMBER_LIST));
      driver->retype(IDC_TITLE, c.title);
      // The focus must still be in the edit: had it moved, the title would already have been
      // committed and the close would prove nothing.
      ASSERT_TRUE(driver->hasFocus(IDC_TITLE));
      if (c.closeBy) {
        driver->closeWindow(*c.closeBy);
      } else {
        driver->pressKey(IDC_TITLE, Key::Escape);
      }
      EXPECT_TRUE(driver->waitUntilEnded());
    });
    // The line starts with the game's checksum, so the title must be stored under this game and
    // not merely somewhere in the file.
    EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr(hex8(crcOf(31)) + "|" + c.title + "|"));
    EXPECT_FALSE(SettingsFile(temp.file("tarvos.ini")).readSaveList());

    // A new start that adds the game again shows the typed title.
    driver->replies.push_back(FileDialogReply{{game}, 1});
    // This second run starts with an empty list. Adding the file looks its checksum up in the
    // database, and the typed title replaces the one made from the file name.
    runProgram([&] {
      driver->click(IDC_ADD_FILES);
      EXPECT_EQ(window().getText(IDC_TITLE, 64), c.title);
      driver->pressKey(IDC_GAME_LIST, Key::Escape);
    });
  }
  // None of the runs may show a message; each one that did fails the test with its own text.
  for (const ShownMessage& shown : driver->messages) ADD_FAILURE() << shown.text;
}

TEST_F(BuilderWindowTest, TheDeleteKeyInTheListRemovesTheSelectedGame) {
  rememberList({makeRom("roms", "A.smc", 32), makeRom("roms", "B.smc", 33), makeRom("roms", "C.smc", 34)});
  runProgram([&] {
    driver->clickRow(1);
    driver->pressKey(IDC_GAME_LIST, Key::Delete);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C"));
    // The selection stays at index 1, where C has moved up into the place of B, and the panel must
    // follow to the new game.
    EXPECT_EQ(window().selectedRow(), 1);
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "C");
    // Delete in an edit deletes text, not the game.
    ASSERT_TRUE(driver->focusOn(IDC_TITLE));
    // Home puts the caret before the text and drops any selection, so a single Delete empties the
    // one-letter title.
    driver->pressKey(IDC_TITLE, Key::Home);
    driver->pressKey(IDC_TITLE, Key::Delete);
    EXPECT_EQ(driver->shownText(IDC_TITLE), "") << "the key reached the edit";
    EXPECT_THAT(labels(), ElementsAre("  A", "  C"));
  });
}

TEST_F(BuilderWindowTest, EnterInAnEditOrTheListDoesNotCloseTheWindow) {
  rememberList({makeRom("roms", "game.smc", 5)});
  runProgram([&] {
    // The controls cover text edits, the list and a check box. In a dialog, Enter can press a
    // default button from any of these, which would close the window or start a build.
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_EVEN_MORE_SETTINGS, IDC_GAME_LIST, IDC_16BIT}) {
      ASSERT_TRUE(driver->focusOn(id));
      driver->pressKey(id, Key::Enter);
      EXPECT_TRUE(driver->running()) << id;
    }
  });
  EXPECT_THAT(driver->messages, IsEmpty());
  // The window staying open is not enough: an image on disk would show that Enter had set off a
  // quick build.
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

// The upper half of the up-down control moves the selected game up, the lower half down.
TEST_F(BuilderWindowTest, TheUpDownArrowsMoveTheSelectedRow) {
  rememberList({makeRom("roms", "A.smc", 6), makeRom("roms", "B.smc", 7), makeRom("roms", "C.smc", 8)});
  runProgram([&] {
    driver->clickRow(2);
    // The numbers are fractions of the control's width and height, so the click lands in the
    // middle of the upper half, or of the lower half at 0.75.
    const auto up = [&] { driver->clickAt(IDC_MOVE, 0.5, 0.25); };
    const auto down = [&] { driver->clickAt(IDC_MOVE, 0.5, 0.75); };
    up();
    EXPECT_THAT(labels(), ElementsAre("  A", "  C", "  B"));
    EXPECT_EQ(window().selectedRow(), 1);
    up();
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    up();  // already first
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    // Two moves take C from the top back to the end: C A B becomes A C B, then A B C.
    down();
    down();
    EXPECT_THAT(labels(), ElementsAre("  A", "  B", "  C"));
    EXPECT_EQ(window().selectedRow(), 2);
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "C") << "the panel still shows the moved game";
  });
}

TEST_F(BuilderWindowTest, ClickingAnotherRowFromTheTitleEditKeepsEachGamesOwnValues) {
  // The title edit must lose the focus before the list reports the new row: the other way
  // round, the typed title would land in the game clicked.
  rememberList({makeRom("roms", "first.smc", 21), makeRom("roms", "second.smc", 22),
                makeRom("roms", "third.smc", 23)});
  runProgram([&] {
    driver->clickRow(1);
    // The scale is typed first so that the title edit is the one left with the focus. The click
    // must then commit both: the title as its edit loses the focus, the scale by the change of
    // row.
    driver->retype(IDC_SCROLL_SCALE, "5");
    driver->retype(IDC_TITLE, "Renamed");
    ASSERT_TRUE(driver->hasFocus(IDC_TITLE));
    driver->clickRow(2);

    EXPECT_THAT(labels(), ElementsAre("  first", "  Renamed", "  third"));
    EXPECT_EQ(window().selectedRow(), 2);
    // The stored settings are read as well as the labels, since a value written into the wrong
    // game might not show in the list.
    EXPECT_EQ(titleText(window().rowData(1)->settings), "Renamed");
    EXPECT_EQ(window().rowData(1)->settings.scrollScale, 5) << "committed by the selection change";
    EXPECT_EQ(titleText(window().rowData(2)->settings), "third");
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "third");
    // The third game shows its own scale and not the 5 typed for the second.
    EXPECT_EQ(window().getText(IDC_SCROLL_SCALE, 64), "0");
  });
}

TEST_F(BuilderWindowTest, RemovingARowCommitsNothingIntoTheRowThatTakesItsPlace) {
  // Were the program's own selection reported as a change, the removed row's panel would be
  // written into the next game.
  rememberList({makeRom("roms", "first.smc", 9), makeRom("roms", "second.smc", 10)});
  runProgram([&] {
    // The second game's own scale is taken before anything is typed, as the value that must
    // survive.
    const std::int32_t secondScale = window().rowData(1)->settings.scrollScale;
    // If the game already had 77, a wrong commit could not be told from a right result.
    ASSERT_NE(secondScale, 77);
    driver->retype(IDC_SCROLL_SCALE, "77");
    // The 77 belongs to the first game, which goes. The second game moves to index 0, the very row
    // the panel was editing.
    driver->click(IDC_REMOVE);
    EXPECT_THAT(labels(), ElementsAre("  second"));
    EXPECT_EQ(window().selectedRow(), 0);
    EXPECT_EQ(window().getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    // Clicking the row again gives a late commit one more chance to happen; neither the panel nor
    // the stored value may change.
    driver->clickRow(0);
    EXPECT_EQ(window().getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    EXPECT_EQ(window().rowData(0)->settings.scrollScale, secondScale);
  });
}

TEST_F(BuilderWindowTest, ALatin1TitleSurvivesTheEditTheListAndTheImage) {
  rememberList({makeRom("roms", "cafe.smc", 11)});
  runProgram([&] {
    // Typed as UTF-8: C3 A9 is the accented letter and C2 B1 the plus-minus sign. In Latin-1 they
    // are the single bytes E9 and B1.
    driver->retype(IDC_TITLE, "Caf\xC3\xA9 \xC2\xB1");
    // With one game there is nothing to reorder, so the click serves only to commit the title.
    driver->click(IDC_SORT);  // the title edit loses the focus
    EXPECT_THAT(labels(), ElementsAre("  Caf\xC3\xA9 \xC2\xB1"));
    EXPECT_EQ(titleText(window().rowData(0)->settings), "Caf\xe9 \xb1");
    EXPECT_EQ(window().getText(IDC_TITLE, 64), "Caf\xe9 \xb1");
    driver->click(IDC_QUICK_BUILD);
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  // Capitals are made for the image only: E9 becomes C9, while B1 is no letter and stays as it is.
  EXPECT_EQ(headerTitle(image, kFirstRecord), "CAF\xc9 \xb1") << "Latin-1 letters are upper-cased too";
  // The database keeps the title as typed, in Latin-1 bytes and with its lower-case letters.
  EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr("|Caf\xe9 \xb1|"));
}

// A cart taken apart with tarvos-cli extract: the window started in its folder restores the
// list with its settings, and "!!" writes the original image again.
TEST_F(BuilderWindowTest, AnExtractedCartsFolderRestoresItsListAndBuildsTheSameImage) {
  const std::string space = makeRom("roms", "space_race.smc", 1);
  const std::string blue = makeRom("roms", "Blue_Lake.SMC", 2);
  // Only the second game has stored settings. The scale is hexadecimal, 96 for 150, as in the
  // database the window writes.
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lagoon|5|0|7E0010|0|96|FFFFFFF8\r\n");
  ASSERT_TRUE(buildAndExtractCart(temp.path(), {space, blue}));

  // The program must find everything in the extracted folder, so the run moves there and no longer
  // sees the settings and database one level up. TearDown restores the first directory whatever is
  // current.
  std::filesystem::current_path(temp.path() / "cart");
  runProgram([&] {
    // The titles come back in capitals because the image stores them that way; the case of the
    // original names is not in it.
    EXPECT_THAT(labels(), ElementsAre("  SPACE RACE", "  BLUE LAGOON"));
    EXPECT_TRUE(window().isChecked(IDC_REMEMBER_LIST));
    driver->clickRow(1);
    // The scale survives the trip through the image exactly: 150 is stored as 384, and 384 * 100 /
    // 256 is 150 again.
    EXPECT_EQ(window().getText(IDC_SCROLL_SCALE, 64), "150");
    EXPECT_EQ(window().getText(IDC_SCROLL_ADDRESS1, 64), "0x7e0010");
    EXPECT_TRUE(window().isChecked(IDC_MODE21));
    driver->click(IDC_QUICK_BUILD);
    EXPECT_TRUE(driver->waitUntilEnded());
  });
  EXPECT_THAT(driver->messages, IsEmpty());
  EXPECT_EQ(driver->beeps, 1);
  // The images are compared inside EXPECT_TRUE, so a difference fails the test without printing
  // their bytes.
  EXPECT_TRUE(readFile(inFolder("cart", "Tarvos.GBA")) == readFile(temp.file("cart.GBA")));
}

}  // namespace
}  // namespace tarvos::test
