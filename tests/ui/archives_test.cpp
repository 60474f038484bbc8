// Games from archives in the window: adding and dropping them, refusing archives that cannot be
// used, building from their members, and restoring them at the next start.
#include <algorithm>

#include "config/settings_file.h"
#include "core/rom_file.h"
#include "support/archive_writing.h"
#include "ui/dialog_fixture.h"

namespace tarvos::test {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Both archives are written into the test's directory with fixed seeds, so a test can write a
// member again with the same bytes or deliberately with others.
class BuilderArchiveTest : public DialogTest {
protected:
  // set.zip holds two games beside a text; one.7z holds one game.
  void writeArchives() {
    // The text between the games shows that other members are passed over without disturbing the
    // order. Red_Hill.smc has 512 extra bytes in front of its 32768, and lies in a subfolder so
    // that its member name differs from its bare file name.
    writeArchive(path("set.zip"), ArchiveForm::ZipDeflate,
                 {{"Blue_Lake.sfc", romBytes(65536, 1)},
                  {"readme.txt", Bytes(40000, 'x')},
                  {"sub/Red_Hill.smc", romBytes(32768 + 512, 2)}});
    writeArchive(path("one.7z"), ArchiveForm::SevenZip, {{"Green_Field.sfc", romBytes(32768, 3)}});
  }
  std::string quickOutput() const { return path("Tarvos.GBA"); }
};

TEST_F(BuilderArchiveTest, AddingAnArchiveAddsEachRomInItsOrder) {
  writeArchives();
  writeRom("Plain.smc", 32768, 4);
  start();
  addFiles(dir(), {"set.zip", "Plain.smc", "one.7z"});

  // An archive expands at its own place in the batch: two rows for set.zip, then the plain file,
  // then one.7z. Titles drop the folder and the extension and show underscores as spaces.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Blue Lake", "Red Hill", "Plain", "Green Field"}));
  EXPECT_TRUE(window.messages().empty());
  EXPECT_EQ(row(0).member, "Blue_Lake.sfc");
  EXPECT_EQ(row(1).member, "sub/Red_Hill.smc");
  // The member has 33280 bytes; the first 512 are skipped, so it counts as 32768 in the total
  // below.
  EXPECT_EQ(row(1).headerSkip, 512u);
  EXPECT_EQ(row(1).fileName, "set.zip");
  EXPECT_TRUE(row(2).member.empty());
  // This flag matters when the list is remembered: such a row is stored by the archive's path
  // alone, without a member name.
  EXPECT_TRUE(row(3).onlyRomOfArchive);
  // Each game costs its size without the copier header plus 68 bytes: 359196 + 65604 + 3 * 32836 =
  // 523308. The archives' own sizes and the text file play no part.
  EXPECT_EQ(dialog->runningTotal(), 359196 + (65536 + 68) + 3 * (32768 + 68));
  EXPECT_EQ(database.size(), 4u);
  // The file name shown names the member and its archive.
  EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "Blue_Lake.sfc in set.zip");
  window.userSelectRow(*dialog, 2);
  EXPECT_EQ(window.getText(IDC_FILE_NAME, 256), "Plain.smc");

  // The archives are offered after the usual filters; the first stays the one to start with.
  const FileDialogRecord& opened = window.openDialogs().at(0);
  EXPECT_EQ(
      opened.filters,
      (std::vector<std::pair<std::string, std::string>>{
          {"SNES ROMs", "*.smc;*.sfc;*.swc;*.fig"}, {"*.*", "*.*"}, {"*.zip;*.7z;*.gz", "*.zip;*.7z;*.gz"}}));
}

TEST_F(BuilderArchiveTest, ArchivesThatCannotBeUsedAreRefusedByNameAndAddNothing) {
  writeRom("Plain.smc", 32768, 4);
  writeFile(path("damaged.zip"), Bytes(3000, 0x42));
  writeArchive(path("locked.zip"), ArchiveForm::ZipStored, {{"game.sfc", romBytes(32768, 5)}}, {"pass"});
  // One byte over the limit of 33554432. The zeros compress to a small file, so the refusal has to
  // come from the unpacked size.
  writeArchive(path("bomb.gz"), ArchiveForm::Gzip, {{"", Bytes(33554432 + 1, 0)}});
  // The contents are the same kind of bytes as a game's, so it is the member's name that keeps it
  // from counting as a ROM.
  writeArchive(path("notes.7z"), ArchiveForm::SevenZip, {{"info.nfo", romBytes(32768, 6)}});
  const std::vector<std::string> refused = {"damaged.zip", "locked.zip", "bomb.gz", "notes.7z"};
  start();

  // Both rounds use the same dialog, so rows and messages of the first are still there in the
  // second. Messages are therefore counted from shown.
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "added");
    std::vector<std::string> names = refused;
    // Placed in the middle, so that refused archives come both before and after the file that must
    // still be added.
    names.insert(names.begin() + 2, "Plain.smc");
    const std::size_t shown = window.messages().size();
    if (drop) {
      std::vector<std::string> paths;
      for (const std::string& name : names) paths.push_back(path(name));
      // A drop hands over full paths, whereas the file dialog answers with a folder and names.
      dialog->onDropFiles(paths);
    } else {
      addFiles(dir(), names);
    }
    // The plain file of the batch is added; one message names every refused archive.
    EXPECT_EQ(titles(), std::vector<std::string>(drop ? 2 : 1, "Plain"));
    ASSERT_EQ(window.messages().size(), shown + 1);
    const ShownMessage& message = window.messages().back();
    EXPECT_EQ(message.icon, MessageIcon::Exclamation);
    for (const std::string& name : refused) EXPECT_TRUE(contains(message.text, path(name))) << message.text;
    EXPECT_TRUE(contains(message.text, "encrypted")) << message.text;
    EXPECT_TRUE(contains(message.text, "larger than 33554432 bytes")) << message.text;
    EXPECT_TRUE(contains(message.text, "holds no ROM")) << message.text;
    EXPECT_EQ(database.size(), 1u);
  }
}

