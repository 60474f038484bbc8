// Start-up, the Enter and Escape keys, closing, and the application object.
#include <filesystem>
#include <fstream>

#include "config/settings_file.h"
#include "core/rom_file.h"
#include "database/database_file.h"
#include "files/path.h"
#include "ui/builder_app.h"
#include "ui/remembered_list_ahead.h"
#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

using BuilderStartupTest = DialogTest;

// The remembered list restored as the start-up reads it, and as read ahead since the program
// started (remembered_list_ahead.h): the same rows, records and messages.
class BuilderRestoreTest : public DialogTest, public ::testing::WithParamInterface<bool> {
protected:
  void startRestoring() {
    if (GetParam()) dialog->setRememberedListAhead(std::make_unique<RememberedListAhead>());
    start();
  }
};

INSTANTIATE_TEST_SUITE_P(ReadAtStartAndAhead, BuilderRestoreTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ReadAhead" : "ReadAtStart";
                         });

std::string databaseLine(std::uint32_t crc, const std::string& title, std::uint32_t flags) {
  char line[128];
  std::snprintf(line, sizeof line, "%08X|%s|%X|0|0|0|0|0\r\n", crc, title.c_str(), flags);
  return line;
}

TEST_F(BuilderStartupTest, FirstRunShowsAnEmptyWindow) {
  start();
  EXPECT_EQ(window.title(), "Tarvos");
  EXPECT_EQ(window.textLimit(IDC_TITLE), 31);
  EXPECT_TRUE(window.isChecked(IDC_REMEMBER_LIST));
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_EQ(dialog->selectionIndex(), -1);
  EXPECT_EQ(window.getText(IDC_TOTAL, 32), "350k");
  for (int id : {IDC_TITLE, IDC_SCROLL_ADDRESS1, IDC_SCROLL_ADDRESS2, IDC_SCROLL_SCALE, IDC_SCROLL_OFFSET,
                 IDC_MORE_SETTINGS, IDC_EVEN_MORE_SETTINGS, IDC_MODE21, IDC_SRAM, IDC_PAL, IDC_16BIT,
                 IDC_DIFFERENCE, IDC_SAVE, IDC_QUICK_BUILD}) {
    EXPECT_FALSE(window.isEnabled(id)) << id;
  }
  EXPECT_EQ(dialog->workingDirectory(), dir());
  EXPECT_EQ(dialog->settingsFile().path(), path("tarvos.ini"));
  EXPECT_EQ(dialog->databasePath(), path("tarvos.dat"));
  EXPECT_TRUE(window.messages().empty());
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.ini"))) << "start-up writes nothing";
}

TEST_P(BuilderRestoreTest, RestoresTheRememberedListWithTheStoredSettings) {
  writeRom("a.smc", 32768, 1, FLAG_PAL, "games");
  writeRom("c.smc", 32768, 3, 0, "games");
  const auto a = inspectRomFile(path("games/a.smc"));
  ASSERT_TRUE(a);
  writeTextFile(path("tarvos.dat"), databaseLine(a->crc, "Stored Title", 0x00120004));
  EXPECT_TRUE(SettingsFile(path("tarvos.ini"))
                  .writeRomList({path("games/a.smc"), path("games/b.smc"), path("games/c.smc")})
                  .ok());
  startRestoring();

  // The database was loaded first: the restored game has its stored settings, not detected ones.
  ASSERT_EQ(window.rowLabels(), (std::vector<std::string>{"  Stored Title", "  c"}));
  EXPECT_EQ(row(0).settings.flags, 0x00120004u);
  EXPECT_EQ(dialog->selectionIndex(), 0);
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "Stored Title");
  EXPECT_EQ(window.getText(IDC_MORE_SETTINGS, 32), "0x0012");
  // Games of one directory restored one by one each have a directory text of their own.
  EXPECT_EQ(*row(0).directory, path("games"));
  EXPECT_EQ(*row(1).directory, path("games"));
  EXPECT_NE(row(0).directory.get(), row(1).directory.get());
  EXPECT_EQ(dialog->runningTotal(), 359196 + 2 * (32768 + 68));
}

