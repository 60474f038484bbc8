// Whole runs of the builder on the real Win32 window: CBuilderApp starts in a working directory
// of its own, the test acts as the user would (clicks, keys, a drop, answers to the file
// dialogs), and the files the run leaves on disk are checked afterwards.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "config/settings_file.h"
#include "core/rom_file.h"
#include "files/wide_text.h"
#include "support/extracted_cart.h"
#include "support/test_support.h"
#include "support/window_run_support.h"
#include "ui/builder_app.h"
#include "ui/win32/latin1_text.h"
#include "ui/win32/win32_window.h"
#include "window_driver.h"
#include "support/engine_file.h"

namespace tarvos::win32::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tarvos::test::Bytes;
using tarvos::test::readFile;
using tarvos::test::readTextFile;
using tarvos::test::TempDir;
using tarvos::test::writeFile;
using tarvos::test::writeTextFile;

constexpr std::uint32_t kRomSize = tarvos::test::kRunRomSize;
// Offset of the first game's 64-byte header in a built image. The four bytes before it hold the
// game count, and each further record starts 64 + kRomSize after the one before, which is how the
// tests find the second and third game.
constexpr std::size_t kFirstRecord = tarvos::test::kRunFirstRecord;
using tarvos::test::headerTitle;
using tarvos::test::hex8;
using tarvos::test::readLittleEndian32;
using tarvos::test::romBytes;
using tarvos::test::romCrc;
using tarvos::test::rememberedListText;
using tarvos::test::writeOwnEngineFile;

