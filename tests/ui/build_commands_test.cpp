// The two build commands: the limit, the commit, the output path, the report and the close, and
// what a failed build tells the user and leaves behind.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cartridge/assets.h"
#include "config/settings_file.h"
#include "files/path.h"
#include "core/rom_file.h"
#include "database/database_file.h"
#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

// Five asset blocks with the built-in copies (four with a size prefix), then the game count.
constexpr std::uint64_t kImageStart = 359196 + 4 * 4 + 4;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class BuilderBuildTest : public DialogTest {
protected:
  // Starts with two games of 64 KiB and 32 KiB added from the working directory. The built-in
  // engine is there as tarvos.bin, so the images are the same and no note on the stand-in
  // engine comes between a build and its report, unless a test takes the file away.
  void startWithGames() {
    writeEngineFile();
    writeRom("Blue_Lake.smc", 65536, 1);
    writeRom("Red_Hill.smc", 32768 + 512, 2);  // with a copier header
    start();
    addFiles(dir(), {"Blue_Lake.smc", "Red_Hill.smc"});
    ASSERT_EQ(window.rowCount(), 2);
  }
  // An image of no games, laid out behind the built-in engine's size as a build lays it out.
  static void writeOlderImage(const std::string& file) {
    std::string image(assetTable()[0].builtIn.size(), '\0');
    image.append(5 * 4, '\0');  // four empty asset blocks and a count of 0
    writeTextFile(file, image);
  }
  std::uint64_t expectedImageSize() const { return kImageStart + 64 + 65536 + 64 + 32768; }
  std::string quickOutput() const { return path("Tarvos.GBA"); }
  bool noReportAndStillOpen() const {
    return window.beeps() == 0 && window.postedCloses() == 0 && !window.ended() &&
           window.waitCursorDepth() == 0 &&
           std::none_of(window.messages().begin(), window.messages().end(),
                        [](const ShownMessage& m) { return m.text.rfind("Done!", 0) == 0; });
  }
};

TEST_F(BuilderBuildTest, QuickBuildWritesIntoTheWorkingDirectoryBeepsAndCloses) {
  startWithGames();
  writeOlderImage(quickOutput());
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  EXPECT_EQ(std::filesystem::file_size(quickOutput()), expectedImageSize());
  EXPECT_EQ(window.log(), (std::vector<std::string>{"open-dialog", "wait", "endwait", "beep", "postclose"}));
  EXPECT_TRUE(window.messages().empty());
  EXPECT_FALSE(window.ended()) << "the close runs after the handler has returned";

  window.click(*dialog, IDC_REMEMBER_LIST);  // untick before the close arrives
  window.deliverPostedCloses(*dialog);
  EXPECT_TRUE(window.ended());
  EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readSaveList()) << "the close wrote the box's state";
}

TEST_F(BuilderBuildTest, SaveBuildOffersTheDefaultNameAndSaysDone) {
  startWithGames();
  window.saveAnswers.push_back(SaveAnswer{path("cart"), std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));

  ASSERT_EQ(window.saveDialogs().size(), 1u);
  const FileDialogRecord& record = window.saveDialogs()[0];
  EXPECT_EQ(record.title, "");
  EXPECT_EQ(record.filters,
            (std::vector<std::pair<std::string, std::string>>{{"*.GBA", "*.GBA"}, {"*.*", "*.*"}}));
  EXPECT_EQ(record.initialDirectory, dir());
  EXPECT_EQ(record.defaultExtension, "GBA");
  EXPECT_FALSE(record.multiSelect);
  EXPECT_FALSE(record.fileMustExist);
  EXPECT_TRUE(record.confirmOverwrite);
  EXPECT_EQ(window.offeredSaveNames()[0], "Tarvos.GBA");
  EXPECT_EQ(dialog->fileDialogRecord().defaultExtension, "");

  EXPECT_EQ(std::filesystem::file_size(path("cart.GBA")), expectedImageSize());
  EXPECT_FALSE(std::filesystem::exists(quickOutput()));
  ASSERT_EQ(window.messages().size(), 1u);
  // The file written and its size, before the window closes.
  EXPECT_EQ(window.messages()[0].text, "Done!\n" + path("cart.GBA") + " was written: " +
                                           std::to_string(expectedImageSize()) + " bytes.");
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::None);
  EXPECT_EQ(window.beeps(), 0);
  EXPECT_EQ(window.postedCloses(), 1);
}