// Files the program is started with are added after the remembered list, as Add files adds
// them: one batch per directory, the last folder remembered, relative names taken from the
// working directory. One that cannot be opened is named.
TEST_F(BuilderStartupTest, StartFilesFollowTheRememberedList) {
  writeRom("remembered.smc", 32768, 1, 0, "old");
  writeRom("Pok\xC3\xA9mon Caf\xC3\xA9.sfc", 32768, 2);
  writeRom("b.smc", 32768, 3, 0, "new");
  writeRom("c.smc", 32768, 4, 0, "new");
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).writeRomList({path("old/remembered.smc")}).ok());
  const std::string missing = joinPath(path("new"), "missing.smc");
  dialog->setStartFiles(
      {"Pok\xC3\xA9mon Caf\xC3\xA9.sfc", joinPath(path("new"), "b.smc"), missing, joinPath("new", "c.smc")});
  start();

  EXPECT_EQ(window.rowLabels(),
            (std::vector<std::string>{"  remembered", "  Pok\xE9mon Caf\xE9", "  b", "  c"}));
  EXPECT_EQ(dialog->selectionIndex(), 0);
  EXPECT_EQ(*row(1).directory, dir());
  EXPECT_EQ(row(1).fileName, "Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
  EXPECT_EQ(row(2).directory.get(), row(3).directory.get()) << "one batch per directory";
  EXPECT_EQ(*row(3).directory, path("new"));
  EXPECT_EQ(SettingsFile(path("tarvos.ini")).readRomDir(), path("new"));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text, "1 file could not be opened and was not added:\n" + missing);
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  // The database learns the new games, as with Add files.
  EXPECT_EQ(dialog->runningTotal(), 359196 + 4 * (32768 + 68));
}

// A cartridge image the program is started with ("tarvos cart.GBA") is refused with the one
// message that names the command to take it apart; the other files are added.
TEST_F(BuilderStartupTest, AStartFileThatIsACartridgeImageIsRefused) {
  writeRom("game.smc", 32768, 1);
  writeRom("cart.GBA", 4u << 20, 2);
  dialog->setStartFiles({"cart.GBA", "game.smc"});
  start();
  EXPECT_EQ(window.rowLabels(), (std::vector<std::string>{"  game"}));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text,
            path("cart.GBA") +
                " is a cartridge image, not a ROM file, so nothing was added.\n"
                "To start from the games it holds, take it apart into a working folder with\n"
                "tarvos-cli extract \"" +
                path("cart.GBA") + "\"");
  EXPECT_EQ(dialog->runningTotal(), 359196 + 32768 + 68);
}

TEST_P(BuilderRestoreTest, AnUntickedBoxRestoresNothing) {
  writeRom("a.smc", 32768, 1);
  SettingsFile settings(path("tarvos.ini"));
  EXPECT_TRUE(settings.writeRomList({path("a.smc")}).ok());
  EXPECT_TRUE(settings.writeSaveList(false).ok());
  startRestoring();
  EXPECT_FALSE(window.isChecked(IDC_REMEMBER_LIST));
  EXPECT_EQ(window.rowCount(), 0);
  EXPECT_EQ(database.size(), 0u);
}

TEST_F(BuilderStartupTest, AnUnreadableDatabaseIsReportedOnceAndNeverSavedOver) {
  std::filesystem::create_directory(path("tarvos.dat"));  // exists, cannot be read as a file
  writeRom("a.smc", 32768, 1);
  writeEngineFile();
  start();
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_NE(window.messages()[0].text.find(path("tarvos.dat")), std::string::npos);
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Stop);
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  EXPECT_TRUE(dialog->databaseUnreadable());

  // Even once the path could be written, this run leaves it alone.
  std::filesystem::remove(path("tarvos.dat"));
  addFiles(dir(), {"a.smc"});
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  EXPECT_TRUE(std::filesystem::exists(path("Tarvos.GBA")));
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat")));
  ASSERT_EQ(window.messages().size(), 2u);
  EXPECT_NE(window.messages()[1].text.find("settings database was not saved"), std::string::npos);
  EXPECT_EQ(window.messages()[1].icon, MessageIcon::Stop);
  EXPECT_EQ(window.messages()[1].caption, "Tarvos");
  EXPECT_EQ(window.beeps(), 0);
  EXPECT_EQ(window.postedCloses(), 0);
}