// Each test starts in a temporary folder that is also the current directory, and the hooks put in
// by SetUp record what the program asks of the user instead of stopping for an answer. The usual
// order is to write the files, call runProgram, then check the recorded calls and the files on
// disk. The current directory belongs to the whole process, so two of these tests can't run at
// once in one process.
class BuilderWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::filesystem::create_directory(temp.path() / "roms");
    std::filesystem::create_directory(temp.path() / "other");
    // An engine of the user's own keeps the note on the stand-in engine out of these runs.
    writeOwnEngineFile(temp.file("tarvos.bin"));
    // Boxes are only recorded here, so a test that expects none has to check messages itself. The
    // null test comes first because a box may be asked for before there is a dialog.
    window.setMessageBoxHook([this](const MessageBoxCall& call) {
      messages.push_back(call);
      shownWhileVisible.push_back(window.dialog() != nullptr && IsWindowVisible(window.dialog()) != FALSE);
    });
    window.setBeepHook([this] { ++beeps; });
    // Answers each file dialog as the user would: the buffer the dialog leaves ("|" stands for a
    // zero character) or, with no answer left, a cancel.
    window.setFileDialogAnswerer([this](FileDialogKind kind, OPENFILENAMEW& record) {
      // Recorded before the answer is looked up, so a cancelled dialog is counted too. The buffer
      // is copied now because the answer below overwrites the name the program offered.
      dialogKinds.push_back(kind);
      offered.push_back(record.lpstrFile);
      initialDirectories.push_back(record.lpstrInitialDir == nullptr ? L"" : record.lpstrInitialDir);
      if (answers.empty()) return false;
      const std::wstring answer = answers.front();
      answers.pop_front();
      // nMaxFile counts characters including the closing zero, so an answer of exactly nMaxFile
      // characters is refused as well. The answer has already been taken off the queue by then,
      // and the next dialog gets the next one.
      if (answer.size() >= record.nMaxFile) return false;
      // A Windows file name can't contain "|", so it is free to mark the zeros.
      // "C:\roms|a.smc|b.smc||" becomes the folder, two names and two zeros, the form a dialog
      // with several files selected leaves behind.
      for (std::size_t i = 0; i < answer.size(); ++i) record.lpstrFile[i] = answer[i] == L'|' ? L'\0' : answer[i];
      record.lpstrFile[answer.size()] = L'\0';
      return true;
    });
  }

  // Windows won't remove a folder that is a process's current directory. TearDown runs before the
  // members are destroyed, so the directory is left before temp goes away.
  void TearDown() override { std::filesystem::current_path(previousDirectory_); }

  // Writes a game into a folder of the working directory; gives its full path.
  std::string makeRom(const std::string& folder, const std::string& name, int seed) {
    const std::string path = (temp.path() / folder / name).string();
    writeFile(path, romBytes(seed));
    return path;
  }

  std::wstring wide(const std::string& path) const { return toWide(path); }

  // The CRC of the game makeRom writes for the same seed. Records in tarvos.dat start with it, so
  // a test can store or look up a game's settings without regard to its file name.
  static std::uint32_t crcOf(int seed) { return romCrc(seed); }

  // Has to be called before the program runs, because the list is restored at start-up. It
  // replaces the whole of tarvos.ini.
  void rememberList(const std::vector<std::string>& paths, bool ticked = true) {
    writeTextFile(temp.file("tarvos.ini"), rememberedListText(paths, ticked));
  }

  // Runs the program with the steps acting once the window runs.
  void runProgram(const std::function<void()>& steps) {
    // The steps run inside a callback. Without this flag a window that failed to show would skip
    // all their expectations and the test would still pass.
    bool ran = false;
    // Set up before run, which holds this thread until the window has ended. The lambda captures
    // locals by reference, and they outlive it because run returns first.
    whenShown(window, [&] {
      ran = true;
      steps();
    });
    CBuilderApp app;
    app.run(window);
    EXPECT_TRUE(ran);
  }

  // Reads the rows from the list box itself, so the tests see what is on the screen and not only
  // what the program holds. The text comes back as Latin-1, one byte for each character.
  std::vector<std::string> labels() const {
    HWND list = window.control(IDC_GAME_LIST);
    std::vector<std::string> rows;
    for (int i = 0; i < window.rowCount(); ++i) {
      // LB_GETTEXTLEN leaves out the closing zero that LB_GETTEXT writes, hence the extra
      // character. The resize to the returned length then drops it again.
      std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      text.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      rows.push_back(wideToLatin1(text));
    }
    return rows;
  }

  // The close a build posts ends the window once the click has been handled.
  bool windowEnds() { return pumpUntil([&] { return !window.running(); }); }

  // Declared before the window, so it is destroyed after it.
  TempDir temp;
  Win32Window window;
  std::vector<MessageBoxCall> messages;
  std::vector<bool> shownWhileVisible;  // for each box, whether the window was on the screen
  int beeps = 0;
  std::vector<FileDialogKind> dialogKinds;
  std::vector<std::wstring> offered;
  std::vector<std::wstring> initialDirectories;
  // Taken from the front, one for each dialog in the order they open.
  std::deque<std::wstring> answers;

private:
  std::filesystem::path previousDirectory_;
};

