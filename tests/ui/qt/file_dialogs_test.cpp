// The open and save dialogs: how the shared record becomes a dialog, and what the window hands
// back to the rules, both through a test's answerer and through a real QFileDialog.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/qt/file_dialogs.h"
#include "ui/qt/qt_window.h"

namespace tarvos::qt::test {
namespace {

using tarvos::test::readTextFile;
using tarvos::test::TempDir;
using tarvos::test::writeTextFile;
using ::testing::ElementsAre;

// Checks the path from a dialog record to the user's choice at three depths: the helpers that turn
// records and paths into Qt's forms, the window with a stubbed answer, and the window with a live
// QFileDialog. The live dialog blocks its caller, so each such test first queues its actions with
// whenFileDialogOpens and then opens the dialog, which runs them from its own event loop. Filter
// indexes count from 1, and a finished dialog writes the filter left selected back into the
// record.
FileDialogRecord addFilesRecord(const std::string& directory) {
  FileDialogRecord record;
  record.title = "Add files...";
  record.filters = {{"*.SMC", "*.SMC"}, {"*.*", "*.*"}};
  record.initialDirectory = directory;
  record.multiSelect = true;
  record.fileMustExist = true;
  return record;
}

// Sets neither multiSelect, fileMustExist nor confirmOverwrite; the test that wants the overwrite
// question turns it on itself.
FileDialogRecord saveRecord(const std::string& directory) {
  FileDialogRecord record;
  record.filters = {{"*.GBA", "*.GBA"}, {"*.*", "*.*"}};
  record.initialDirectory = directory;
  record.defaultExtension = "GBA";
  return record;
}

// --- Helpers ---------------------------------------------------------------------------------

TEST(FileDialogHelpers, FiltersBecomeQtNameFilters) {
  FileDialogRecord record;
  // Semicolons between patterns become the spaces Qt expects: "*.smc;*.sfc" under ROMs gives "ROMs
  // (*.smc *.sfc)".
  record.filters = {{"*.SMC", "*.SMC"}, {"ROMs", "*.smc;*.sfc"}, {"*.*", "*.*"}};
  EXPECT_EQ(nameFiltersOf(record), QStringList({"*.SMC (*.SMC)", "ROMs (*.smc *.sfc)", "*.* (*.*)"}));
  EXPECT_TRUE(nameFiltersOf(FileDialogRecord{}).isEmpty());
}

// With two filters, 1 and 2 stand as they are, while 0, 3 and -1 fall back to 1. A record without
// filters gives 0, since there is nothing to start with.
TEST(FileDialogHelpers, TheStartFilterIsTheRecordsIndexWhenItIsOne) {
  FileDialogRecord record;
  record.filters = {{"a", "*.a"}, {"b", "*.b"}};
  const struct {
    int index;
    int start;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {-1, 1}};
  for (const auto& c : cases) {
    record.filterIndex = c.index;
    EXPECT_EQ(startFilterIndex(record), c.start) << c.index;
  }
  EXPECT_EQ(startFilterIndex(FileDialogRecord{}), 0);
}

// The directory comes from the first path, and the names keep the order of choice and their letter
// case.
TEST(FileDialogHelpers, ChosenPathsSplitIntoTheFirstDirectoryAndNames) {
  const OpenFileChoice several = splitChosenPaths({"/roms/b.smc", "/roms/a.SMC", "/roms/c"});
  EXPECT_EQ(several.directory, "/roms");
  EXPECT_THAT(several.names, ElementsAre("b.smc", "a.SMC", "c"));

  const OpenFileChoice atRoot = splitChosenPaths({"/x.smc"});
  EXPECT_EQ(atRoot.directory, "");  // the separator goes between: "" + "/" + "x.smc"
  EXPECT_THAT(atRoot.names, ElementsAre("x.smc"));
}

// The dot is looked for in the last part of the path: "/games.old/cart" still gets ".GBA". An
// extension already there stays, even a different one, and an empty default adds nothing.
TEST(FileDialogHelpers, TheDefaultExtensionIsAddedOnlyToANameWithoutOne) {
  const struct {
    const char* path;
    const char* extension;
    const char* result;
  } cases[] = {
      {"/games/cart", "GBA", "/games/cart.GBA"},
      {"/games/cart.gba", "GBA", "/games/cart.gba"},
      {"/games/cart.bin", "GBA", "/games/cart.bin"},
      {"/games.old/cart", "GBA", "/games.old/cart.GBA"},
      {"cart", "GBA", "cart.GBA"},
      {"/games/cart", "", "/games/cart"},
  };
  for (const auto& c : cases) EXPECT_EQ(withDefaultExtension(c.path, c.extension), c.result) << c.path;
}

// --- Through the window, answered by the test ------------------------------------------------

TEST(FileDialogAnswered, OpenGivesDirectoryAndNamesAndKeepsTheFilterTheUserLeft) {
  QtWindow window;
  std::vector<FileDialogRequest> requests;
  window.setFileDialogAnswerer([&](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
    // Copied out, so the request can be checked after the dialog call has returned.
    requests.push_back(request);
    return FileDialogAnswer{{"/roms/one.smc", "/roms/two.SMC"}, 2};
  });
  FileDialogRecord record = addFilesRecord("/start");
  const std::optional<OpenFileChoice> choice = window.openFileDialog(record);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->directory, "/roms");
  EXPECT_THAT(choice->names, ElementsAre("one.smc", "two.SMC"));
  EXPECT_EQ(record.filterIndex, 2);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::Open);
  EXPECT_EQ(requests[0].record.title, "Add files...");
  EXPECT_EQ(requests[0].record.initialDirectory, "/start");
}