// Save... asks about a file that is there (the save dialog's question), and then replaces only an
// earlier image; any other file is refused, naming it, as "!!" refuses a Tarvos.GBA that is none.
TEST_F(BuilderBuildTest, SaveAndQuickBuildReplaceOnlyAnEarlierImage) {
  startWithGames();
  writeTextFile(path("notes.GBA"), "notes");
  window.saveAnswers.push_back(SaveAnswer{path("notes.GBA"), std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text,
            "The cartridge image was not written.\nCan't write to " + path("notes.GBA") +
                ": it is not a cartridge image.\nChoose another name, or move that "
                "file away first.");
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Stop);
  EXPECT_EQ(readTextFile(path("notes.GBA")), "notes");
  EXPECT_EQ(window.postedCloses(), 0);

  writeTextFile(quickOutput(), "notes");
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_EQ(window.messages().size(), 2u);
  EXPECT_TRUE(contains(window.messages()[1].text, quickOutput() + ": it is not a cartridge image."));
  EXPECT_EQ(readTextFile(quickOutput()), "notes");

  writeOlderImage(path("notes.GBA"));
  window.saveAnswers.push_back(SaveAnswer{path("notes.GBA"), std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  EXPECT_EQ(std::filesystem::file_size(path("notes.GBA")), expectedImageSize());
  EXPECT_EQ(window.messages().back().text, "Done!\n" + path("notes.GBA") + " was written: " +
                                               std::to_string(expectedImageSize()) + " bytes.");
}

TEST_F(BuilderBuildTest, TheLimitRefusesTheBuildBeforeAnythingIsCommitted) {
  for (bool quick : {true, false}) {
    SCOPED_TRACE(quick);
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    dlg.appendRow(handMadeEntry("Huge", 33554432 - 359196 - 68, 0x99));
    fresh.type(IDC_SCROLL_SCALE, "55");
    ASSERT_TRUE(fresh.click(dlg, quick ? IDC_QUICK_BUILD : IDC_SAVE));

    ASSERT_EQ(fresh.messages().size(), 1u);
    EXPECT_EQ(fresh.messages()[0].text, "32MB size limit exceeded.\n(remove some games)");
    EXPECT_EQ(fresh.messages()[0].caption, "Oh no!");
    EXPECT_EQ(fresh.messages()[0].icon, MessageIcon::Stop);
    EXPECT_EQ(fresh.rowData(0)->settings.scrollScale, 0) << "not committed";
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(fresh.saveDialogs().empty());
    EXPECT_EQ(fresh.postedCloses(), 0);
  }
}

// The running total estimates 68 bytes a game; the image itself, with its size prefixes and game
// count, may take a few bytes more. An image of exactly 32 MiB still fits.
TEST_F(BuilderBuildTest, AnImageOfExactly32MiBGoesOnToBeWritten) {
  writeEngineFile();
  start();
  dialog->appendRow(handMadeEntry("Big", 33554432 - kImageStart - 64, 0x99));
  EXPECT_LT(dialog->runningTotal(), 33554432);
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_FALSE(window.messages().empty());
  EXPECT_NE(window.messages()[0].caption, "Oh no!");
  EXPECT_EQ(window.log().front(), "wait") << "the build went on to write the image";
}

TEST_F(BuilderBuildTest, AnEmptyListBuildsNothing) {
  start();
  dialog->onCommand(IDC_QUICK_BUILD, Notification::Clicked);
  dialog->onCommand(IDC_SAVE, Notification::Clicked);
  EXPECT_TRUE(window.log().empty());
  EXPECT_FALSE(std::filesystem::exists(quickOutput()));
}

TEST_F(BuilderBuildTest, CancelledSaveDialogLeavesThePanelCommittedAndTheWindowOpen) {
  startWithGames();
  window.type(IDC_SCROLL_ADDRESS1, "0x7E0010");
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));  // no answer: cancelled
  EXPECT_EQ(row(0).settings.scrollAddress1, 0x7E0010u);
  EXPECT_EQ(database.findByCrc(row(0).settings.crc)->scrollAddress1, 0x7E0010u);
  EXPECT_TRUE(window.messages().empty());
  EXPECT_TRUE(noReportAndStillOpen());
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat")));
}