TEST_F(BuilderWindowTest, StartUpRestoresTheRememberedListWithItsStoredSettings) {
  const std::string blue = makeRom("roms", "b.smc", 2);
  const std::string alpha = makeRom("roms", "a.smc", 1);
  // The missing file stands between the two good ones, so the test also shows that the games after
  // it are still restored and keep their order.
  rememberList({blue, temp.file("roms\\gone.smc"), alpha});
  // Numbers in the records are hexadecimal. For Blue Lake the scale 64 is 6 * 16 + 4 = 100, and
  // the offset FFFFFFF8 is -8 as a signed 32-bit value, which is what the panel must show below.
  // The records stand in the same order as the list here, but they are matched by CRC.
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lake|5|0|7E0010|0|64|FFFFFFF8\r\n" +
                                             hex8(crcOf(1)) + "|Alpha|0|0|0|0|64|0|10=EA\r\n");
  runProgram([&] {
    EXPECT_EQ(shownText(window.dialog()), L"Tarvos");
    // The first two characters of a row are a mark. Alpha has the star, and its record is the one
    // with the extra field 10=EA.
    EXPECT_THAT(labels(), ElementsAre("  Blue Lake", "* Alpha"));
    EXPECT_EQ(window.selectedRow(), 0);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Blue Lake");
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "b.smc");
    EXPECT_EQ(window.getText(IDC_ROM_SIZE, 64), "64k");
    EXPECT_EQ(window.getText(IDC_SCROLL_ADDRESS1, 64), "0x7e0010");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "100");
    EXPECT_EQ(window.getText(IDC_SCROLL_OFFSET, 64), "-8");
    // The total adds 68 bytes to each ROM, whereas a record header in the image takes 64. The
    // integer division drops any part of a kilobyte.
    EXPECT_EQ(window.getText(IDC_TOTAL, 64), std::to_string((kBuiltInAssetsSize + 2 * (kRomSize + 68)) / 1024) + "k");
    EXPECT_TRUE(window.isChecked(IDC_MODE21));
    EXPECT_TRUE(window.isChecked(IDC_SRAM));
    EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_MODE21, IDC_SAVE, IDC_QUICK_BUILD}) {
      EXPECT_TRUE(window.isEnabled(id)) << id;
    }
    EXPECT_FALSE(window.isEnabled(IDC_PAL));
    EXPECT_FALSE(window.isEnabled(IDC_SCROLL_ADDRESS2)) << "no Difference";
    EXPECT_EQ(focusedControl(window), window.control(IDC_GAME_LIST));
    pressKey(window, IDC_GAME_LIST, VK_ESCAPE);
    EXPECT_FALSE(window.running());
  });
  // The game that is gone is named once, over the window once it shows.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(shownWhileVisible, std::vector<bool>{true});
  EXPECT_EQ(messages[0].caption, "Tarvos");
  EXPECT_EQ(messages[0].text, "1 remembered game could not be opened and was not restored:\n" +
                                  temp.file("roms\\gone.smc"));
  EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
}

