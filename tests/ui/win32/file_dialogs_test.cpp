// The open and save dialogs: the one OPENFILENAMEW record they share, filled from the rules'
// record, and the file-name buffer read back as the common dialogs write it. The dialogs are
// answered through the window's answerer, which sees the record exactly as the real dialog would.
#include <windows.h>
#include <commdlg.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlgs.h>

#include <algorithm>
#include <cctype>
#include <cwchar>

#include "ui/win32/file_dialog_buffer.h"
#include "support/test_support.h"
#include "ui/win32/win32_window.h"
#include "window_driver.h"

namespace tarvos::win32::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A buffer as the dialog leaves it; texts are separated by "|" here and written with zeros.
std::vector<wchar_t> bufferOf(const std::wstring& texts, std::size_t size = 256) {
  // The buffer starts as all zeros, so every place the text does not reach reads as an end mark. A
  // text as long as size or longer leaves no zero after its last character, which is how the tests
  // below make a buffer without an end.
  std::vector<wchar_t> buffer(size, L'\0');
  for (std::size_t i = 0; i < texts.size() && i < size; ++i) buffer[i] = texts[i] == L'|' ? L'\0' : texts[i];
  return buffer;
}

TEST(ChosenFiles, TheBufferGivesTheDirectoryAndTheNamesInOrder) {
  const struct {
    const char* what;
    std::wstring buffer;
    std::string directory;
    std::vector<std::string> names;
  } cases[] = {
      {"several files", L"C:\\roms|b.smc|a.smc||", "C:\\roms", {"b.smc", "a.smc"}},
      {"one file: its full path", L"C:\\roms\\game.smc||", "C:\\roms", {"game.smc"}},
      {"one file in the root", L"C:\\game.smc||", "C:\\", {"game.smc"}},
      {"several files in the root", L"C:\\|a.smc|b.smc||", "C:\\", {"a.smc", "b.smc"}},
      {"a network share", L"\\\\server\\share\\g.smc||", "\\\\server\\share", {"g.smc"}},
      {"names beyond ASCII become UTF-8",
       L"D:\\Spiele|caf\u00e9.smc|\u30b2.smc||",
       "D:\\Spiele",
       {"caf\xc3\xa9.smc", "\xe3\x82\xb2.smc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<wchar_t> buffer = bufferOf(c.buffer);
    // The reader gets the size of the whole buffer, 256 characters, not the length of the text. It
    // has to find the end of the names from the zeros alone.
    const std::optional<OpenFileChoice> choice = readChosenFiles(buffer.data(), buffer.size());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->directory, c.directory);
    EXPECT_THAT(choice->names, ElementsAreArray(c.names));
  }
}

TEST(ChosenFiles, ABufferWithoutANameOrWithoutItsEndGivesNothing) {
  const std::vector<wchar_t> empty = bufferOf(L"");
  EXPECT_FALSE(readChosenFiles(empty.data(), empty.size()).has_value());
  // One text without a backslash: there is no place to split it into a directory and a name.
  const std::vector<wchar_t> noSeparator = bufferOf(L"game.smc||");
  EXPECT_FALSE(readChosenFiles(noSeparator.data(), noSeparator.size()).has_value());
  // Full to the last character: no end within the buffer, nothing is read beyond it.
  const std::vector<wchar_t> unended(8, L'x');
  EXPECT_FALSE(readChosenFiles(unended.data(), unended.size()).has_value());
  // The text is exactly 15 characters: "C:\r" and its zero make 5, "a.smc" and its zero make 11,
  // and "bbbb" fills the last four. The first name is complete, yet the whole choice is refused
  // rather than given in part.
  const std::vector<wchar_t> lastNameUnended = bufferOf(L"C:\\r|a.smc|bbbb", 15);
  EXPECT_FALSE(readChosenFiles(lastNameUnended.data(), lastNameUnended.size()).has_value());
}

TEST(ChosenFiles, FiltersArePairsOfZeroEndedTextsWithAnEmptyOneAtTheEnd) {
  // The length is given because a plain wide literal would stop at its first zero. Two texts of 5
  // + 1 characters and two of 3 + 1 make 20, and the closing empty text makes 21.
  const std::wstring text = filterText({{"*.SMC", "*.SMC"}, {"*.*", "*.*"}});
  EXPECT_EQ(text, std::wstring(L"*.SMC\0*.SMC\0*.*\0*.*\0\0", 21));
}

class FileDialogTest : public ::testing::Test {
protected:
  Win32Window window;
  // Declared after the window it refers to, so it is built later and destroyed earlier.
  RecordingEvents events{window};

  // What one dialog was asked with. The texts are copied out of the record during the call, so the
  // tests can look at them after the window has ended. The buffer size is in characters, as
  // nMaxFile is.
  struct Seen {
    FileDialogKind kind;
    HWND owner;
    std::wstring title;
    std::wstring filter;
    DWORD filterIndex;
    std::wstring initialDirectory;
    std::wstring defaultExtension;
    std::wstring offered;
    DWORD flags;
    DWORD bufferSize;
  };
  // One entry for each dialog in the order they opened, cancelled ones included.
  std::vector<Seen> seen;

  // Answers each dialog with the next buffer text (as bufferOf writes it) and filter index, or
  // cancels when the text is empty.
  void answerWith(std::vector<std::pair<std::wstring, DWORD>> answers) {
    // The answers are copied into the callable and next lives in it, so the position carries over
    // from one dialog to the following one. It also holds the fixture's address to reach seen.
    window.setFileDialogAnswerer([this, answers, next = std::size_t{0}](FileDialogKind kind,
                                                                        OPENFILENAMEW& record) mutable {
      // Keeps a null pointer apart from an empty text: a field that was not set reads "(none)", an
      // empty one reads "".
      auto text = [](const wchar_t* value) {
        return value == nullptr ? std::wstring(L"(none)") : std::wstring(value);
      };
      std::wstring filter;
      // Walks the zero-separated list by stepping over each text and its zero, and stops at the
      // empty text. For "*.SMC" twice and "*.*" twice the starts are 0, 6, 12 and 16, and the
      // result is "*.SMC|*.SMC|*.*|*.*|".
      for (const wchar_t* at = record.lpstrFilter; at != nullptr && *at != L'\0'; at += std::wcslen(at) + 1) {
        filter += std::wstring(at) + L"|";
      }
      // This has to come before the answer is copied in: lpstrFile still holds the name the window
      // offered, and the copy below overwrites it.
      seen.push_back({kind, record.hwndOwner, text(record.lpstrTitle), filter, record.nFilterIndex,
                      text(record.lpstrInitialDir), text(record.lpstrDefExt), text(record.lpstrFile),
                      record.Flags, record.nMaxFile});
      // A cancel leaves the record untouched and does not advance next, so an empty answer also
      // cancels the dialogs that follow it. Running out of answers counts as a cancel too.
      if (next >= answers.size() || answers[next].first.empty()) return false;
      // Made exactly nMaxFile long, so the copy fills the record's buffer to its end without
      // passing it and no part of the offered name stays behind the answer.
      const std::vector<wchar_t> buffer = bufferOf(answers[next].first, record.nMaxFile);
      std::copy(buffer.begin(), buffer.end(), record.lpstrFile);
      record.nFilterIndex = answers[next].second;
      ++next;
      return true;
    });
  }

  // The filter index is left at its default, which the first dialog must turn into 1. The
  // directory is UTF-8 and has to arrive as wide text.
  static FileDialogRecord addFilesRecord() {
    FileDialogRecord record;
    record.title = "Add files...";
    record.filters = {{"*.SMC", "*.SMC"}, {"*.*", "*.*"}};
    record.initialDirectory = "C:\\roms\\caf\xc3\xa9";
    record.multiSelect = true;
    record.fileMustExist = true;
    return record;
  }

  // Changes an existing record rather than making a new one. The filter index is not touched, so a
  // record that has been through an open dialog carries its index into the save dialog.
  static void setUpForSave(FileDialogRecord& record) {
    record.title.clear();
    record.filters = {{"*.GBA", "*.GBA"}, {"*.*", "*.*"}};
    record.initialDirectory = "C:\\work";
    record.defaultExtension = "GBA";
    record.multiSelect = false;
    record.fileMustExist = false;
  }
};

TEST_F(FileDialogTest, OpenFillsTheRecordAndGivesDirectoryAndNames) {
  answerWith({{L"C:\\roms|b.smc|a.smc||", 2}});
  FileDialogRecord record = addFilesRecord();
  std::optional<OpenFileChoice> choice;
  // The dialog needs a running window as its owner, so it is opened from within the run. The
  // choice is kept outside so it can be checked once the window has ended.
  runWindow(window, events, [&] { choice = window.openFileDialog(record); });

  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->directory, "C:\\roms");
  EXPECT_THAT(choice->names, ElementsAre("b.smc", "a.smc"));
  EXPECT_EQ(record.filterIndex, 2) << "the filter the user left";

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, FileDialogKind::Open);
  EXPECT_NE(seen[0].owner, nullptr) << "owned by the main window";
  EXPECT_EQ(seen[0].title, L"Add files...");
  EXPECT_EQ(seen[0].filter, L"*.SMC|*.SMC|*.*|*.*|");
  EXPECT_EQ(seen[0].filterIndex, 1u) << "a record that never had a filter starts with the first";
  EXPECT_EQ(seen[0].initialDirectory, L"C:\\roms\\caf\u00e9");
  EXPECT_EQ(seen[0].defaultExtension, L"(none)");
  EXPECT_EQ(seen[0].offered, L"") << "the buffer starts empty";
  // Compared as a whole, so a flag too many fails as surely as one missing. Multiple selection and
  // the must-exist check come from the record's two switches.
  EXPECT_EQ(seen[0].flags,
            static_cast<DWORD>(OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
  // With multiple selection the directory and every chosen name share this one buffer, so it needs
  // far more room than a single path.
  EXPECT_GE(seen[0].bufferSize, 16384u);
}

TEST_F(FileDialogTest, TheFilterIndexOneDialogLeavesIsWhereTheNextStarts) {
  // The answers leave the indexes 2, 1 and 2. The three dialogs must therefore start at 1, 2 and
  // 1, and the shared record ends at 2.
  answerWith({{L"C:\\roms\\a.smc||", 2}, {L"C:\\out\\cart.GBA||", 1}, {L"C:\\roms\\b.smc||", 2}});
  FileDialogRecord record = addFilesRecord();
  std::string path = "Tarvos.GBA";
  runWindow(window, events, [&] {
    // A failing ASSERT leaves only this lambda, not the test. The count of seen dialogs checked
    // after the run then stops the test before it reads entries that are not there.
    ASSERT_TRUE(window.openFileDialog(record).has_value());
    setUpForSave(record);
    ASSERT_TRUE(window.saveFileDialog(record, path));
    record.title = "Add files...";
    record.filters = {{"*.SMC", "*.SMC"}, {"*.*", "*.*"}};
    record.multiSelect = true;
    record.defaultExtension.clear();
    ASSERT_TRUE(window.openFileDialog(record).has_value());
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].filterIndex, 2u) << "the save dialog starts where the open dialog was left";
  EXPECT_EQ(seen[2].filterIndex, 1u) << "and the open dialog where the save dialog was left";
  EXPECT_EQ(window.fileDialogRecord().nFilterIndex, 2u);
}

TEST_F(FileDialogTest, SaveOffersTheNameAndGivesTheChosenPathAsUtf8) {
  answerWith({{L"C:\\Ausgabe\\caf\u00e9.GBA||", 0}});
  FileDialogRecord record;
  setUpForSave(record);
  // Set to something other than the first filter, so that an index wrongly reset by the answer's 0
  // would show.
  record.filterIndex = 2;
  std::string path = "Tarvos.GBA";
  bool chosen = false;
  runWindow(window, events, [&] { chosen = window.saveFileDialog(record, path); });

  EXPECT_TRUE(chosen);
  EXPECT_EQ(path, "C:\\Ausgabe\\caf\xc3\xa9.GBA");
  EXPECT_EQ(record.filterIndex, 2) << "a dialog that reports no filter leaves the index alone";
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, FileDialogKind::Save);
  EXPECT_EQ(seen[0].title, L"(none)") << "the platform's own title";
  EXPECT_EQ(seen[0].filter, L"*.GBA|*.GBA|*.*|*.*|");
  EXPECT_EQ(seen[0].filterIndex, 2u);
  EXPECT_EQ(seen[0].initialDirectory, L"C:\\work");
  EXPECT_EQ(seen[0].defaultExtension, L"GBA");
  EXPECT_EQ(seen[0].offered, L"Tarvos.GBA");
  // Neither the must-exist flag nor the overwrite prompt is set: a save may name a new file, and
  // by default the system does not ask before replacing one.
  EXPECT_EQ(seen[0].flags, static_cast<DWORD>(OFN_EXPLORER | OFN_HIDEREADONLY));
  EXPECT_GE(seen[0].bufferSize, 512u);
}