TEST_F(BuilderStartupTest, EnterIsSwallowed) {
  writeRom("a.smc", 32768, 1);
  start();
  addFiles(dir(), {"a.smc"});
  window.type(IDC_SCROLL_SCALE, "12");
  dialog->onCommand(kCommandOk, Notification::None);
  EXPECT_FALSE(window.ended());
  EXPECT_EQ(window.postedCloses(), 0);
  EXPECT_EQ(row(0).settings.scrollScale, 0) << "nothing committed";
  EXPECT_EQ(window.rowCount(), 1);
}

// However the window is closed, what was typed into the panel and the box's state are kept: the
// next start finds them.
TEST_F(BuilderStartupTest, ClosingByAnyWayKeepsWhatWasTyped) {
  writeRom("space_race.smc", 32768, 1);
  const std::uint32_t crc = inspectRomFile(path("space_race.smc"))->crc;
  for (const char* how : {"close box", "escape"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove(path("tarvos.ini"));
    std::filesystem::remove(path("tarvos.dat"));
    {
      FakeWindow fresh;
      SettingsDatabase store;
      CBuilderDlg dlg(fresh, store);
      dlg.onInitDialog();
      fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"space_race.smc"}}, std::nullopt});
      ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
      fresh.click(dlg, IDC_REMEMBER_LIST);  // untick
      // Typed, the title edit still holding the focus, and a number.
      ASSERT_TRUE(fresh.type(IDC_TITLE, "Typed Title"));
      ASSERT_TRUE(fresh.type(IDC_SCROLL_SCALE, "150"));
      if (std::string(how) == "escape") {
        dlg.onCancel();
      } else {
        dlg.onClose();
      }
      EXPECT_TRUE(fresh.ended());
      EXPECT_TRUE(fresh.messages().empty());
    }
    EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readSaveList());
    SettingsDatabase reloaded;
    ASSERT_TRUE(loadDatabaseFile(reloaded, path("tarvos.dat")).ok());
    const GameSettings* saved = reloaded.findByCrc(crc);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(titleText(*saved), "Typed Title");
    EXPECT_EQ(saved->scrollScale, 150);
  }
}

// With "Remember list" ticked, the next start brings back the list as the window was closed,
// whichever way it was closed and whatever the last build held.
TEST_F(BuilderStartupTest, ClosingWithRememberListTickedRemembersTheListAsItIsThen) {
  for (const char* name : {"a.smc", "b.smc", "c.smc", "d.smc"}) writeRom(name, 32768, name[0], 0, "games");
  // One run of the program: a window of its own on a store of its own.
  struct Run {
    FakeWindow window;
    SettingsDatabase store;
    CBuilderDlg dlg{window, store};
  };
  const auto startRun = [] {
    auto run = std::make_unique<Run>();
    run->dlg.onInitDialog();
    return run;
  };
  for (const char* how : {"close box", "escape"}) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(SettingsFile(path("tarvos.ini"))
                    .writeRomList({path("games/a.smc"), path("games/b.smc"), path("games/c.smc")})
                    .ok());
    auto run = startRun();
    ASSERT_EQ(run->window.rowLabels(), (std::vector<std::string>{"  a", "  b", "  c"}));
    run->window.userSelectRow(run->dlg, 0);
    run->window.click(run->dlg, IDC_REMOVE);
    run->window.openAnswers.push_back(OpenAnswer{OpenFileChoice{path("games"), {"d.smc"}}, std::nullopt});
    ASSERT_TRUE(run->window.click(run->dlg, IDC_ADD_FILES));
    run->window.userSelectRow(run->dlg, 2);
    run->dlg.onUpDown(-1);  // d before c
    if (std::string(how) == "escape") {
      run->dlg.onCancel();
    } else {
      run->dlg.onClose();
    }
    EXPECT_TRUE(run->window.ended());
    EXPECT_TRUE(run->window.messages().empty());
    run = startRun();
    EXPECT_EQ(run->window.rowLabels(), (std::vector<std::string>{"  b", "  d", "  c"}));
  }
  // Everything removed: the next start shows an empty list.
  auto run = startRun();
  while (run->window.rowCount() > 0) {
    run->window.userSelectRow(run->dlg, 0);
    run->window.click(run->dlg, IDC_REMOVE);
  }
  run->dlg.onClose();
  EXPECT_EQ(startRun()->window.rowCount(), 0);
}