// Tarvos.exe FILE...: the window restores the remembered list, then adds the files as Add
// files does.
TEST_F(BuilderWindowTest, FilesOfTheCommandLineFollowTheRememberedList) {
  rememberList({makeRom("roms", "remembered.smc", 1)});
  // A name in UTF-8, as the program's paths are (makeRom's narrow path would be read in the
  // ANSI code page).
  const std::string cafe = temp.file("other\\Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
  writeFile(cafe, romBytes(2));
  const std::string second = makeRom("other", "Second_Game.smc", 3);
  // Written out instead of using runProgram, which starts the program without any files.
  bool ran = false;
  whenShown(window, [&] {
    ran = true;
    // A title made from a file name loses the extension and has its underscores turned into
    // spaces. The two UTF-8 bytes C3 A9 of the name become the single Latin-1 byte E9.
    EXPECT_THAT(labels(), ElementsAre("  remembered", "  Pok\xE9mon Caf\xE9", "  Second Game"));
    EXPECT_EQ(window.selectedRow(), 0);
    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Pok\xE9mon Caf\xE9");
    EXPECT_EQ(shownText(window.control(IDC_TITLE)), L"Pok\u00e9mon Caf\u00e9");
    // Unlike the title, the file name stays in UTF-8, so the same letter takes two bytes here.
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
    click(window, IDC_QUICK_BUILD);
    EXPECT_TRUE(windowEnds());
  });
  CBuilderApp app;
  app.run(window, {cafe, second});
  EXPECT_TRUE(ran);
  EXPECT_THAT(messages, IsEmpty());
  // The stored folder is that of the last file added, not the one of the remembered game.
  EXPECT_EQ(SettingsFile(temp.file("tarvos.ini")).readRomDir(), temp.file("other"));
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  EXPECT_EQ(headerTitle(image, kFirstRecord), "REMEMBERED");
  // The header title is upper-cased for a to z only, so the byte E9 passes through unchanged.
  EXPECT_EQ(headerTitle(image, kFirstRecord + 64 + kRomSize), "POK\xE9MON CAF\xE9");
  EXPECT_EQ(headerTitle(image, kFirstRecord + 2 * (64 + kRomSize)), "SECOND GAME");
}

TEST_F(BuilderWindowTest, FirstRunShowsAnEmptyDisabledPanel) {
  runProgram([&] {
    EXPECT_EQ(window.rowCount(), 0);
    // With no games the total is the built-in part alone.
    EXPECT_EQ(window.getText(IDC_TOTAL, 64), "350k");
    // There is no tarvos.ini yet, so this is the default state of the box.
    EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
    for (int id : {IDC_TITLE, IDC_SCROLL_ADDRESS1, IDC_SCROLL_SCALE, IDC_MODE21, IDC_16BIT, IDC_SAVE, IDC_QUICK_BUILD}) {
      EXPECT_FALSE(window.isEnabled(id)) << id;
    }
    for (int id : {IDC_GAME_LIST, IDC_ADD_FILES, IDC_REMOVE, IDC_SORT, IDC_MOVE, IDC_REMEMBER_LIST}) {
      EXPECT_TRUE(window.isEnabled(id)) << id;
    }
  });
}

TEST_F(BuilderWindowTest, AddDropEditAndQuickBuildLeaveImageDatabaseAndListOnDisk) {
  const std::string space = makeRom("roms", "space_race.smc", 1);
  const std::string blue = makeRom("roms", "Blue_Lake.SMC", 2);
  const std::string cave = makeRom("other", "cave.smc", 3);

  answers.push_back(wide(temp.file("roms")) + L"|space_race.smc|Blue_Lake.SMC||");
  runProgram([&] {
    click(window, IDC_ADD_FILES);
    // A failed ASSERT returns from this lambda only, so the checks after runProgram are still
    // carried out.
    ASSERT_EQ(dialogKinds.size(), 1u);
    EXPECT_EQ(dialogKinds[0], FileDialogKind::Open);
    dropFiles(window, {wide(cave)});
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lake", "  cave"));
    EXPECT_EQ(window.selectedRow(), 0) << "the first game added is selected";

    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Blue Lake");
    // The new title is committed when its edit loses the focus. Typing the scale next causes that,
    // which is why the row already reads Blue Lagoon before any other row is clicked.
    retype(window, IDC_TITLE, L"Blue Lagoon");
    retype(window, IDC_SCROLL_SCALE, L"150");  // the title edit lost the focus on the way
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lagoon", "  cave"));
    EXPECT_EQ(window.selectedRow(), 1);
    // Compared with the state found, so the test doesn't depend on which mode the program chose
    // for this game.
    const bool mode21 = window.isChecked(IDC_MODE21);
    click(window, IDC_MODE21);
    EXPECT_NE(window.isChecked(IDC_MODE21), mode21);

    click(window, IDC_QUICK_BUILD);
    EXPECT_TRUE(windowEnds());
  });
  EXPECT_THAT(messages, IsEmpty());
  // A quick build reports success with one beep and no box, where Save shows "Done!".
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(window.waitCursorDepth(), 0);

  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  // An exact size check, and an ASSERT because the reads below use offsets that a shorter image
  // wouldn't have.
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  EXPECT_EQ(readLittleEndian32(image, kFirstRecord - 4), 3u) << "game count";
  const std::size_t second = kFirstRecord + 64 + kRomSize;
  EXPECT_EQ(headerTitle(image, kFirstRecord), "SPACE RACE");
  EXPECT_EQ(headerTitle(image, second), "BLUE LAGOON");
  EXPECT_EQ(readLittleEndian32(image, second + 36), crcOf(2));
  // 100 percent is 256 in this format, so 150 is 150 * 256 / 100 = 384.
  EXPECT_EQ(readLittleEndian32(image, second + 56), 384u) << "scale 150 as 8.8 fixed point";
  EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(second + 64),
                         image.begin() + static_cast<std::ptrdiff_t>(second + 64 + kRomSize), romBytes(2).begin()));
  const std::size_t third = second + 64 + kRomSize;
  // The third record is the last one, so its ROM must run exactly to the end of the image.
  EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(third + 64), image.end(), romBytes(3).begin()))
      << "the dropped game was read";

  const std::string database = readTextFile(temp.file("tarvos.dat"));
  EXPECT_THAT(database, HasSubstr(hex8(crcOf(2)) + "|Blue Lagoon|"));
  // The scale is stored in hexadecimal: 9 * 16 + 6 = 150.
  EXPECT_THAT(database, HasSubstr("|96|0\r\n")) << "scale 150 and offset 0 of Blue Lagoon";

  const SettingsFile settings(temp.file("tarvos.ini"));
  EXPECT_TRUE(settings.readSaveList());
  // The drop came after the dialog, so its folder replaces the one the dialog used.
  EXPECT_EQ(settings.readRomDir(), temp.file("other"));
  const std::vector<RememberedGame> remembered = settings.readRomList();
  ASSERT_EQ(remembered.size(), 3u);
  EXPECT_EQ(remembered[0].directory + "\\" + remembered[0].fileName, space);
  EXPECT_EQ(remembered[1].directory + "\\" + remembered[1].fileName, blue);
  EXPECT_EQ(remembered[2].directory + "\\" + remembered[2].fileName, cave);
}