// Both kinds of dialog report a cancel as a false result, and the caller's path and filter index
// must come through untouched.
TEST(FileDialogAnswered, ACancelledDialogChangesNothing) {
  QtWindow window;
  window.setFileDialogAnswerer([](const FileDialogRequest&) { return std::optional<FileDialogAnswer>(); });
  FileDialogRecord record = addFilesRecord("/start");
  record.filterIndex = 2;
  EXPECT_FALSE(window.openFileDialog(record));
  std::string path = "Tarvos.GBA";
  EXPECT_FALSE(window.saveFileDialog(record, path));
  EXPECT_EQ(path, "Tarvos.GBA");
  EXPECT_EQ(record.filterIndex, 2);
}

// The answer holds two paths, but with multiSelect off the window passes on just the first.
TEST(FileDialogAnswered, ASingleChoiceDialogGivesOneFile) {
  QtWindow window;
  window.setFileDialogAnswerer([](const FileDialogRequest&) {
    return std::optional<FileDialogAnswer>(FileDialogAnswer{{"/roms/one.smc", "/roms/two.smc"}, 0});
  });
  FileDialogRecord record = addFilesRecord("/start");
  record.multiSelect = false;
  record.filterIndex = 1;
  const std::optional<OpenFileChoice> choice = window.openFileDialog(record);
  ASSERT_TRUE(choice);
  EXPECT_THAT(choice->names, ElementsAre("one.smc"));
  EXPECT_EQ(record.filterIndex, 1) << "0 in the answer keeps the filter";
}

// The answer "/out/cart" has no extension, so the window itself completes it to "/out/cart.GBA";
// no QFileDialog is there to do it.
TEST(FileDialogAnswered, SaveOffersTheNameAndAddsTheDefaultExtension) {
  QtWindow window;
  std::string offered;
  window.setFileDialogAnswerer([&](const FileDialogRequest& request) {
    offered = request.offeredPath;
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::Save);
    return std::optional<FileDialogAnswer>(FileDialogAnswer{{"/out/cart"}, 1});
  });
  FileDialogRecord record = saveRecord("/work");
  std::string path = "Tarvos.GBA";
  ASSERT_TRUE(window.saveFileDialog(record, path));
  EXPECT_EQ(offered, "Tarvos.GBA");
  EXPECT_EQ(path, "/out/cart.GBA");
  EXPECT_EQ(record.filterIndex, 1);
}