TEST_F(FileDialogTest, ASaveThatMustNotReplaceUnaskedAsksTheSystemToConfirm) {
  answerWith({{L"C:\\Ausgabe\\notes.txt||", 0}});
  FileDialogRecord record;
  setUpForSave(record);
  record.confirmOverwrite = true;
  std::string path = "Tarvos.GBA";
  runWindow(window, events, [&] { window.saveFileDialog(record, path); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].flags, static_cast<DWORD>(OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
}

TEST_F(FileDialogTest, ACancelledDialogChangesNothing) {
  // The 2 beside each empty text must not arrive anywhere: the answerer returns before it writes
  // an index, and the record has to keep its 1.
  answerWith({{L"", 2}, {L"", 2}});
  FileDialogRecord record = addFilesRecord();
  record.filterIndex = 1;
  std::string path = "Tarvos.GBA";
  runWindow(window, events, [&] {
    EXPECT_FALSE(window.openFileDialog(record).has_value());
    setUpForSave(record);
    EXPECT_FALSE(window.saveFileDialog(record, path));
  });
  EXPECT_EQ(path, "Tarvos.GBA");
  EXPECT_EQ(record.filterIndex, 1);
}

TEST_F(FileDialogTest, ASingleChoiceDialogGivesOneFile) {
  // The answer lists two names although the dialog allows one. Only the first may come through.
  answerWith({{L"C:\\roms|a.smc|b.smc||", 1}});
  FileDialogRecord record = addFilesRecord();
  record.multiSelect = false;
  std::optional<OpenFileChoice> choice;
  runWindow(window, events, [&] { choice = window.openFileDialog(record); });
  ASSERT_TRUE(choice.has_value());
  EXPECT_THAT(choice->names, ElementsAre("a.smc"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].flags & OFN_ALLOWMULTISELECT, 0u);
}

// --- The real common dialogs, answered by typing into them -------------------------------------

// What the timer types into the file dialog once it shows: the file-name box, then OK.
std::wstring typedNames;
// The callbacks below are plain functions without a context argument in use, so what they need is
// held in these variables. This one keeps the window under test from being taken for the file
// dialog.
HWND mainWindow = nullptr;
bool answered = false;

// Returning TRUE goes on to the next window, FALSE ends the search once a dialog has been
// answered.
BOOL CALLBACK answerIfFileDialog(HWND candidate, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(candidate, name, 16);
  // An invisible candidate is passed over, so a dialog still being set up is left for a later tick
  // of the timer.
  if (candidate == mainWindow || !IsWindowVisible(candidate) || std::wstring(name) != L"#32770") return TRUE;
  // The file name box: a combo box in dialogs with history, an edit otherwise.
  HWND box = GetDlgItem(candidate, cmb13);
  if (box == nullptr) box = GetDlgItem(candidate, edt1);
  // Message boxes have the same window class but no file name box, so they are passed over here.
  if (box == nullptr) return TRUE;
  SetWindowTextW(box, typedNames.c_str());
  // Posted, not sent, so the timer's callback returns before the dialog handles its OK and closes.
  PostMessageW(candidate, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(candidate, IDOK)));
  answered = true;
  return FALSE;
}

// Runs from the message loop of the modal dialog itself, which is why a dialog that blocks its
// caller can still be answered. Until a dialog is found each tick simply searches again.
void CALLBACK answerTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  if (answered) return;
  EnumThreadWindows(GetCurrentThreadId(), &answerIfFileDialog, 0);
  // A timer made without a window gets an id of the system's choosing, so it is stopped by the id
  // handed to the callback.
  if (answered) KillTimer(nullptr, timer);
}