TEST_F(BuilderBuildTest, AnOutputThatCannotBeOpenedIsNamed) {
  startWithGames();
  const std::string unreachable = joinPath(path("no-such-folder"), "cart.GBA");
  window.saveAnswers.push_back(SaveAnswer{unreachable, std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  std::filesystem::create_directory(quickOutput());  // a folder where the quick build writes
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  ASSERT_EQ(window.messages().size(), 2u);
  EXPECT_EQ(window.messages()[0].text, "Can't write to " + unreachable + ".");
  EXPECT_EQ(window.messages()[1].text, "Can't write to " + quickOutput() + ".");
  for (const ShownMessage& m : window.messages()) {
    EXPECT_EQ(m.caption, "");
    EXPECT_EQ(m.icon, MessageIcon::Stop);
  }
  EXPECT_TRUE(noReportAndStillOpen());
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat")));
}

TEST_F(BuilderBuildTest, DatabaseIsSavedAfterTheImageIsWritten) {
  // A patch text is upper-cased as the image is written; the saved file shows it so.
  writeRom("Blue_Lake.smc", 65536, 1);
  const auto inspection = inspectRomFile(path("Blue_Lake.smc"));
  ASSERT_TRUE(inspection);
  char line[64];
  std::snprintf(line, sizeof line, "%08X|Blue Lake|0|0|0|0|0|0|10=ea\r\n", inspection->crc);
  writeTextFile(path("tarvos.dat"), line);
  start();
  addFiles(dir(), {"Blue_Lake.smc"});
  ASSERT_EQ(window.rowLabel(0), "* Blue Lake");
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  EXPECT_TRUE(contains(readTextFile(path("tarvos.dat")), "|10=EA"));
  EXPECT_EQ(window.beeps(), 1);
}

TEST_F(BuilderBuildTest, RememberListFollowsTheBox) {
  startWithGames();
  window.click(*dialog, IDC_REMEMBER_LIST);  // untick
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readRomList().empty());
}

TEST_F(BuilderBuildTest, AMissingRomIsNamedAndNothingIsWritten) {
  startWithGames();
  writeOlderImage(quickOutput());
  const std::string older = readTextFile(quickOutput());
  std::filesystem::remove(path("Red_Hill.smc"));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_TRUE(contains(window.messages()[0].text, path("Red_Hill.smc")));
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Stop);
  EXPECT_TRUE(noReportAndStillOpen());
  EXPECT_EQ(readTextFile(quickOutput()), older);
  EXPECT_FALSE(std::filesystem::exists(path("tarvos.dat")));
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readRomList().empty());
}

TEST_F(BuilderBuildTest, ARomThatChangedSinceItWasAddedIsNamed) {
  startWithGames();
  writeFile(path("Blue_Lake.smc"), romBytes(65536 + 32768, 1));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_TRUE(contains(window.messages()[0].text, path("Blue_Lake.smc")));
  EXPECT_TRUE(noReportAndStillOpen());
  EXPECT_FALSE(std::filesystem::exists(quickOutput()));
}

