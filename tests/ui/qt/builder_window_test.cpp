// Whole runs of the builder on the real Qt window: CBuilderApp starts in a working directory of
// its own, the test acts as the user would (clicks, keys, a drop, answers to the file dialogs),
// and the files the run leaves on disk are checked afterwards.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>

#include <sstream>

#include "config/settings_file.h"
#include "core/rom_file.h"
#include "cartridge/image_writer.h"
#include "support/extracted_cart.h"
#include "support/test_support.h"
#include "support/window_run_support.h"
#include "ui/builder_app.h"
#include "ui/qt/command_line.h"
#include "ui/qt/qt_window.h"
#include "window_driver.h"
#include "support/engine_file.h"

namespace tarvos::qt::test {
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
constexpr std::size_t kFirstRecord = tarvos::test::kRunFirstRecord;
using tarvos::test::headerTitle;
using tarvos::test::hex8;
using tarvos::test::readLittleEndian32;
using tarvos::test::romBytes;
using tarvos::test::romCrc;
using tarvos::test::rememberedListText;
using tarvos::test::writeOwnEngineFile;

class BuilderWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::filesystem::create_directory(temp.path() / "roms");
    std::filesystem::create_directory(temp.path() / "other");
    // An engine of the user's own keeps the note on the stand-in engine out of the tests that
    // do not take the file away.
    writeOwnEngineFile(temp.file("tarvos.bin"));
    window.setMessageBoxHook([this](const MessageBoxCall& call) {
      messages.push_back(call);
      shownWhileVisible.push_back(window.dialog()->isVisible());
    });
    window.setBeepHook([this] { ++beeps; });
    window.setFileDialogAnswerer([this](const FileDialogRequest& request) {
      fileDialogs.push_back(request);
      std::optional<FileDialogAnswer> answer;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      return answer;
    });
  }

  void TearDown() override { std::filesystem::current_path(previousDirectory_); }

  // Writes a game into a folder of the working directory; gives its full path.
  std::string makeRom(const std::string& folder, const std::string& name, int seed) {
    const std::string path = (temp.path() / folder / name).string();
    writeFile(path, romBytes(seed));
    return path;
  }

  static std::uint32_t crcOf(int seed) { return romCrc(seed); }

  void rememberList(const std::vector<std::string>& paths, bool ticked = true) {
    writeTextFile(temp.file("tarvos.ini"), rememberedListText(paths, ticked));
  }

  // Runs the program with the steps acting once the window shows; gives whether the steps ran.
  void runProgram(const std::function<void()>& steps) {
    bool ran = false;
    whenShown(window, [&] {
      ran = true;
      steps();
    });
    CBuilderApp app;
    app.run(window);
    EXPECT_TRUE(ran);
  }

  QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(window.control(id)); }

  std::vector<std::string> labels() const {
    std::vector<std::string> rows;
    for (int i = 0; i < window.gameList()->count(); ++i) rows.push_back(window.gameList()->item(i)->text().toStdString());
    return rows;
  }

  // Replaces the text of an edit as the user does: click into it, select all, type.
  void retype(int id, const QString& text) {
    click(edit(id));
    QTest::keyClick(edit(id), Qt::Key_A, Qt::ControlModifier);
    typeText(edit(id), text);
  }

  TempDir temp;
  QtWindow window;
  std::vector<MessageBoxCall> messages;
  std::vector<bool> shownWhileVisible;  // for each box, whether the window was on the screen
  int beeps = 0;
  std::vector<FileDialogRequest> fileDialogs;
  std::deque<std::optional<FileDialogAnswer>> answers;

private:
  std::filesystem::path previousDirectory_;
};