// A list the start-up restored and nobody changed is left as the file has it: a game that could
// not be opened this time (its drive not plugged in) is still remembered. Unticked, the list is
// not touched; ticked at start-up no more, the list shown is remembered.
TEST_F(BuilderStartupTest, ClosingKeepsAnUnchangedRestoredListAsTheFileHasIt) {
  writeRom("a.smc", 32768, 1, 0, "games");
  writeRom("b.smc", 32768, 2, 0, "games");
  // In the platform's own form, as the settings file gives them back.
  const std::vector<std::string> remembered = {
      std::filesystem::path(path("games/a.smc")).make_preferred().string(),
      std::filesystem::path(path("elsewhere/gone.smc")).make_preferred().string()};
  ASSERT_TRUE(SettingsFile(path("tarvos.ini")).writeRomList(remembered).ok());
  const auto rememberedPaths = [&] {
    std::vector<std::string> paths;
    for (const RememberedGame& game : SettingsFile(path("tarvos.ini")).readRomList())
      paths.push_back(joinPath(game.directory, game.fileName));
    return paths;
  };
  start();
  ASSERT_EQ(window.rowLabels(), (std::vector<std::string>{"  a"}));
  dialog->onClose();
  EXPECT_EQ(rememberedPaths(), remembered);

  // Unticked: the list is left alone, changed or not.
  {
    FakeWindow fresh;
    CBuilderDlg dlg(fresh, database);
    dlg.onInitDialog();
    fresh.click(dlg, IDC_REMEMBER_LIST);
    fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{path("games"), {"b.smc"}}, std::nullopt});
    ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
    dlg.onClose();
  }
  EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readSaveList());
  EXPECT_EQ(rememberedPaths(), remembered);

  // Ticked again before closing: nothing was restored, and the list shown is what is remembered.
  {
    FakeWindow fresh;
    CBuilderDlg dlg(fresh, database);
    dlg.onInitDialog();
    ASSERT_EQ(fresh.rowCount(), 0);
    fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{path("games"), {"b.smc"}}, std::nullopt});
    ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
    fresh.click(dlg, IDC_REMEMBER_LIST);
    dlg.onCancel();
  }
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readSaveList());
  EXPECT_EQ(rememberedPaths(),
            (std::vector<std::string>{std::filesystem::path(path("games/b.smc")).make_preferred().string()}));
}

// Nothing changed, nothing written: closing leaves a tarvos.dat of another program's alone, and
// an unreadable one is never saved over.
TEST_F(BuilderStartupTest, ClosingWritesTheDatabaseOnlyWhenItChanged) {
  const std::string text = databaseLine(0xABCD, "Kept As Is", 0);
  {
    std::ofstream(path("tarvos.dat"), std::ios::binary) << text;
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    const auto before = std::filesystem::last_write_time(path("tarvos.dat"));
    dlg.onClose();
    EXPECT_EQ(std::filesystem::last_write_time(path("tarvos.dat")), before);
    EXPECT_TRUE(fresh.ended());
  }
  {
    std::filesystem::remove(path("tarvos.dat"));
    std::filesystem::create_directory(path("tarvos.dat"));  // exists, cannot be read
    writeRom("a.smc", 32768, 2);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    ASSERT_TRUE(dlg.databaseUnreadable());
    fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"a.smc"}}, std::nullopt});
    ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
    const std::size_t shown = fresh.messages().size();
    dlg.onCancel();
    EXPECT_TRUE(fresh.ended());
    EXPECT_EQ(fresh.messages().size(), shown) << "the user was told at start-up";
    EXPECT_TRUE(std::filesystem::is_directory(path("tarvos.dat")));
  }
}