TEST_F(BuilderBuildTest, AnUnwritableDatabaseIsReportedAfterTheImageIsWritten) {
  startWithGames();
  std::filesystem::create_directory(path("tarvos.dat"));  // nothing can replace it
  window.saveAnswers.push_back(SaveAnswer{path("cart.GBA"), std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));

  EXPECT_EQ(std::filesystem::file_size(path("cart.GBA")), expectedImageSize());
  ASSERT_EQ(window.messages().size(), 1u);
  const ShownMessage& message = window.messages()[0];
  EXPECT_TRUE(contains(message.text, path("cart.GBA")));
  EXPECT_TRUE(contains(message.text, path("tarvos.dat")));
  EXPECT_TRUE(contains(message.text, "was written"));
  EXPECT_EQ(message.icon, MessageIcon::Stop);
  EXPECT_TRUE(noReportAndStillOpen());
  // What was typed is still there, and a later build can still save the settings.
  std::filesystem::remove(path("tarvos.dat"));
  window.saveAnswers.push_back(SaveAnswer{path("cart.GBA"), std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  EXPECT_TRUE(std::filesystem::is_regular_file(path("tarvos.dat")));
  EXPECT_EQ(window.messages().back().text.rfind("Done!", 0), 0u);
}

TEST_F(BuilderBuildTest, AListThatCannotBeRememberedIsReportedAfterTheImage) {
  startWithGames();
  std::filesystem::remove(path("tarvos.ini"));
  std::filesystem::create_directory(path("tarvos.ini"));  // nothing can replace it
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  EXPECT_EQ(std::filesystem::file_size(quickOutput()), expectedImageSize());
  EXPECT_TRUE(std::filesystem::is_regular_file(path("tarvos.dat")));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_TRUE(contains(window.messages()[0].text, quickOutput()));
  EXPECT_TRUE(contains(window.messages()[0].text, path("tarvos.ini")));
  EXPECT_EQ(window.messages()[0].icon, MessageIcon::Stop);
  EXPECT_TRUE(noReportAndStillOpen());
}

TEST_F(BuilderBuildTest, FilesStayInTheWorkingDirectoryWhenTheCurrentDirectoryMoves) {
  startWithGames();
  std::filesystem::create_directory(path("moved"));
  std::filesystem::current_path(path("moved"));  // as a file dialog may do
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  EXPECT_TRUE(std::filesystem::exists(quickOutput()));
  EXPECT_TRUE(std::filesystem::exists(path("tarvos.dat")));
  EXPECT_FALSE(std::filesystem::exists(path("moved/Tarvos.GBA")));
}

TEST_F(BuilderBuildTest, ANewStartRestoresTheBuiltListWithItsSettings) {
  startWithGames();
  window.userSelectRow(*dialog, 1);
  dialog->onUpDown(-1);  // Red Hill first
  window.type(IDC_SCROLL_OFFSET, "-8");
  window.type(IDC_TITLE, "Red Hill Deluxe");
  window.leaveTitle(*dialog);
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  window.deliverPostedCloses(*dialog);
  ASSERT_TRUE(window.ended());

  FakeWindow nextWindow;
  SettingsDatabase nextDatabase;
  CBuilderDlg next(nextWindow, nextDatabase);
  next.onInitDialog();
  ASSERT_EQ(nextWindow.rowLabels(), (std::vector<std::string>{"  Red Hill Deluxe", "  Blue Lake"}));
  EXPECT_EQ(nextWindow.rowData(0)->settings.scrollOffset, -8);
  EXPECT_EQ(nextWindow.getText(IDC_SCROLL_OFFSET, 32), "-8");
}

TEST_F(BuilderBuildTest, TheStandInEngineIsNotedOnceForTheWorkingDirectoryAfterTheImage) {
  startWithGames();
  std::filesystem::remove(path("tarvos.bin"));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  ASSERT_EQ(window.messages().size(), 1u);
  const ShownMessage& note = window.messages()[0];
  EXPECT_TRUE(contains(note.text, "stand-in engine")) << note.text;
  EXPECT_TRUE(contains(note.text, dir() + " as tarvos.bin")) << note.text;
  EXPECT_EQ(note.caption, "Tarvos");
  EXPECT_EQ(note.icon, MessageIcon::Exclamation);
  // The output is opened (the wait cursor shows only then), the image written, and the note
  // comes once it is there, before the report.
  EXPECT_EQ(window.log(), (std::vector<std::string>{"open-dialog", "wait", "endwait", "message:" + note.text,
                                                    "beep", "postclose"}));
  EXPECT_EQ(std::filesystem::file_size(quickOutput()), expectedImageSize());
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readStandInNoted());

  // The next run in the same directory says nothing more.
  FakeWindow nextWindow;
  SettingsDatabase nextDatabase;
  CBuilderDlg next(nextWindow, nextDatabase);
  next.onInitDialog();
  ASSERT_TRUE(nextWindow.click(next, IDC_QUICK_BUILD));
  EXPECT_TRUE(nextWindow.messages().empty());
  EXPECT_EQ(nextWindow.beeps(), 1);
}

// In a folder where tarvos.bin is the stand-in itself (as extract and assets export write it),
// the note says that this file is to be replaced, not that an engine is to be put in.
TEST_F(BuilderBuildTest, WhereTarvosBinIsTheStandInTheNoteSaysToReplaceIt) {
  startWithGames();
  const auto standIn = assetTable()[0].builtIn;
  std::ofstream(path("tarvos.bin"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(standIn.data()), static_cast<std::streamsize>(standIn.size()));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].text,
            "This build uses the built-in stand-in engine, which cannot run games.\nThe tarvos.bin in " +
                dir() +
                " is the stand-in itself: replace it with the engine image and build again to get an image "
                "that runs them.");
}