// These tests set no answerer, so the window shows the system's own dialogs.
class RealFileDialogTest : public FileDialogTest {
protected:
  tarvos::test::TempDir temp;

  // Types the names into the next file dialog this thread shows and confirms it.
  void typeIntoNextDialog(const std::wstring& names) {
    typedNames = names;
    mainWindow = window.dialog();
    answered = false;
    SetTimer(nullptr, 0, 100, &answerTimer);
  }
};

TEST_F(RealFileDialogTest, OpenGivesTheFilesTypedIntoTheDialogInTheirOrder) {
  // The record demands existing files, so both must be on disk or the dialog would refuse the
  // names and stay open.
  tarvos::test::writeFile(temp.file("a.smc"), {1});
  tarvos::test::writeFile(temp.file("b.smc"), {2});
  FileDialogRecord record = addFilesRecord();
  record.initialDirectory = temp.path().string();
  std::optional<OpenFileChoice> several;
  std::optional<OpenFileChoice> one;
  runWindow(window, events, [&] {
    // Several names are typed each in quotes with a space between them, the form the common dialog
    // reads as a multiple selection.
    typeIntoNextDialog(L"\"b.smc\" \"a.smc\"");
    several = window.openFileDialog(record);
    typeIntoNextDialog(L"a.smc");
    one = window.openFileDialog(record);
  });
  ASSERT_TRUE(several.has_value());
  EXPECT_EQ(several->directory, temp.path().string());
  EXPECT_THAT(several->names, ElementsAre("b.smc", "a.smc"));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->directory, temp.path().string());
  EXPECT_THAT(one->names, ElementsAre("a.smc"));
  EXPECT_EQ(record.filterIndex, 1);
}

TEST_F(RealFileDialogTest, SaveAppendsTheDefaultExtensionToANameTypedWithoutOne) {
  FileDialogRecord record;
  setUpForSave(record);
  record.initialDirectory = temp.path().string();
  std::string path = "Tarvos.GBA";
  bool chosen = false;
  runWindow(window, events, [&] {
    typeIntoNextDialog(L"cart");
    chosen = window.saveFileDialog(record, path);
  });
  EXPECT_TRUE(chosen);
  // File names are compared without regard to case; dialogs differ in the case they append.
  const auto lower = [](std::string text) {
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which bytes above 0x7F can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  EXPECT_EQ(lower(path), lower(temp.file("cart.GBA")));
}

}  // namespace
}  // namespace tarvos::win32::test