TEST_F(BuilderWindowTest, SaveBuildsWhereTheUserChoseAndSaysDone) {
  rememberList({makeRom("roms", "game.smc", 4)});
  // The output folder has to exist beforehand; a save into a missing one fails, as the next test
  // shows.
  std::filesystem::create_directory(temp.path() / "out");
  answers.push_back(wide(temp.file("out\\cart.GBA")) + L"||");
  runProgram([&] {
    click(window, IDC_SAVE);
    EXPECT_TRUE(windowEnds());
  });
  ASSERT_EQ(dialogKinds.size(), 1u);
  EXPECT_EQ(dialogKinds[0], FileDialogKind::Save);
  EXPECT_EQ(offered[0], L"Tarvos.GBA");
  EXPECT_EQ(initialDirectories[0], wide(temp.path().string()));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Done!");
  EXPECT_EQ(messages[0].caption, "Tarvos");
  EXPECT_EQ(readFile(temp.file("out\\cart.GBA")).size(), kFirstRecord + 64 + kRomSize);
  // Save writes to the chosen path only and leaves nothing under the default name.
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

// Both cases use the same checks: one box with the reason, no image, no database and a window that
// stays open. The first fails on opening the output, the second on reading a game.
TEST_F(BuilderWindowTest, AFailedBuildSaysWhyLeavesNoImageAndKeepsTheWindowOpen) {
  const struct {
    const char* what;
    bool quick;
    bool removeGame;
    const char* message;
  } cases[] = {
      {"an output folder that does not exist", false, false, "Can't write to "},
      {"a game file gone since it was added", true, true, "The cartridge image was not written.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A window of its own for each case, with its own record of boxes, so that a box from the
    // first case can't satisfy the second.
    Win32Window fresh;
    std::vector<MessageBoxCall> shown;
    fresh.setMessageBoxHook([&](const MessageBoxCall& call) { shown.push_back(call); });
    fresh.setBeepHook([] {});
    fresh.setFileDialogAnswerer([&](FileDialogKind, OPENFILENAMEW& record) {
      const std::wstring path = wide(temp.file("missing\\cart.GBA"));
      std::copy(path.begin(), path.end(), record.lpstrFile);
      record.lpstrFile[path.size()] = L'\0';
      return true;
    });
    // Written again in each round because a case may delete it during the run.
    const std::string game = makeRom("roms", "game.smc", 12);
    rememberList({game});
    std::filesystem::remove(temp.file("tarvos.dat"));
    bool ran = false;
    whenShown(fresh, [&] {
      ran = true;
      // Deleted only once the window is up. Done earlier, the game would be dropped from the
      // restored list and there would be nothing to build.
      if (c.removeGame) std::filesystem::remove(game);
      click(fresh, c.quick ? IDC_QUICK_BUILD : IDC_SAVE);
      // A successful build posts the close of the window. Handling the waiting messages first
      // makes sure that a close posted by mistake would show in the next check.
      pumpMessages();
      EXPECT_TRUE(fresh.running()) << "nothing typed into the window is lost";
      EXPECT_EQ(fresh.waitCursorDepth(), 0);
    });
    CBuilderApp app;
    app.run(fresh);
    EXPECT_TRUE(ran);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, HasSubstr(c.message));
    EXPECT_EQ(shown[0].caption, "Tarvos");
    EXPECT_EQ(shown[0].icon, MessageIcon::Stop);
    EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("missing\\cart.GBA")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("tarvos.dat"))) << "the database is saved only after a build";
  }
}

