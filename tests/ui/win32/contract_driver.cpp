// The whole-window scenarios' driver on the Win32 window: the program runs as main.cpp runs it,
// the input comes as the messages the system sends, and the hooks of the window stand for the
// message boxes and the common file dialogs.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "files/wide_text.h"
#include "ui/builder_app.h"
#include "ui/win32/start_options.h"
#include "ui/win32/win32_window.h"
#include "ui/window_contract/builder_window_contract.h"
#include "window_driver.h"

namespace tarvos::win32::test {
namespace {

using tarvos::test::AskedFileDialog;
using tarvos::test::CloseBy;
using tarvos::test::FileDialogReply;
using tarvos::test::Key;
using tarvos::test::ShownMessage;

UINT virtualKey(Key key) {
  switch (key) {
    case Key::Escape:
      return VK_ESCAPE;
    case Key::Delete:
      return VK_DELETE;
    case Key::Enter:
      return VK_RETURN;
    case Key::Home:
      return VK_HOME;
  }
  return 0;
}

std::string utf8OrEmpty(const wchar_t* text) { return text == nullptr ? std::string() : toUtf8(text); }

// What the common file dialog leaves in its buffer for the reply: with several files the
// directory, then each name, every one ended by a zero character and the last followed by an
// empty name; with one file its full path. A save dialog adds the default extension to a name
// typed without one, as the system's does. Nothing when the reply holds no path.
std::optional<std::wstring> dialogBuffer(const FileDialogReply& reply, const OPENFILENAMEW& record,
                                         WORD& nameOffset) {
  if (reply.paths.empty()) return std::nullopt;
  if (reply.paths.size() == 1) {
    std::wstring path = toWide(reply.paths.front());
    const std::size_t slash = path.find_last_of(L"\\/");
    nameOffset = static_cast<WORD>(slash == std::wstring::npos ? 0 : slash + 1);
    if (record.lpstrDefExt != nullptr && path.find(L'.', nameOffset) == std::wstring::npos) {
      path += L"." + std::wstring(record.lpstrDefExt);
    }
    return path + L'\0';
  }
  const std::wstring first = toWide(reply.paths.front());
  const std::wstring directory = first.substr(0, first.find_last_of(L"\\/"));
  std::wstring buffer = directory + L'\0';
  nameOffset = static_cast<WORD>(buffer.size());
  for (const std::string& path : reply.paths) {
    const std::wstring wide = toWide(path);
    buffer += wide.substr(wide.find_last_of(L"\\/") + 1) + L'\0';
  }
  return buffer;
}

class Win32Driver final : public tarvos::test::WindowDriver {
public:
  void runProgram(const std::vector<std::string>& arguments, const std::function<void()>& steps) override {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) wide.push_back(toWide(argument));
    const StartOptions options = parseStartOptions(wide);
    EXPECT_TRUE(options.unknownOption.empty()) << toUtf8(options.unknownOption);
    std::vector<std::string> files;
    for (const std::wstring& file : options.files) files.push_back(toUtf8(file));

    window_.reset();
    window_ = std::make_unique<Win32Window>();
    Win32Window& window = *window_;
    window.setMessageBoxHook([this, &window](const MessageBoxCall& call) {
      const bool visible = window.dialog() != nullptr && IsWindowVisible(window.dialog()) != FALSE;
      messages.push_back(ShownMessage{call.text, call.caption, call.icon, visible});
    });
    window.setBeepHook([this] { ++beeps; });
    window.setFileDialogAnswerer(
        [this](FileDialogKind kind, OPENFILENAMEW& record) { return answer(kind, record); });
    bool ran = false;
    whenShown(window, [&] {
      ran = true;
      steps();
    });
    CBuilderApp app;
    app.run(window, files);
    EXPECT_TRUE(ran) << "the window never ran";
  }