TEST_F(BuilderWindowTest, StartUpRestoresTheRememberedListWithItsStoredSettings) {
  const std::string blue = makeRom("roms", "b.smc", 2);
  const std::string alpha = makeRom("roms", "a.smc", 1);
  rememberList({blue, temp.file("roms/gone.smc"), alpha});
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lake|5|0|7E0010|0|64|FFFFFFF8\r\n" +
                                             hex8(crcOf(1)) + "|Alpha|0|0|0|0|64|0|10=EA\r\n");
  runProgram([&] {
    EXPECT_EQ(window.dialog()->windowTitle(), QStringLiteral("Tarvos"));
    EXPECT_THAT(labels(), ElementsAre("  Blue Lake", "* Alpha"));
    EXPECT_EQ(window.selectedRow(), 0);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Blue Lake");
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "b.smc");
    EXPECT_EQ(window.getText(IDC_ROM_SIZE, 64), "64k");
    EXPECT_EQ(window.getText(IDC_SCROLL_ADDRESS1, 64), "0x7e0010");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "100");
    EXPECT_EQ(window.getText(IDC_SCROLL_OFFSET, 64), "-8");
    EXPECT_EQ(window.getText(IDC_TOTAL, 64), std::to_string((kBuiltInAssetsSize + 2 * (kRomSize + 68)) / 1024) + "k");
    EXPECT_TRUE(window.isChecked(IDC_MODE21));
    EXPECT_TRUE(window.isChecked(IDC_SRAM));
    EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_MODE21, IDC_SAVE, IDC_QUICK_BUILD}) {
      EXPECT_TRUE(window.isEnabled(id)) << id;
    }
    EXPECT_FALSE(window.isEnabled(IDC_PAL));
    EXPECT_FALSE(window.isEnabled(IDC_SCROLL_ADDRESS2)) << "no Difference";
    EXPECT_EQ(QApplication::focusWidget(), window.gameList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  // The game that is gone is named once, over the window once it shows.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(shownWhileVisible, std::vector<bool>{true});
  EXPECT_EQ(messages[0].caption, "Tarvos");
  EXPECT_EQ(messages[0].text, "1 remembered game could not be opened and was not restored:\n" +
                                  temp.file("roms/gone.smc"));
  EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
}