// Closing writes back only what this run changed: a record another program saved while the
// window was open (an import, say) stays as that program left it.
TEST_F(BuilderStartupTest, ClosingKeepsARecordAnotherProgramSavedMeanwhile) {
  std::ofstream(path("tarvos.dat"), std::ios::binary) << databaseLine(0xABCD, "Before", 0);
  writeRom("space_race.smc", 32768, 1);
  const std::uint32_t crc = inspectRomFile(path("space_race.smc"))->crc;
  FakeWindow fresh;
  SettingsDatabase store;
  CBuilderDlg dlg(fresh, store);
  dlg.onInitDialog();
  fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"space_race.smc"}}, std::nullopt});
  ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
  ASSERT_TRUE(fresh.type(IDC_TITLE, "Typed Title"));
  // Another program replaces the record this window loaded but never changed.
  std::ofstream(path("tarvos.dat"), std::ios::binary) << databaseLine(0xABCD, "Replaced Meanwhile", 0);
  dlg.onClose();
  EXPECT_TRUE(fresh.ended());

  SettingsDatabase reloaded;
  ASSERT_TRUE(loadDatabaseFile(reloaded, path("tarvos.dat")).ok());
  ASSERT_NE(reloaded.findByCrc(0xABCD), nullptr);
  EXPECT_EQ(titleText(*reloaded.findByCrc(0xABCD)), "Replaced Meanwhile");
  ASSERT_NE(reloaded.findByCrc(crc), nullptr);
  EXPECT_EQ(titleText(*reloaded.findByCrc(crc)), "Typed Title");
}

// A database that cannot be saved on closing is named in a message, and the window closes.
TEST_F(BuilderStartupTest, ADatabaseThatCannotBeSavedOnClosingIsSaid) {
  writeRom("a.smc", 32768, 3);
  FakeWindow fresh;
  SettingsDatabase store;
  CBuilderDlg dlg(fresh, store);
  dlg.onInitDialog();
  fresh.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"a.smc"}}, std::nullopt});
  ASSERT_TRUE(fresh.click(dlg, IDC_ADD_FILES));
  // The lock file is a folder: the lock cannot be taken, so nothing can be saved.
  std::filesystem::remove(path("tarvos.lock"));
  std::filesystem::create_directory(path("tarvos.lock"));
  dlg.onClose();
  EXPECT_TRUE(fresh.ended());
  ASSERT_FALSE(fresh.messages().empty());
  EXPECT_NE(fresh.messages().back().text.find("The settings database was not saved"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat")));
}

TEST_F(BuilderStartupTest, ApplicationRunsTheWindowUntilItEnds) {
  writeRom("a.smc", 32768, 1);
  FakeWindow appWindow;
  appWindow.openAnswers.push_back(OpenAnswer{OpenFileChoice{dir(), {"a.smc"}}, std::nullopt});
  appWindow.session = [](FakeWindow& w, WindowEvents& events) {
    w.click(events, IDC_ADD_FILES);
    w.click(events, IDC_QUICK_BUILD);  // posts the close that ends the run
  };
  CBuilderApp app;
  EXPECT_EQ(app.run(appWindow), 0);
  EXPECT_EQ(appWindow.title(), "Tarvos");
  EXPECT_TRUE(appWindow.ended());
  EXPECT_EQ(app.database().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(path("Tarvos.GBA")));
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readSaveList());
  EXPECT_EQ(SettingsFile(path("tarvos.ini")).readRomList().size(), 1u);
}

// --- What start-up could not take over is said, once ------------------------------------------

TEST_F(BuilderStartupTest, UnreadDatabaseLinesAreReportedWithWhereTheFileWillBeKept) {
  const std::string old =
      databaseLine(0x1234, "Kept", 1) + "my note about the PAL games\r\n" + "\r\n" + "0|Zero|1|0|0|0|0|0\r\n";
  writeTextFile(path("tarvos.dat"), old);
  start();
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text,
            "2 lines of " + path("tarvos.dat") +
                " (the first is line 2) cannot be read as games and will not be kept "
                "in it. The file as it is now will be copied whole to " +
                path("tarvos.dat.bak") + " when the settings are next saved.");
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat.bak"))) << "start-up writes nothing";
  EXPECT_FALSE(dialog->databaseUnreadable()) << "the file is still saved, merged";

  writeRom("a.smc", 32768, 1);
  addFiles(dir(), {"a.smc"});
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  EXPECT_EQ(readTextFile(path("tarvos.dat.bak")), old);
  const std::string saved = readTextFile(path("tarvos.dat"));
  EXPECT_NE(saved.find(databaseLine(0x1234, "Kept", 1)), std::string::npos) << saved;
  EXPECT_EQ(saved.find("my note"), std::string::npos) << saved;
}