TEST_F(BuilderArchiveTest, BuiltGamesFromArchivesAreRestoredAtTheNextStart) {
  writeEngineFile();
  writeArchives();
  start();
  // one.7z goes first, so the remembered list numbers Green Field 0, Blue Lake 1 and Red Hill 2.
  addFiles(dir(), {"one.7z", "set.zip"});
  ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
  ASSERT_TRUE(window.ended() || window.postedCloses() == 1)
      << (window.messages().empty() ? "" : window.messages()[0].text);

  // Several ROMs of one archive are named by member; an archive of one by its path.
  const std::string ini = readTextFile(path("tarvos.ini"));
  // The line end is part of the text looked for; without it, a path followed by "|" and a member
  // would pass too. Either line ending is accepted.
  EXPECT_TRUE(contains(ini, "0=" + path("one.7z") + "\n") || contains(ini, "0=" + path("one.7z") + "\r\n"))
      << ini;
  EXPECT_TRUE(contains(ini, "2=" + path("set.zip") + "|sub/Red_Hill.smc")) << ini;

  // A second dialog with its own window and an empty database plays the next start. It shares only
  // the files in the working directory with the first, so whatever it shows was read back from
  // there.
  FakeWindow nextWindow;
  SettingsDatabase nextDatabase;
  CBuilderDlg next(nextWindow, nextDatabase);
  next.onInitDialog();
  ASSERT_EQ(nextWindow.rowLabels(), (std::vector<std::string>{"  Green Field", "  Blue Lake", "  Red Hill"}));
  EXPECT_EQ(nextWindow.rowData(2)->member, "sub/Red_Hill.smc");
  EXPECT_TRUE(nextWindow.messages().empty());
  // 359196 + 65604 + 2 * 32836 = 490472, so the skipped 512 bytes of Red Hill are known again
  // after the restart.
  EXPECT_EQ(next.runningTotal(), 359196 + (65536 + 68) + 2 * (32768 + 68));

  // The image from the restored list is the one built before.
  const Bytes before = readFile(quickOutput());
  // The old image is read first and then removed; otherwise the comparison could succeed on a file
  // the second build never wrote.
  std::filesystem::remove(std::filesystem::path(quickOutput()));
  ASSERT_TRUE(nextWindow.click(next, IDC_QUICK_BUILD));
  EXPECT_EQ(readFile(quickOutput()), before);
}

TEST_F(BuilderArchiveTest, RememberedMembersThatAreGoneAreNamedAtStartUp) {
  writeArchives();
  // Written before start(), because the list is read as the dialog starts. Two entries can be
  // restored and two cannot: one names a member that set.zip lacks, the other an archive that does
  // not exist.
  EXPECT_TRUE(SettingsFile(path("tarvos.ini"))
                  .writeRomList({path("set.zip") + "|sub/Red_Hill.smc", path("set.zip") + "|gone.sfc",
                                 path("missing.7z"), path("one.7z")})
                  .ok());
  start();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Red Hill", "Green Field"}));
  // Both lost entries share one message, and the entries around them are still restored in order.
  ASSERT_EQ(window.messages().size(), 1u);
  EXPECT_TRUE(contains(window.messages()[0].text, path("set.zip") + "|gone.sfc"))
      << window.messages()[0].text;
  EXPECT_TRUE(contains(window.messages()[0].text, path("missing.7z"))) << window.messages()[0].text;
}

TEST_F(BuilderArchiveTest, AMemberGoneOrChangedSinceItWasAddedFailsTheBuildByName) {
  writeEngineFile();
  writeArchives();
  start();
  addFiles(dir(), {"set.zip"});
  ASSERT_EQ(window.rowCount(), 2);
  // In each case the rows stay as they were added while the archive is replaced under them. The
  // changed member keeps its name but grows from 32768 + 512 to 65536 + 512 bytes.
  const struct {
    const char* what;
    std::vector<ArchiveMember> members;
    std::string message;
  } cases[] = {
      {"gone", {{"Blue_Lake.sfc", romBytes(65536, 1)}}, "sub/Red_Hill.smc in the archive " + path("set.zip")},
      {"changed",
       {{"Blue_Lake.sfc", romBytes(65536, 1)}, {"sub/Red_Hill.smc", romBytes(65536 + 512, 2)}},
       "sub/Red_Hill.smc in the archive " + path("set.zip") + " has changed since it was added"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(std::filesystem::path(path("set.zip")));
    writeArchive(path("set.zip"), ArchiveForm::ZipDeflate, c.members);
    const std::size_t shown = window.messages().size();
    // The quick build must fail each time without closing the window, which lets the next case go
    // on with the same dialog and rows.
    ASSERT_TRUE(window.click(*dialog, IDC_QUICK_BUILD));
    ASSERT_EQ(window.messages().size(), shown + 1);
    EXPECT_TRUE(contains(window.messages().back().text, c.message)) << window.messages().back().text;
    EXPECT_EQ(window.postedCloses(), 0);
    // No image was there before, so this also shows that a failed build leaves no partial file
    // under the output name.
    EXPECT_FALSE(std::filesystem::exists(quickOutput()));
  }
}

}  // namespace
}  // namespace tarvos::test
