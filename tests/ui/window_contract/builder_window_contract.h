#pragma once
// Whole runs of the builder on a real window, written once for every platform's window: the
// scenarios act as the user would (clicks, keys, a drop, answers to the file dialogs and message
// boxes) through a WindowDriver, and check what the window shows and the files the run leaves on
// disk. Each platform's test program supplies its driver with makeWindowDriver().
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/window_layer.h"

namespace tarvos::test {

// A message box the window showed, as the rules asked for it (the caption is the one shown).
struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  bool overTheWindow = false;  // whether the window was on the screen when it showed
};

// A file dialog the window asked for, read back from what the platform's dialog was given.
struct AskedFileDialog {
  bool save = false;
  std::string title;  // empty: the platform's default
  bool multiSelect = false;
  bool confirmOverwrite = false;
  std::string offeredName;  // save: the name the dialog starts with
  std::string initialDirectory;
};

// What the user does in a file dialog: the full paths (UTF-8) of the files chosen or the name
// typed, as the platform's dialog would give them, and the filter left selected (0: unchanged).
struct FileDialogReply {
  std::vector<std::string> paths;
  int filterIndex = 0;
};

enum class Key { Escape, Delete, Enter, Home };
// The ways of closing the window other than a key: Alt+F4 (the window manager's or the
// system's close request) and the close box of the title bar.
enum class CloseBy { AltF4, CloseBox };

// Runs the program on one platform's window and sends that window the input a user would.
// Texts are UTF-8 as the window shows them, except the window's own getText, which is 8-bit.
class WindowDriver {
public:
  virtual ~WindowDriver() = default;

  // Runs the program in the current directory on a fresh window, with the arguments that follow
  // the program's name read as the program reads them. The steps run once the window shows; if
  // they leave it running, it is ended after them, so that a failing test cannot hang.
  virtual void runProgram(const std::vector<std::string>& arguments, const std::function<void()>& steps) = 0;
  // Options the platform's toolkit takes for itself, which the program passes over.
  virtual std::vector<std::string> toolkitOptions() const = 0;
  // The program's name, the caption of a message box asked for without one of its own.
  virtual std::string applicationName() const = 0;

  // The window of the running program (after a run, the window of the last run).
  virtual WindowLayer& window() = 0;
  virtual std::string windowTitle() = 0;
  // Whether the window is still on the screen.
  virtual bool running() = 0;
  // Handles the window's events until the condition holds or a time limit passes; gives it.
  virtual bool waitUntil(const std::function<bool()>& condition) = 0;
  bool waitUntilEnded() {
    return waitUntil([this] { return !running(); });
  }

  // A left click in the middle of a button or check box.
  virtual void click(int controlId) = 0;
  // A left click at a point of a control, given as fractions of its width and height.
  virtual void clickAt(int controlId, double x, double y) = 0;
  virtual void clickRow(int row) = 0;
  // Replaces an edit's text as the user does: into the edit, select all, type the characters.
  virtual void retype(int controlId, const std::string& text) = 0;
  // Gives the focus to a control as the user does; gives whether it has it.
  virtual bool focusOn(int controlId) = 0;
  virtual bool hasFocus(int controlId) = 0;
  // A key pressed and released while the control has the keyboard.
  virtual void pressKey(int controlId, Key key) = 0;
  virtual void closeWindow(CloseBy how) = 0;
  // Drags files (full UTF-8 paths) onto the game list and drops them there.
  virtual void dropFiles(const std::vector<std::string>& paths) = 0;

  // The game list's rows as shown.
  virtual std::vector<std::string> labels() = 0;
  // The text a control shows.
  virtual std::string shownText(int controlId) = 0;
  virtual bool waitCursorShown() = 0;

  // What the runs showed and asked for, kept across runs.
  std::vector<ShownMessage> messages;
  int beeps = 0;
  std::vector<AskedFileDialog> fileDialogs;
  // The answers to the file dialogs, in order; with none left (or nullopt) a dialog is cancelled.
  std::deque<std::optional<FileDialogReply>> replies;
};

// The platform's driver; each test program that runs the scenarios defines it.
std::unique_ptr<WindowDriver> makeWindowDriver();

class BuilderWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The path of name in a folder of the working directory, with the platform's separator.
  std::string inFolder(const std::string& folder, const std::string& name) const;
  // Writes a game into a folder of the working directory; gives its full path.
  std::string makeRom(const std::string& folder, const std::string& name, int seed) const;
  void rememberList(const std::vector<std::string>& paths, bool ticked = true) const;

  // Runs the program with the steps acting once the window shows.
  void runProgram(const std::function<void()>& steps, const std::vector<std::string>& arguments = {}) {
    driver->runProgram(arguments, steps);
  }
  WindowLayer& window() { return driver->window(); }
  std::vector<std::string> labels() { return driver->labels(); }

  TempDir temp;
  std::unique_ptr<WindowDriver> driver;

private:
  std::filesystem::path previousDirectory_;
};

}  // namespace tarvos::test