TEST_F(BuilderStartupTest, TitlesWrittenInUtf8AreReadSoAndSaidOnce) {
  writeTextFile(path("tarvos.dat"), databaseLine(0x1234, "Pok\xC3\xA9mon", 1) +
                                        databaseLine(0x1235, "Caf\xC3\xA9", 1) +
                                        databaseLine(0x1236, "Plain", 1));
  start();
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text, describeUtf8Titles(path("tarvos.dat"), 2));
  EXPECT_NE(window.messages()[0].text.find(path("tarvos.dat")), std::string::npos);
  EXPECT_EQ(titleText(*database.findByCrc(0x1234)), "Pok\xE9mon");
}

TEST_P(BuilderRestoreTest, RememberedGamesThatAreGoneAreNamedInOneMessage) {
  writeRom("here.smc", 32768, 1, 0, "games");
  std::vector<std::string> remembered;
  const auto gone = [&](int i) { return joinPath(path("games"), "gone" + std::to_string(i) + ".smc"); };
  for (int i = 0; i < 12; ++i) remembered.push_back(gone(i));
  remembered.insert(remembered.begin() + 3, joinPath(path("games"), "here.smc"));
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).writeRomList(remembered).ok());
  startRestoring();

  ASSERT_EQ(window.rowLabels(), std::vector<std::string>{"  here"});
  ASSERT_EQ(window.messages().size(), 1u);
  std::string expected = "12 remembered games could not be opened and were not restored:";
  for (int i = 0; i < 10; ++i) {
    expected += '\n';
    expected += gone(i);
  }
  expected += "\n...and 2 more.";
  EXPECT_EQ(window.messages()[0].text, expected);
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  EXPECT_FALSE(window.ended()) << "the window opens as before";
}

// A long list is read on several threads at once: the rows, the records the database learns
// and the gone games named come in the list's order all the same.
TEST_P(BuilderRestoreTest, ALongListIsRestoredInItsOrder) {
  std::vector<std::string> remembered;
  std::vector<std::string> labels;
  std::vector<std::string> gone;
  for (std::uint32_t i = 0; i < 60; ++i) {
    const std::string name = numbered("game", i);
    if (i == 0 || i == 31 || i == 59) {
      gone.push_back(joinPath(path("games"), name + ".smc"));
      remembered.push_back(gone.back());
      continue;
    }
    writeRom(name + ".smc", 32768, 100 + i, 0, "games");
    remembered.push_back(joinPath(path("games"), name + ".smc"));
    labels.push_back("  " + name);
    // The same game remembered twice gets two rows of one record.
    if (i == 20) {
      remembered.push_back(remembered.back());
      labels.push_back(labels.back());
    }
  }
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).writeRomList(remembered).ok());
  startRestoring();

  EXPECT_EQ(window.rowLabels(), labels);
  for (int i = 0; i < window.rowCount(); ++i) {
    EXPECT_EQ(*row(i).directory, path("games"));
    EXPECT_EQ(row(i).fileName, labels[static_cast<std::size_t>(i)].substr(2) + ".smc");
  }
  EXPECT_EQ(database.size(), labels.size() - 1);
  EXPECT_EQ(dialog->selectionIndex(), 0);
  EXPECT_EQ(window.getText(IDC_TITLE, 32), "game1");
  EXPECT_EQ(dialog->runningTotal(), 359196 + static_cast<std::int64_t>(labels.size()) * (32768 + 68));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text, "3 remembered games could not be opened and were not restored:\n" +
                                           gone[0] + "\n" + gone[1] + "\n" + gone[2]);
}

TEST_F(BuilderStartupTest, OneGoneGameIsNamedAlone) {
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).writeRomList({path("gone.smc")}).ok());
  start();
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text,
            "1 remembered game could not be opened and was not restored:\n" + path("gone.smc"));
}

}  // namespace
}  // namespace tarvos::test
