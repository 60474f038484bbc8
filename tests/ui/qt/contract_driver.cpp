// The whole-window scenarios' driver on the Qt window: the program runs as main.cpp runs it, the
// input comes as Qt's test events, and the hooks of the window stand for the message boxes and
// file dialogs.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "ui/builder_app.h"
#include "ui/qt/command_line.h"
#include "ui/qt/qt_window.h"
#include "ui/window_contract/builder_window_contract.h"
#include "window_driver.h"

namespace tarvos::qt::test {
namespace {

using tarvos::test::AskedFileDialog;
using tarvos::test::CloseBy;
using tarvos::test::FileDialogReply;
using tarvos::test::Key;
using tarvos::test::ShownMessage;

// Drives the Qt window for the shared scenarios: a run parses the arguments, builds a fresh
// window, answers its message boxes, beeps and file dialogs through hooks, and lets the
// application run while the scenario's steps act on the shown window. The steps reach controls by
// id, which become widgets that receive mouse and key events. What the hooks see is kept in
// records inherited from the shared driver, where the scenario checks it. runProgram has to come
// before the other calls that touch the window, since it creates it.
Qt::Key qtKey(Key key) {
  switch (key) {
    case Key::Escape:
      return Qt::Key_Escape;
    case Key::Delete:
      return Qt::Key_Delete;
    case Key::Enter:
      return Qt::Key_Return;
    case Key::Home:
      return Qt::Key_Home;
  }
  return Qt::Key_unknown;
}

class QtDriver final : public tarvos::test::WindowDriver {
public:
  // Blocks until the application's run ends; the steps are called from inside it, once the window
  // shows. The arguments get a program name in front, as argv has one, and the pointers borrow the
  // strings of `arguments`, which outlive the parsing.
  void runProgram(const std::vector<std::string>& arguments, const std::function<void()>& steps) override {
    std::vector<const char*> argv = {"tarvos"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const WindowArguments parsed = parseWindowArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(parsed.unknownOption.empty()) << parsed.unknownOption;

    // make_unique builds the new window before the assignment drops the old one, so the reset
    // keeps two from existing at once.
    window_.reset();
    window_ = std::make_unique<QtWindow>();
    QtWindow& window = *window_;
    window.setMessageBoxHook([this, &window](const MessageBoxCall& call) {
      // Visibility is taken at the moment of the call, so a scenario can tell a message during
      // start-up from one over the open window.
      messages.push_back(ShownMessage{call.text, call.caption, call.icon, window.dialog()->isVisible()});
    });
    window.setBeepHook([this] { ++beeps; });
    window.setFileDialogAnswerer([this](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
      // The request is recorded before a reply is looked for, so a dialog that ends up cancelled
      // is still on record.
      fileDialogs.push_back(AskedFileDialog{
          request.kind == FileDialogRequest::Kind::Save, request.record.title, request.record.multiSelect,
          request.record.confirmOverwrite, request.offeredPath, request.record.initialDirectory});
      // Running out of replies and a queued empty reply both cancel; the empty one also uses up
      // its place in the queue.
      if (replies.empty()) return std::nullopt;
      const std::optional<FileDialogReply> reply = replies.front();
      replies.pop_front();
      if (!reply) return std::nullopt;
      return FileDialogAnswer{reply->paths, reply->filterIndex};
    });
    bool ran = false;
    whenShown(window, [&] {
      ran = true;
      steps();
    });
    CBuilderApp app;
    app.run(window, parsed.files);
    EXPECT_TRUE(ran) << "the window never showed";
  }

  // Qt takes these out of the arguments itself; the program must pass them over.
  std::vector<std::string> toolkitOptions() const override { return {"-style", "fusion"}; }
  // The program's file name.
  std::string applicationName() const override { return "tarvos"; }

  WindowLayer& window() override { return *window_; }
  std::string windowTitle() override { return window_->dialog()->windowTitle().toStdString(); }
  bool running() override { return window_->dialog()->isVisible(); }
  bool waitUntil(const std::function<bool()>& condition) override { return QTest::qWaitFor(condition); }

  void click(int controlId) override { qt::test::click(widget(controlId)); }
  // x and y are fractions of the control's size: 0.5 and 0.25 on a 16 x 40 control give the point
  // (8, 10), the middle of its upper half.
  void clickAt(int controlId, double x, double y) override {
    QWidget* control = widget(controlId);
    qt::test::clickAt(
        control, QPoint(static_cast<int>(control->width() * x), static_cast<int>(control->height() * y)));
  }
  void clickRow(int row) override { qt::test::clickRow(*window_, row); }
  // Ctrl+A selects the old text, so the first typed character replaces it; the edit's own input
  // rules apply to what is typed.
  void retype(int controlId, const std::string& text) override {
    QWidget* edit = widget(controlId);
    qt::test::click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    typeText(edit, QString::fromStdString(text));
  }
  bool focusOn(int controlId) override { return qt::test::focusOn(widget(controlId)); }
  bool hasFocus(int controlId) override { return QApplication::focusWidget() == widget(controlId); }
  void pressKey(int controlId, Key key) override {
    QTest::keyClick(widget(controlId), qtKey(key));
    QApplication::processEvents();
  }
  void closeWindow(CloseBy how) override {
    if (how == CloseBy::AltF4) {
      // What the window manager does for Alt+F4: a close request to the window.
      QCloseEvent close;
      QApplication::sendEvent(window_->dialog(), &close);
    } else {
      // windowHandle() is null until the native window exists, so this needs a window that has
      // been shown.
      window_->dialog()->windowHandle()->close();
    }
  }
  void dropFiles(const std::vector<std::string>& paths) override {
    QStringList urls;
    for (const std::string& path : paths)
      urls << QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    qt::test::dropFiles(*window_, urls);
  }

  std::vector<std::string> labels() override {
    std::vector<std::string> rows;
    QListWidget* list = window_->gameList();
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
  }
  std::string shownText(int controlId) override {
    QWidget* control = widget(controlId);
    if (const auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
    if (const auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    ADD_FAILURE() << "control " << controlId << " shows no text of its own";
    return {};
  }
  bool waitCursorShown() override { return QApplication::overrideCursor() != nullptr; }

private:
  QWidget* widget(int controlId) const {
    QWidget* control = controlId == IDC_GAME_LIST ? window_->gameList() : window_->control(controlId);
    EXPECT_NE(control, nullptr) << "no control " << controlId;
    return control;
  }

  // Kept after a run so that its rows and texts can still be read; the next runProgram replaces
  // it.
  std::unique_ptr<QtWindow> window_;
};

}  // namespace
}  // namespace tarvos::qt::test

std::unique_ptr<tarvos::test::WindowDriver> tarvos::test::makeWindowDriver() {
  return std::make_unique<tarvos::qt::test::QtDriver>();
}