// An output that cannot be opened stops the build before the wait cursor, and the note, which
// concerns an image that was written, is neither said nor counted as said.
TEST_F(BuilderBuildTest, AFailedOpenShowsNoWaitCursorAndLeavesTheNoteUnsaid) {
  startWithGames();
  std::filesystem::remove(path("tarvos.bin"));
  const std::string unreachable = joinPath(path("no-such-folder"), "cart.GBA");
  window.saveAnswers.push_back(SaveAnswer{unreachable, std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));

  EXPECT_EQ(window.log(), (std::vector<std::string>{"open-dialog", "save-dialog",
                                                    "message:Can't write to " + unreachable + "."}));
  EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readStandInNoted());

  // The next build that writes its image says it.
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_EQ(window.messages().size(), 2u);
  EXPECT_TRUE(contains(window.messages()[1].text, "stand-in engine")) << window.messages()[1].text;
  EXPECT_TRUE(SettingsFile(path("tarvos.ini")).readStandInNoted());
}

// A build that fails once the output is open ends the wait cursor, writes nothing and says no note.
TEST_F(BuilderBuildTest, AFailedWriteEndsTheWaitCursorWithoutTheNote) {
  startWithGames();
  std::filesystem::remove(path("tarvos.bin"));
  std::filesystem::remove(path("Red_Hill.smc"));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));

  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_TRUE(contains(window.messages()[0].text, "The cartridge image was not written."))
      << window.messages()[0].text;
  EXPECT_EQ(window.messages()[0].caption, "Tarvos");
  EXPECT_EQ(window.log(), (std::vector<std::string>{"open-dialog", "wait", "endwait",
                                                    "message:" + window.messages()[0].text}));
  EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readStandInNoted());
  EXPECT_FALSE(std::filesystem::exists(quickOutput()));
}

// Asset files of the working directory count with their own sizes, whether they were there at
// start-up (the running total) or came later (the build counts the image it would write).
TEST_F(BuilderBuildTest, AnImagePastTheLimitIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    bool assetBeforeStart;
    std::uint64_t backgroundSize;
    std::uint32_t romSize;
  } cases[] = {
      {"40 MB background.bin at start-up", true, 40u << 20, 32768},
      {"40 MB background.bin after start-up", false, 40u << 20, 32768},
      {"estimate below the limit, image one byte over", true, 0, 33554432 - kImageStart - 64 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    // An engine of the built-in's size: no note on the stand-in engine comes before the build.
    std::ofstream(work.file("tarvos.bin"), std::ios::binary).close();
    std::filesystem::resize_file(work.path() / "tarvos.bin", 332888);
    const auto writeBackground = [&] {
      if (c.backgroundSize == 0) return;
      std::ofstream(work.file("background.bin"), std::ios::binary).close();
      std::filesystem::resize_file(work.path() / "background.bin", c.backgroundSize);
    };
    if (c.assetBeforeStart) writeBackground();
    FakeWindow fresh;
    SettingsDatabase store;
    CBuilderDlg dlg(fresh, store);
    dlg.onInitDialog();
    if (c.assetBeforeStart && c.backgroundSize > 0) {
      EXPECT_EQ(dlg.runningTotal(), static_cast<std::int64_t>(359196 - 23204 + c.backgroundSize));
      EXPECT_EQ(fresh.getText(IDC_TOTAL, 64), "TOO BIG!");
    }
    dlg.appendRow(handMadeEntry("Game", c.romSize, 0x99));
    if (!c.assetBeforeStart) writeBackground();
    ASSERT_TRUE(fresh.click(dlg, IDC_QUICK_BUILD));

    ASSERT_EQ(fresh.messages().size(), 1u);
    EXPECT_EQ(fresh.messages()[0].text, "32MB size limit exceeded.\n(remove some games)");
    EXPECT_EQ(fresh.messages()[0].caption, "Oh no!");
    EXPECT_EQ(fresh.messages()[0].icon, MessageIcon::Stop);
    EXPECT_EQ(fresh.waitCursorDepth(), 0);
    EXPECT_EQ(fresh.postedCloses(), 0);
    EXPECT_FALSE(std::filesystem::exists(work.path() / "Tarvos.GBA"));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "tarvos.dat"));
    std::filesystem::current_path(previous);
  }
}

TEST_F(BuilderBuildTest, ARefusedBuildDoesNotUseUpTheNote) {
  start();
  dialog->appendRow(handMadeEntry("Huge", 33554432 - 359196 - 68, 0x99));
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_EQ(window.messages()[0].caption, "Oh no!");
  EXPECT_FALSE(SettingsFile(path("tarvos.ini")).readStandInNoted());
}