// --- A real QFileDialog ----------------------------------------------------------------------

// Runs `act` on the file dialog once it is open and waiting for the user.
void whenFileDialogOpens(const std::function<void(QFileDialog*)>& act) {
  // The timer is started before the dialog opens and fires in the event loop that the blocking
  // dialog runs. `act` is copied into it; what `act` refers to lives in the test, which is waiting
  // in the dialog call meanwhile.
  QTimer::singleShot(0, [act] {
    QFileDialog* dialog = nullptr;
    const bool opened = QTest::qWaitFor([&] {
      dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      return dialog != nullptr;
    });
    ASSERT_TRUE(opened);
    ASSERT_NE(dialog, nullptr) << "no file dialog opened";
    act(dialog);
    // A failed ASSERT in `act` leaves only `act`, so a dialog still open is cancelled here;
    // otherwise the test would hang in the dialog call.
    if (dialog->isVisible()) dialog->reject();
  });
}

// Presses the dialog's Open or Save button.
void confirm(QFileDialog* dialog) { QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection); }

// The names the dialog lists in its directory, once it has read it.
QStringList listedNames(QFileDialog* dialog) {
  auto* model = dialog->findChild<QFileSystemModel*>();
  if (model == nullptr) return {};
  const QModelIndex root = model->index(dialog->directory().absolutePath());
  // QFileSystemModel reads directories in the background, so the rows arrive later; a directory
  // that stays empty runs into the timeout and gives an empty list.
  if (!QTest::qWaitFor([&] { return model->rowCount(root) > 0; })) return {};
  QStringList names;
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex index = model->index(row, 0, root);
    // The model can keep files the name filter rejects as disabled rows, so just the enabled ones
    // count as listed.
    if (model->flags(index) & Qt::ItemIsEnabled) names << model->fileName(index);
  }
  // The order no longer depends on the model; capitals sort before small letters, hence
  // "UPPER.SMC" before "lower.smc".
  names.sort();
  return names;
}