// A title typed and left in its edit, then Escape, Alt+F4 or the close box: the next start finds
// the title in tarvos.dat and shows it, and the box's state is kept.
TEST_F(BuilderWindowTest, ClosingByAnyWayKeepsWhatWasTyped) {
  const std::string game = makeRom("roms", "game.smc", 31);
  const struct {
    const char* how;
    const char* title;
  } cases[] = {{"Escape", "Typed Then Escape"}, {"Alt+F4", "Typed Then Alt F4"}, {"close box", "Typed Then Closed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Both files are put back for each case: the database must not hold the title of the case
    // before, and the list must be ticked again after that run stored it unticked.
    std::filesystem::remove(temp.file("tarvos.dat"));
    rememberList({game});
    {
      // The inner scope destroys the first window and its program before the files are read and
      // the second start is made.
      Win32Window fresh;
      fresh.setMessageBoxHook([this](const MessageBoxCall& call) { messages.push_back(call); });
      bool ran = false;
      whenShown(fresh, [&] {
        ran = true;
        click(fresh, IDC_REMEMBER_LIST);
        ASSERT_FALSE(fresh.isChecked(IDC_REMEMBER_LIST));
        // Widens character by character, which is right only because the titles are plain ASCII.
        retype(fresh, IDC_TITLE, std::wstring(c.title, c.title + std::strlen(c.title)));
        // The focus must still be in the title edit. Had it moved, the title would already be
        // committed and the test would say nothing about the close.
        ASSERT_EQ(focusedControl(fresh), fresh.control(IDC_TITLE));
        if (std::string(c.how) == "Escape") {
          pressKey(fresh, IDC_TITLE, VK_ESCAPE);
        } else if (std::string(c.how) == "Alt+F4") {
          // What the system does for Alt+F4: a close through the system menu's command.
          SendMessageW(fresh.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
          // The close message by itself, without the system command before it. It is posted, so it
          // is handled only when the messages are pumped below.
          PostMessageW(fresh.dialog(), WM_CLOSE, 0, 0);
        }
        pumpMessages();
        EXPECT_FALSE(fresh.running());
      });
      CBuilderApp app;
      app.run(fresh);
      EXPECT_TRUE(ran);
    }
    // Nothing was built in this run, so the record must have been written on closing.
    EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr(hex8(crcOf(31)) + "|" + c.title + "|"));
    EXPECT_FALSE(SettingsFile(temp.file("tarvos.ini")).readSaveList());

    // A new start that is given the game again shows the typed title.
    Win32Window again;
    again.setMessageBoxHook([this](const MessageBoxCall& call) { messages.push_back(call); });
    whenShown(again, [&] {
      EXPECT_EQ(again.getText(IDC_TITLE, 64), c.title);
      pressKey(again, IDC_GAME_LIST, VK_ESCAPE);
      pumpMessages();
    });
    CBuilderApp app;
    // The box was unticked, so the list isn't restored and the game has to be passed in. Its typed
    // title is then found in the database.
    app.run(again, {game});
  }
  // One failure for each unexpected box, with its text, so the report tells what the program
  // complained about.
  for (const MessageBoxCall& shown : messages) ADD_FAILURE() << shown.text;
}

TEST_F(BuilderWindowTest, TheDeleteKeyInTheListRemovesTheSelectedGame) {
  rememberList({makeRom("roms", "A.smc", 32), makeRom("roms", "B.smc", 33), makeRom("roms", "C.smc", 34)});
  runProgram([&] {
    clickRow(window, 1);
    pressKey(window, IDC_GAME_LIST, VK_DELETE);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C"));
    // The next game moves up into the freed place, so the selected index stays 1 while the panel
    // changes from B to C.
    EXPECT_EQ(window.selectedRow(), 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "C");
  });
}

TEST_F(BuilderWindowTest, EnterInAnEditOrTheListDoesNotCloseTheWindow) {
  rememberList({makeRom("roms", "game.smc", 5)});
  runProgram([&] {
    // In a dialog Enter normally becomes the command of the default button or IDOK, whichever
    // control has the focus. Edits, the list and a settings control are therefore each tried.
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_EVEN_MORE_SETTINGS, IDC_GAME_LIST, IDC_16BIT}) {
      ASSERT_TRUE(focusOn(window, id));
      pressKey(window, id, VK_RETURN);
      EXPECT_TRUE(window.running()) << id;
    }
  });
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