// --- Files the user has are never replaced by surprise ----------------------------------------

// Every file under the directory with its bytes.
std::vector<std::pair<std::string, std::string>> snapshot(const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
    files.emplace_back(item.path().string(),
                       item.is_regular_file() ? readTextFile(item.path().string()) : "/");
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(BuilderBuildTest, SaveRefusesAnOutputThatIsAFileTheBuildReadsOrKeeps) {
  startWithGames();
  writeTextFile(path("tarvos.dat"), "0BADF00D|Kept|1|0|0|0|0|0\r\n");
  writeTextFile(path("tarvos.ini"), "[config]\r\nsavelist=1\r\n");
  writeFile(path("background.pal"), Bytes(512, 0x22));
  std::filesystem::create_hard_link(path("Red_Hill.smc"), path("hard.GBA"));
  struct Case {
    const char* what;
    std::string output;
  };
  std::vector<Case> cases = {
      {"a ROM of the list by another spelling", joinPath(joinPath(dir(), "."), "Blue_Lake.smc")},
      {"a ROM of the list through a hard link", path("hard.GBA")},
      {"tarvos.dat", path("tarvos.dat")},
      {"tarvos.ini", path("tarvos.ini")},
      {"an asset file", path("background.pal")},
  };
#ifdef _WIN32
  cases.push_back({"a ROM of the list in other letter case", path("BLUE_LAKE.SMC")});
#else
  std::filesystem::create_symlink(path("Blue_Lake.smc"), path("link.GBA"));
  cases.push_back({"a ROM of the list through a symbolic link", path("link.GBA")});
#endif
  const auto before = snapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t shown = window.messages().size();
    window.saveAnswers.push_back(SaveAnswer{c.output, std::nullopt});
    ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
    ASSERT_EQ(window.messages().size(), shown + 1);
    const ShownMessage& message = window.messages().back();
    EXPECT_TRUE(contains(message.text,
                         "The cartridge image was not written.\nCan't write to " + c.output + ": it is "))
        << message.text;
    EXPECT_EQ(message.icon, MessageIcon::Stop);
    EXPECT_EQ(snapshot(dir()), before) << "every file byte for byte as it was";
  }
  EXPECT_EQ(window.postedCloses(), 0) << "the window stays open for another choice";
}