  std::vector<std::string> toolkitOptions() const override { return {}; }
  // The program's file name (Tarvos.exe).
  std::string applicationName() const override { return "Tarvos"; }

  WindowLayer& window() override { return *window_; }
  std::string windowTitle() override { return toUtf8(win32::test::shownText(window_->dialog())); }
  bool running() override { return window_->running(); }
  bool waitUntil(const std::function<bool()>& condition) override { return pumpUntil(condition); }

  void click(int controlId) override { win32::test::click(*window_, controlId); }
  void clickAt(int controlId, double x, double y) override {
    HWND control = window_->control(controlId);
    RECT client{};
    GetClientRect(control, &client);
    win32::test::clickAt(control,
                         POINT{static_cast<LONG>(client.right * x), static_cast<LONG>(client.bottom * y)});
  }
  void clickRow(int row) override { win32::test::clickRow(*window_, row); }
  void retype(int controlId, const std::string& text) override {
    win32::test::retype(*window_, controlId, toWide(text));
  }
  bool focusOn(int controlId) override { return win32::test::focusOn(*window_, controlId); }
  bool hasFocus(int controlId) override { return focusedControl(*window_) == window_->control(controlId); }
  void pressKey(int controlId, Key key) override {
    win32::test::pressKey(*window_, controlId, virtualKey(key));
  }
  void closeWindow(CloseBy how) override {
    if (how == CloseBy::AltF4) {
      // What the system does for Alt+F4: a close through the system menu's command.
      SendMessageW(window_->dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      PostMessageW(window_->dialog(), WM_CLOSE, 0, 0);
    }
    pumpMessages();
  }
  void dropFiles(const std::vector<std::string>& paths) override {
    std::vector<std::wstring> wide;
    for (const std::string& path : paths) wide.push_back(toWide(path));
    win32::test::dropFiles(*window_, wide);
  }

  std::vector<std::string> labels() override {
    HWND list = window_->control(IDC_GAME_LIST);
    std::vector<std::string> rows;
    for (int i = 0; i < window_->rowCount(); ++i) {
      std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      text.resize(
          static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      rows.push_back(toUtf8(text));
    }
    return rows;
  }
  std::string shownText(int controlId) override {
    return toUtf8(win32::test::shownText(window_->control(controlId)));
  }
  bool waitCursorShown() override { return window_->waitCursorDepth() > 0; }

private:
  // Answers a file dialog as the user would, from the next reply; with none left, a cancel.
  bool answer(FileDialogKind kind, OPENFILENAMEW& record) {
    fileDialogs.push_back(
        AskedFileDialog{kind == FileDialogKind::Save, utf8OrEmpty(record.lpstrTitle),
                        (record.Flags & OFN_ALLOWMULTISELECT) != 0, (record.Flags & OFN_OVERWRITEPROMPT) != 0,
                        kind == FileDialogKind::Save ? utf8OrEmpty(record.lpstrFile) : std::string(),
                        utf8OrEmpty(record.lpstrInitialDir)});
    if (replies.empty()) return false;
    const std::optional<FileDialogReply> reply = replies.front();
    replies.pop_front();
    if (!reply) return false;
    WORD nameOffset = 0;
    const std::optional<std::wstring> buffer = dialogBuffer(*reply, record, nameOffset);
    if (!buffer || buffer->size() >= record.nMaxFile) return false;
    std::copy(buffer->begin(), buffer->end(), record.lpstrFile);
    record.lpstrFile[buffer->size()] = L'\0';
    record.nFileOffset = nameOffset;
    if (reply->filterIndex > 0) record.nFilterIndex = static_cast<DWORD>(reply->filterIndex);
    return true;
  }

  std::unique_ptr<Win32Window> window_;
};

}  // namespace
}  // namespace tarvos::win32::test

std::unique_ptr<tarvos::test::WindowDriver> tarvos::test::makeWindowDriver() {
  return std::make_unique<tarvos::win32::test::Win32Driver>();
}
