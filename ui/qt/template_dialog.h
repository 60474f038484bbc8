#pragma once
// The top-level window of the builder. Keys and close requests become calls to the handlers set
// by its owner; the window itself never ends on its own: only end() lets it close.
#include <QDialog>

#include <functional>

namespace tarvos::qt {

class TemplateDialog final : public QDialog {
public:
  TemplateDialog();

  std::function<void()> onEnter;         // Enter or Return, wherever the focus is
  std::function<void()> onEscape;        // the Escape key
  std::function<void()> onCloseRequest;  // close box, system menu, Alt+F4

  // Ends the modal run; from now on a close request closes the window.
  void end();
  bool ended() const { return ended_; }

  // Nothing but end() finishes the dialog.
  void accept() override {}
  void reject() override {}

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  bool ended_ = false;
};

}  // namespace tarvos::qt