// Both builds refuse every kept file of the working directory, there or not yet, and the ROMs
// of the list: "Save..." by another spelling or through a link, "!!" through a Tarvos.GBA that
// is a link.
TEST_F(BuilderBuildTest, BothBuildsRefuseKeptFilesThereOrNotYetByAnyPath) {
  startWithGames();
  writeTextFile(path("tarvos.dat"), "0BADF00D|Kept|1|0|0|0|0|0\r\n");
  writeTextFile(path("tarvos.ini"), "[config]\r\nsavelist=1\r\n");
  const std::vector<std::string> kept = {"tarvos.dat",  "tarvos.dat.bak", "tarvos.dat.1.bak", "tarvos.ini",
                                         "tarvos.lock", "background.bin", "background.pal",   "font.bin",
                                         "font.pal",    "tarvos.bin",     "Blue_Lake.smc"};
  enum class Way { SaveSpelling, SaveHardLink, SaveSymbolicLink, QuickHardLink, QuickSymbolicLink };
  const std::pair<Way, const char*> ways[] = {
      {Way::SaveSpelling, "Save... by another spelling"},
      {Way::SaveHardLink, "Save... through a hard link"},
      {Way::SaveSymbolicLink, "Save... through a symbolic link"},
      {Way::QuickHardLink, "!! through a hard link"},
      {Way::QuickSymbolicLink, "!! through a symbolic link"},
  };
  for (const std::string& name : kept) {
    // The engine file and the ROM stay: without them the build would stop for another reason.
    const bool mayBeMissing = name != "tarvos.bin" && name != "Blue_Lake.smc";
    for (const bool exists : {true, false}) {
      if (!exists && !mayBeMissing) continue;
      for (const auto& [way, wayText] : ways) {
        const bool hard = way == Way::SaveHardLink || way == Way::QuickHardLink;
        const bool symbolic = way == Way::SaveSymbolicLink || way == Way::QuickSymbolicLink;
        if (hard && !exists) continue;
#ifdef _WIN32
        if (symbolic) continue;  // symbolic links need a privilege on Windows
#endif
        SCOPED_TRACE(name + (exists ? "" : " (not there yet)") + ", " + wayText);
        const std::string hit = path(name);
        const bool wasThere = std::filesystem::exists(hit);
        const std::string keptText = wasThere ? readTextFile(hit) : std::string();
        if (exists && !wasThere) writeTextFile(hit, "kept " + name);
        if (!exists) std::filesystem::remove(hit);

        const bool quick = way == Way::QuickHardLink || way == Way::QuickSymbolicLink;
        std::string output = quick ? quickOutput() : path("other.GBA");
        std::filesystem::remove(output);
        if (way == Way::SaveSpelling) {
          output = joinPath(joinPath(dir(), "."), name);
        } else if (hard) {
          std::filesystem::create_hard_link(hit, output);
        } else if (symbolic) {
          std::filesystem::create_symlink(hit, output);
        }
        const auto before = snapshot(dir());
        const std::size_t shown = window.messages().size();
        if (!quick) window.saveAnswers.push_back(SaveAnswer{output, std::nullopt});
        ASSERT_TRUE(window.click(*dialog, quick ? IDC_QUICK_BUILD : IDC_SAVE));
        ASSERT_EQ(window.messages().size(), shown + 1);
        const ShownMessage& message = window.messages().back();
        EXPECT_EQ(message.text.rfind(
                      "The cartridge image was not written.\nCan't write to " + output + ": it is ", 0),
                  0u)
            << message.text;
        EXPECT_TRUE(contains(message.text, hit + (name == "Blue_Lake.smc" ? " of the list." : ".")))
            << "names the file hit: " << message.text;
        EXPECT_EQ(message.icon, MessageIcon::Stop);
        EXPECT_EQ(snapshot(dir()), before) << "every file byte for byte as it was";

        if (way != Way::SaveSpelling) std::filesystem::remove(output);
        std::filesystem::remove(hit);
        if (wasThere) writeTextFile(hit, keptText);
      }
    }
  }
  EXPECT_EQ(window.postedCloses(), 0) << "the window stays open for another choice";
}

TEST_F(BuilderBuildTest, SaveAsksBeforeReplacingAFileAndANoKeepsIt) {
  startWithGames();
  writeTextFile(path("notes.txt"), "my notes");
  window.saveAnswers.push_back(SaveAnswer{path("notes.txt"), std::nullopt, false});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  EXPECT_EQ(readTextFile(path("notes.txt")), "my notes");
  EXPECT_EQ(window.log(),
            (std::vector<std::string>{"open-dialog", "save-dialog", "replace?:" + path("notes.txt")}));
  EXPECT_TRUE(noReportAndStillOpen());

  // A yes replaces only an earlier image: notes are refused, naming them.
  window.saveAnswers.push_back(SaveAnswer{path("notes.txt"), std::nullopt, true});
  ASSERT_TRUE(window.click(*dialog, IDC_SAVE));
  EXPECT_EQ(readTextFile(path("notes.txt")), "my notes");
  EXPECT_TRUE(contains(window.messages().back().text, path("notes.txt") + ": it is not a cartridge image."));
}

TEST_F(BuilderBuildTest, QuickBuildAsksNothingBeforeReplacingItsImage) {
  startWithGames();
  writeOlderImage(quickOutput());
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  EXPECT_EQ(std::filesystem::file_size(quickOutput()), expectedImageSize());
  EXPECT_EQ(window.beeps(), 1);
  for (const std::string& entry : window.log()) EXPECT_NE(entry.rfind("replace?", 0), 0u);
}

TEST_F(BuilderBuildTest, TheSaveKeepsGamesAnotherProgramAddedMeanwhile) {
  startWithGames();
  // tarvos-cli builds while the window is open and adds a game to the file.
  writeTextFile(path("tarvos.dat"), "0BADF00D|Added by the CLI|1|0|0|0|0|0\r\n");
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  const std::string saved = readTextFile(path("tarvos.dat"));
  EXPECT_TRUE(contains(saved, "0BADF00D|Added by the CLI|1|0|0|0|0|0\r\n")) << saved;
  EXPECT_TRUE(contains(saved, "|Blue Lake|")) << saved;
  EXPECT_TRUE(contains(saved, "|Red Hill|")) << saved;
}

}  // namespace
}  // namespace tarvos::test