TEST_F(BuilderWindowTest, TheUpDownArrowsMoveTheSelectedRow) {
  rememberList({makeRom("roms", "A.smc", 6), makeRom("roms", "B.smc", 7), makeRom("roms", "C.smc", 8)});
  runProgram([&] {
    clickRow(window, 2);
    HWND upDown = window.control(IDC_MOVE);
    RECT client{};
    GetClientRect(upDown, &client);
    // The control has one arrow above the other, so a quarter and three quarters of the height hit
    // the middle of each. At a height of 40 that is 10 and 30.
    const POINT up{client.right / 2, client.bottom / 4};
    const POINT down{client.right / 2, client.bottom * 3 / 4};
    clickAt(upDown, up);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C", "  B"));
    EXPECT_EQ(window.selectedRow(), 1);
    clickAt(upDown, up);
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    clickAt(upDown, up);  // already first
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    // Two steps take C from first to last: C A B, then A C B, then A B C.
    clickAt(upDown, down);
    clickAt(upDown, down);
    EXPECT_THAT(labels(), ElementsAre("  A", "  B", "  C"));
    EXPECT_EQ(window.selectedRow(), 2);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "C") << "the panel still shows the moved game";
  });
}

TEST_F(BuilderWindowTest, ClickingAnotherRowFromTheTitleEditKeepsEachGamesOwnValues) {
  // The title edit loses the focus before the list reports the new row: the other way round,
  // the typed title would land in the game clicked.
  rememberList({makeRom("roms", "first.smc", 21), makeRom("roms", "second.smc", 22), makeRom("roms", "third.smc", 23)});
  runProgram([&] {
    clickRow(window, 1);
    // Typed before the title, so two edits of row 1 are pending in different ways: the title is
    // committed on losing the focus, the scale when the selection changes.
    retype(window, IDC_SCROLL_SCALE, L"5");
    retype(window, IDC_TITLE, L"Renamed");
    ASSERT_EQ(focusedControl(window), window.control(IDC_TITLE));
    clickRow(window, 2);

    EXPECT_THAT(labels(), ElementsAre("  first", "  Renamed", "  third"));
    EXPECT_EQ(window.selectedRow(), 2);
    EXPECT_EQ(titleText(window.rowData(1)->settings), "Renamed");
    EXPECT_EQ(window.rowData(1)->settings.scrollScale, 5) << "committed by the selection change";
    EXPECT_EQ(titleText(window.rowData(2)->settings), "third");
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "third");
    // The third game shows its own 0, so the 5 typed for the second has not carried over.
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "0");
  });
}