// tarvos FILE...: the window restores the remembered list, then adds the files as Add files
// does; the program's arguments are read as the program reads them.
TEST_F(BuilderWindowTest, FilesOfTheCommandLineFollowTheRememberedList) {
  rememberList({makeRom("roms", "remembered.smc", 1)});
  const std::string cafe = makeRom("other", "Pok\xC3\xA9mon Caf\xC3\xA9.sfc", 2);
  const std::string second = makeRom("other", "Second_Game.smc", 3);
  const std::vector<std::string> argv = {"tarvos", "-style", "fusion", cafe, "--", second};
  std::vector<const char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(arg.c_str());
  const WindowArguments arguments = parseWindowArguments(static_cast<int>(pointers.size()), pointers.data());
  ASSERT_TRUE(arguments.unknownOption.empty()) << arguments.unknownOption;

  bool ran = false;
  whenShown(window, [&] {
    ran = true;
    EXPECT_THAT(labels(), ElementsAre("  remembered", "  Pok\u00e9mon Caf\u00e9", "  Second Game"));
    EXPECT_EQ(window.selectedRow(), 0);
    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Pok\xE9mon Caf\xE9");
    EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
    click(window.control(IDC_QUICK_BUILD));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  CBuilderApp app;
  app.run(window, arguments.files);
  EXPECT_TRUE(ran);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(SettingsFile(temp.file("tarvos.ini")).readRomDir(), temp.file("other"));
  // The image carries the three games in that order, the accented title in Latin-1 and upper case
  // where ASCII has one.
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  EXPECT_EQ(headerTitle(image, kFirstRecord), "REMEMBERED");
  EXPECT_EQ(headerTitle(image, kFirstRecord + 64 + kRomSize), "POK\xE9MON CAF\xE9");
  EXPECT_EQ(headerTitle(image, kFirstRecord + 2 * (64 + kRomSize)), "SECOND GAME");
}

TEST_F(BuilderWindowTest, UnreadDatabaseLinesAreNamedAtStartUpAndKeptByTheSave) {
  const std::string game = makeRom("roms", "game.smc", 4);
  rememberList({game});
  const std::string old = "# a note of mine\r\n" + hex8(crcOf(4)) + "|Stored|0|0|0|0|0|0\r\n";
  writeTextFile(temp.file("tarvos.dat"), old);
  runProgram([&] {
    ASSERT_EQ(messages.size(), 1u) << "said before the window showed";
    EXPECT_EQ(labels(), std::vector<std::string>{"  Stored"});
    click(window.control(IDC_QUICK_BUILD));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "1 line of " + temp.file("tarvos.dat") +
                                  " cannot be read as games and will not be kept in it. The file "
                                  "as it is now will be copied whole to " +
                                  temp.file("tarvos.dat.bak") + " when the settings are next saved.");
  EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(readTextFile(temp.file("tarvos.dat.bak")), old);
  EXPECT_EQ(readTextFile(temp.file("tarvos.dat")), hex8(crcOf(4)) + "|Stored|0|0|0|0|0|0\r\n");
}

TEST_F(BuilderWindowTest, SaveAsksToConfirmAndRefusesAFileTheBuildKeeps) {
  rememberList({makeRom("roms", "game.smc", 4)});
  const std::string settingsBefore = readTextFile(temp.file("tarvos.ini"));
  answers.push_back(FileDialogAnswer{{temp.file("tarvos.ini")}, 0});
  runProgram([&] {
    click(window.control(IDC_SAVE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages.size() == 1; }));
    EXPECT_TRUE(window.dialog()->isVisible()) << "the window stays open";
    QTest::keyClick(window.dialog(), Qt::Key_Escape);
  });
  ASSERT_EQ(fileDialogs.size(), 1u);
  EXPECT_TRUE(fileDialogs[0].record.confirmOverwrite);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "The cartridge image was not written.\nCan't write to " +
                                  temp.file("tarvos.ini") + ": it is the settings file " +
                                  temp.file("tarvos.ini") + ".");
  EXPECT_EQ(messages[0].icon, MessageIcon::Stop);
  EXPECT_EQ(readTextFile(temp.file("tarvos.ini")), settingsBefore);
}

TEST_F(BuilderWindowTest, FirstRunShowsAnEmptyDisabledPanel) {
  runProgram([&] {
    EXPECT_EQ(window.rowCount(), 0);
    EXPECT_EQ(window.getText(IDC_TOTAL, 64), "350k");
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

  answers.push_back(FileDialogAnswer{{space, blue}, 1});
  runProgram([&] {
    click(window.control(IDC_ADD_FILES));
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].record.title, "Add files...");
    EXPECT_TRUE(fileDialogs[0].record.multiSelect);
    dropFiles(window, {QUrl::fromLocalFile(QString::fromStdString(cave)).toString()});
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lake", "  cave"));
    EXPECT_EQ(window.selectedRow(), 0) << "the first game added is selected";

    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Blue Lake");
    retype(IDC_TITLE, QStringLiteral("Blue Lagoon"));
    retype(IDC_SCROLL_SCALE, QStringLiteral("150"));  // the title edit lost the focus on the way
    EXPECT_THAT(labels(), ElementsAre("  space race", "  Blue Lagoon", "  cave"));
    EXPECT_EQ(window.selectedRow(), 1);
    const bool mode21 = window.isChecked(IDC_MODE21);
    click(window.control(IDC_MODE21));
    EXPECT_NE(window.isChecked(IDC_MODE21), mode21);

    click(window.control(IDC_QUICK_BUILD));
    // The close is posted: the window ends once the click has been handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(beeps, 1);

  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  ASSERT_EQ(image.size(), kFirstRecord + 3 * (64 + kRomSize));
  EXPECT_EQ(readLittleEndian32(image, kFirstRecord - 4), 3u) << "game count";
  const std::size_t second = kFirstRecord + 64 + kRomSize;
  EXPECT_EQ(headerTitle(image, kFirstRecord), "SPACE RACE");
  EXPECT_EQ(headerTitle(image, second), "BLUE LAGOON");
  EXPECT_EQ(readLittleEndian32(image, second + 36), crcOf(2));
  EXPECT_EQ(readLittleEndian32(image, second + 56), 384u) << "scale 150 as 8.8 fixed point";
  EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(second + 64),
                         image.begin() + static_cast<std::ptrdiff_t>(second + 64 + kRomSize), romBytes(2).begin()));

  const std::string database = readTextFile(temp.file("tarvos.dat"));
  EXPECT_THAT(database, HasSubstr(hex8(crcOf(2)) + "|Blue Lagoon|"));
  EXPECT_THAT(database, HasSubstr("|96|0\r\n")) << "scale 150 and offset 0 of Blue Lagoon";
  EXPECT_LT(database.find("Blue Lagoon"), database.find("cave"));
  EXPECT_LT(database.find("cave"), database.find("space race"));

  const SettingsFile settings(temp.file("tarvos.ini"));
  EXPECT_TRUE(settings.readSaveList());
  EXPECT_EQ(settings.readRomDir(), (temp.path() / "other").string());
  const std::vector<RememberedGame> remembered = settings.readRomList();
  ASSERT_EQ(remembered.size(), 3u);
  EXPECT_EQ(remembered[1].directory + "/" + remembered[1].fileName, blue);
  EXPECT_EQ(remembered[2].directory + "/" + remembered[2].fileName, cave);
  EXPECT_THAT(readTextFile(temp.file("tarvos.ini")), HasSubstr("savelist=1"));
}

TEST_F(BuilderWindowTest, SaveBuildsWhereTheUserChoseAndSaysDone) {
  rememberList({makeRom("roms", "game.smc", 4)});
  std::filesystem::create_directory(temp.path() / "out");
  answers.push_back(FileDialogAnswer{{temp.file("out/cart")}, 0});
  runProgram([&] {
    click(window.control(IDC_SAVE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  ASSERT_EQ(fileDialogs.size(), 1u);
  EXPECT_EQ(fileDialogs[0].kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(fileDialogs[0].offeredPath, "Tarvos.GBA");
  EXPECT_EQ(fileDialogs[0].record.initialDirectory, temp.path().string());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Done!");
  EXPECT_EQ(messages[0].caption, "Tarvos");
  EXPECT_EQ(readFile(temp.file("out/cart.GBA")).size(), kFirstRecord + 64 + kRomSize);
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

TEST_F(BuilderWindowTest, WithoutAnEngineImageTheSaveBuildNotesTheStandInBeforeItSaysDone) {
  std::filesystem::remove(temp.file("tarvos.bin"));
  rememberList({makeRom("roms", "game.smc", 5)});
  answers.push_back(FileDialogAnswer{{temp.file("cart.GBA")}, 0});
  runProgram([&] {
    click(window.control(IDC_SAVE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_THAT(messages[0].text, HasSubstr("stand-in engine"));
  EXPECT_THAT(messages[0].text, HasSubstr(temp.path().string() + " as tarvos.bin"));
  EXPECT_EQ(messages[1].text, "Done!");
  EXPECT_EQ(readFile(temp.file("cart.GBA")).size(), kFirstRecord + 64 + kRomSize);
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
    std::filesystem::remove(temp.file("tarvos.dat"));
    rememberList({game});
    {
      QtWindow fresh;
      fresh.setMessageBoxHook([this](const MessageBoxCall& call) { messages.push_back(call); });
      bool ran = false;
      whenShown(fresh, [&] {
        ran = true;
        click(fresh.control(IDC_REMEMBER_LIST));
        ASSERT_FALSE(fresh.isChecked(IDC_REMEMBER_LIST));
        QLineEdit* title = qobject_cast<QLineEdit*>(fresh.control(IDC_TITLE));
        click(title);
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        typeText(title, QString::fromLatin1(c.title));
        ASSERT_EQ(QApplication::focusWidget(), title);
        if (std::string(c.how) == "Escape") {
          QTest::keyClick(title, Qt::Key_Escape);
        } else if (std::string(c.how) == "Alt+F4") {
          // What the window manager does for Alt+F4: a close request to the window.
          QCloseEvent close;
          QApplication::sendEvent(fresh.dialog(), &close);
        } else {
          fresh.dialog()->windowHandle()->close();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fresh.dialog()->isVisible(); }));
      });
      CBuilderApp app;
      app.run(fresh);
      EXPECT_TRUE(ran);
    }
    EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr(hex8(crcOf(31)) + "|" + c.title + "|"));
    EXPECT_FALSE(SettingsFile(temp.file("tarvos.ini")).readSaveList());

    // A new start that adds the game again shows the typed title.
    QtWindow again;
    again.setMessageBoxHook([this](const MessageBoxCall& call) { messages.push_back(call); });
    again.setFileDialogAnswerer([this](const FileDialogRequest&) {
      std::optional<FileDialogAnswer> answer = answers.front();
      answers.pop_front();
      return answer;
    });
    answers.push_back(FileDialogAnswer{{game}, 1});
    whenShown(again, [&] {
      click(again.control(IDC_ADD_FILES));
      EXPECT_EQ(again.getText(IDC_TITLE, 64), c.title);
      QTest::keyClick(again.control(IDC_GAME_LIST), Qt::Key_Escape);
    });
    CBuilderApp app;
    app.run(again);
  }
  for (const MessageBoxCall& shown : messages) ADD_FAILURE() << shown.text;
}

TEST_F(BuilderWindowTest, TheDeleteKeyInTheListRemovesTheSelectedGame) {
  rememberList({makeRom("roms", "A.smc", 32), makeRom("roms", "B.smc", 33), makeRom("roms", "C.smc", 34)});
  runProgram([&] {
    clickRow(window, 1);
    QTest::keyClick(window.control(IDC_GAME_LIST), Qt::Key_Delete);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C"));
    EXPECT_EQ(window.selectedRow(), 1);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "C");
    // Delete in an edit deletes text, not the game.
    click(edit(IDC_TITLE));
    QTest::keyClick(edit(IDC_TITLE), Qt::Key_Home);
    QTest::keyClick(edit(IDC_TITLE), Qt::Key_Delete);
    EXPECT_THAT(labels(), ElementsAre("  A", "  C"));
  });
}

TEST_F(BuilderWindowTest, EnterInAnEditOrTheListDoesNotCloseTheWindow) {
  rememberList({makeRom("roms", "game.smc", 5)});
  runProgram([&] {
    for (int id : {IDC_TITLE, IDC_SCROLL_SCALE, IDC_EVEN_MORE_SETTINGS, IDC_GAME_LIST, IDC_16BIT}) {
      ASSERT_TRUE(focusOn(window.control(id)));
      QTest::keyClick(window.control(id), Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_TRUE(window.dialog()->isVisible()) << id;
    }
  });
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
}

TEST_F(BuilderWindowTest, TheUpDownArrowsAndKeysMoveTheSelectedRow) {
  rememberList({makeRom("roms", "A.smc", 6), makeRom("roms", "B.smc", 7), makeRom("roms", "C.smc", 8)});
  runProgram([&] {
    clickRow(window, 2);
    QWidget* upDown = window.control(IDC_MOVE);
    clickAt(upDown, QPoint(upDown->width() / 2, upDown->height() / 4));
    EXPECT_THAT(labels(), ElementsAre("  A", "  C", "  B"));
    EXPECT_EQ(window.selectedRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), upDown) << "the keys go on moving the row";

    QTest::keyClick(upDown, Qt::Key_Up);
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    QTest::keyClick(upDown, Qt::Key_Up);  // already first
    EXPECT_THAT(labels(), ElementsAre("  C", "  A", "  B"));
    QTest::keyClick(upDown, Qt::Key_Down);
    QTest::keyClick(upDown, Qt::Key_Down);
    EXPECT_THAT(labels(), ElementsAre("  A", "  B", "  C"));
    EXPECT_EQ(window.selectedRow(), 2);
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "C") << "the panel still shows the moved game";
  });
}

TEST_F(BuilderWindowTest, ClickingAnotherRowFromTheTitleEditKeepsEachGamesOwnValues) {
  // The title edit must lose the focus before the list reports the new row: the other way
  // round, the typed title would land in the game clicked.
  rememberList({makeRom("roms", "first.smc", 21), makeRom("roms", "second.smc", 22), makeRom("roms", "third.smc", 23)});
  runProgram([&] {
    clickRow(window, 1);
    retype(IDC_SCROLL_SCALE, QStringLiteral("5"));
    retype(IDC_TITLE, QStringLiteral("Renamed"));
    ASSERT_EQ(QApplication::focusWidget(), edit(IDC_TITLE));
    clickRow(window, 2);

    EXPECT_THAT(labels(), ElementsAre("  first", "  Renamed", "  third"));
    EXPECT_EQ(window.selectedRow(), 2);
    EXPECT_EQ(titleText(window.rowData(1)->settings), "Renamed");
    EXPECT_EQ(window.rowData(1)->settings.scrollScale, 5) << "committed by the selection change";
    EXPECT_EQ(titleText(window.rowData(2)->settings), "third");
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "third");
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "0");
  });
}

TEST_F(BuilderWindowTest, RemovingARowCommitsNothingIntoTheRowThatTakesItsPlace) {
  // Were the program's own selection reported as a change, the removed row's panel would be
  // written into the next game.
  rememberList({makeRom("roms", "first.smc", 9), makeRom("roms", "second.smc", 10)});
  runProgram([&] {
    const std::int32_t secondScale = window.rowData(1)->settings.scrollScale;
    ASSERT_NE(secondScale, 77);
    retype(IDC_SCROLL_SCALE, QStringLiteral("77"));
    click(window.control(IDC_REMOVE));
    EXPECT_THAT(labels(), ElementsAre("  second"));
    EXPECT_EQ(window.selectedRow(), 0);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    clickRow(window, 0);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), std::to_string(secondScale));
    EXPECT_EQ(window.rowData(0)->settings.scrollScale, secondScale);
  });
}

TEST_F(BuilderWindowTest, ALatin1TitleSurvivesTheEditTheListAndTheImage) {
  rememberList({makeRom("roms", "cafe.smc", 11)});
  runProgram([&] {
    retype(IDC_TITLE, QString::fromUtf8("Caf\u00e9 \u00b1"));
    click(window.control(IDC_SORT));  // the title edit loses the focus
    EXPECT_EQ(window.gameList()->item(0)->text(), QString::fromUtf8("  Caf\u00e9 \u00b1"));
    EXPECT_EQ(titleText(window.rowData(0)->settings), "Caf\xe9 \xb1");
    EXPECT_EQ(window.getText(IDC_TITLE, 64), "Caf\xe9 \xb1");
    click(window.control(IDC_QUICK_BUILD));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  const Bytes image = readFile(temp.file("Tarvos.GBA"));
  EXPECT_EQ(headerTitle(image, kFirstRecord), "CAF\xe9 \xb1") << "only a to z are upper-cased";
  EXPECT_THAT(readTextFile(temp.file("tarvos.dat")), HasSubstr("|Caf\xe9 \xb1|"));
}

// A cart taken apart with tarvos-cli extract: the window started in its folder restores the
// list, and "!!" writes the original image again.
TEST_F(BuilderWindowTest, AnExtractedCartsFolderRestoresItsListAndBuildsTheSameImage) {
  const std::string space = makeRom("roms", "space_race.smc", 1);
  const std::string blue = makeRom("roms", "Blue_Lake.SMC", 2);
  writeTextFile(temp.file("tarvos.dat"), hex8(crcOf(2)) + "|Blue Lagoon|5|0|7E0010|0|96|FFFFFFF8\r\n");
  ASSERT_TRUE(tarvos::test::buildAndExtractCart(temp.path(), {space, blue}));

  std::filesystem::current_path(temp.path() / "cart");
  runProgram([&] {
    EXPECT_THAT(labels(), ElementsAre("  SPACE RACE", "  BLUE LAGOON"));
    EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
    clickRow(window, 1);
    EXPECT_EQ(window.getText(IDC_SCROLL_SCALE, 64), "150");
    click(window.control(IDC_QUICK_BUILD));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.dialog()->isVisible(); }));
  });
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(readFile(temp.file("cart/Tarvos.GBA")) == readFile(temp.file("cart.GBA")));
}

}  // namespace
}  // namespace tarvos::qt::test