TEST(RealFileDialog, AddFilesShowsTheRecordAndGivesTheChosenFiles) {
  TempDir temp;
  for (const char* name : {"lower.smc", "UPPER.SMC", "notes.txt"}) writeTextFile(temp.file(name), "x");
  QtWindow window;
  FileDialogRecord record = addFilesRecord(temp.path().string());
  record.filterIndex = 1;

  whenFileDialogOpens([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add files..."));
    EXPECT_EQ(dialog->nameFilters(), QStringList({"*.SMC (*.SMC)", "*.* (*.*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("*.SMC (*.SMC)"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(QDir(dialog->directory()), QDir(QString::fromStdString(temp.path().string())));
    EXPECT_EQ(listedNames(dialog), QStringList({"UPPER.SMC", "lower.smc"})) << "the filter ignores case";

    dialog->selectNameFilter(QStringLiteral("*.* (*.*)"));
    // A changed filter may take effect in the model with a delay, so the check is repeated until
    // the new name turns up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedNames(dialog).contains(QStringLiteral("notes.txt")); }));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Several names go into the edit in quotes with spaces between; the choice is expected in the
    // same order.
    name->setText(QStringLiteral("\"notes.txt\" \"lower.smc\""));
    confirm(dialog);
  });
  const std::optional<OpenFileChoice> choice = window.openFileDialog(record);
  ASSERT_TRUE(choice);
  // Compared as directories, so a different spelling of the same path does not matter.
  EXPECT_EQ(QDir(QString::fromStdString(choice->directory)),
            QDir(QString::fromStdString(temp.path().string())));
  EXPECT_THAT(choice->names, ElementsAre("notes.txt", "lower.smc"));
  EXPECT_EQ(record.filterIndex, 2) << "the filter the user left selected";
}

TEST(RealFileDialog, TheDialogStartsWithTheFilterTheLastOneLeft) {
  TempDir temp;
  QtWindow window;
  FileDialogRecord record = addFilesRecord(temp.path().string());
  record.filterIndex = 2;
  QString startFilter;
  // The action just reads the filter and leaves the dialog open, so whenFileDialogOpens cancels
  // it.
  whenFileDialogOpens([&](QFileDialog* dialog) { startFilter = dialog->selectedNameFilter(); });
  EXPECT_FALSE(window.openFileDialog(record)) << "cancelled";
  EXPECT_EQ(startFilter, QStringLiteral("*.* (*.*)"));
  EXPECT_EQ(record.filterIndex, 2);
}

TEST(RealFileDialog, SaveOffersTheNameAndAppendsTheDefaultExtension) {
  TempDir temp;
  QtWindow window;
  FileDialogRecord record = saveRecord(temp.path().string());
  std::string path = temp.file("Tarvos.GBA");
  whenFileDialogOpens([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("GBA"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The path offered is a full one; the edit shows just its last part.
    EXPECT_EQ(name->text(), QStringLiteral("Tarvos.GBA"));
    name->setText(QStringLiteral("cart"));
    confirm(dialog);
  });
  ASSERT_TRUE(window.saveFileDialog(record, path));
  EXPECT_EQ(path, temp.file("cart.GBA"));
}

// The file exists and confirmOverwrite is not set, so one accept has to close the dialog and
// return the path.
TEST(RealFileDialog, SavingOverAnExistingFileAsksNothing) {
  TempDir temp;
  writeTextFile(temp.file("Tarvos.GBA"), "old");
  QtWindow window;
  FileDialogRecord record = saveRecord(temp.path().string());
  std::string path = temp.file("Tarvos.GBA");
  whenFileDialogOpens([&](QFileDialog* dialog) { confirm(dialog); });
  ASSERT_TRUE(window.saveFileDialog(record, path));
  EXPECT_EQ(path, temp.file("Tarvos.GBA"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question was left open";
}

TEST(RealFileDialog, SavingOverAnExistingFileAsksFirstWhenTheRecordSaysSo) {
  TempDir temp;
  writeTextFile(temp.file("notes.txt"), "my notes");
  QtWindow window;
  FileDialogRecord record = saveRecord(temp.path().string());
  record.confirmOverwrite = true;
  std::string path = temp.file("Tarvos.GBA");
  std::vector<QString> questions;
  // Answers the question the dialog asks once it is open.
  const auto answerQuestion = [&](QMessageBox::StandardButton button) {
    // Has to be queued before confirm, which does not return while the question is open; the timer
    // then fires in the question's own event loop.
    QTimer::singleShot(0, [&questions, button] {
      QMessageBox* box = nullptr;
      const bool asked = QTest::qWaitFor([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr;
      });
      ASSERT_TRUE(asked) << "no question was asked";
      questions.push_back(box->text());
      // Ends the question and with it the wait inside confirm.
      box->button(button)->click();
    });
  };
  whenFileDialogOpens([&](QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("notes.txt"));
    // Each confirm needs its own queued answer: No keeps the dialog open for a second try, Yes
    // lets it finish, and so two questions are recorded.
    answerQuestion(QMessageBox::No);
    confirm(dialog);
    EXPECT_TRUE(dialog->isVisible()) << "No goes back to the dialog";
    answerQuestion(QMessageBox::Yes);
    confirm(dialog);
  });
  ASSERT_TRUE(window.saveFileDialog(record, path));
  EXPECT_EQ(path, temp.file("notes.txt"));
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_TRUE(questions[0].contains(QStringLiteral("notes.txt"))) << questions[0].toStdString();
  EXPECT_EQ(readTextFile(temp.file("notes.txt")), "my notes") << "the dialog only chooses";
}

}  // namespace
}  // namespace tarvos::qt::test