TEST_F(BuilderWindowTest, RemovingARowCommitsNothingIntoTheRowThatTakesItsPlace) {
  // Were the program's own selection reported as a change, the removed row's panel would be
  // written into the next game.
  rememberList({makeRom("roms", "first.smc", 9), makeRom("roms", "second.smc", 10)});
  runProgram([&] {
    const std::int32_t secondScale = window.rowData(1)->settings.scrollScale;
    // If the second game already had 77, a value wrongly carried over could not be told from its
    // own.
    ASSERT_NE(secondScale, 77);
    retype(window, IDC_SCROLL_SCALE, L"77");
    click(window, IDC_REMOVE);
    EXPECT_THAT(labels(), ElementsAre("  second"));
    EXPECT_EQ(window.selectedRow(), 0);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    // The panel is committed when the selection changes, so the row is clicked once more to show
    // that no leftover 77 arrives late.
    clickRow(window, 0);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    EXPECT_EQ(window.rowData(0)->settings.scrollScale, secondScale);
  });
}

TEST_F(BuilderWindowTest, ALatin1TitleSurvivesTheEditTheListAndTheImage) {
  rememberList({makeRom("roms", "cafe.smc", 11)});
  runProgram([&] {
    // Both characters are outside ASCII but within Latin-1, as E9 and B1, so each is one byte in
    // the list, the image and the database.
    retype(window, IDC_TITLE, L"Caf\u00e9 \u00b1");
    click(window, IDC_SORT);  // the title edit loses the focus
    EXPECT_THAT(labels(), ElementsAre("  Caf\xe9 \xb1"));
    EXPECT_EQ(titleText(window.rowData(0)->settings), "Caf\xe9 \xb1");
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Caf\xe9 \xb1");
    click(window, IDC_QUICK_BUILD);
    EXPECT_TRUE(windowEnds());
  });
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  EXPECT_EQ(headerTitle(image, kFirstRecord), "CAF\xe9 \xb1") << "only a to z are upper-cased";
  EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr("|Caf\xe9 \xb1|"));
}

// A cart taken apart with tarvos-cli extract: the window started in its folder restores the
// list with its settings, and "!!" writes the original image again.
TEST_F(BuilderWindowTest, AnExtractedCartsFolderRestoresItsListAndBuildsTheSameImage) {
  const std::string space = makeRom("roms", "space_race.smc", 1);
  const std::string blue = makeRom("roms", "Blue_Lake.SMC", 2);
  // Only the second game gets settings of its own. They have to pass through the image and the
  // extraction to reach the panel below, where 96 reads as 150.
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lagoon|5|0|7E0010|0|96|FFFFFFF8\r\n");
  ASSERT_TRUE(tarvos::test::buildAndExtractCart(temp.path(), {space, blue}));

  // The program looks for its files in the current directory, so this makes the extracted folder
  // the one it starts from. TearDown still returns to the directory saved in SetUp.
  std::filesystem::current_path(temp.path() / "cart");
  runProgram([&] {
    // The titles come back in capitals because that is how the image's headers hold them.
    EXPECT_THAT(labels(), ElementsAre("  SPACE RACE", "  BLUE LAGOON"));
    EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "150");
    EXPECT_EQ(window.getText(IDC_SCROLL_ADDRESS1, 64), "0x7e0010");
    EXPECT_TRUE(window.isChecked(IDC_MODE21));
    click(window, IDC_QUICK_BUILD);
    EXPECT_TRUE(windowEnds());
  });
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(beeps, 1);
  // Compares whole files, so the order of the games, their titles and their settings must all have
  // survived the round trip.
  EXPECT_TRUE(readFile(temp.file("cart\\Tarvos.GBA")) == readFile(temp.file("cart.GBA")));
}

}  // namespace
}  // namespace tarvos::win32::test
