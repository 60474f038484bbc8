/*
 * Turns Enter, Escape and close requests into calls to the owner's handlers, and refuses to close
 * until end() has set the flag that closeEvent reads.
 */
#include "ui/qt/template_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace tarvos::qt {

TemplateDialog::TemplateDialog()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setSizeGripEnabled(false);
}

void TemplateDialog::end() {
  // Set before done(), so that a close event arriving from here on is accepted.
  ended_ = true;
  QDialog::done(QDialog::Rejected);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad carries KeypadModifier; masked out, it counts as plain Enter,
  // while Ctrl+Enter still falls through to ignore().
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    event->accept();
    if (onEnter) onEnter();
    return;
  }
  if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    event->accept();
    if (onEscape) onEscape();
    return;
  }
  event->ignore();
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
  if (ended_) {
    event->accept();
    return;
  }
  // The owner decides; it ends the dialog through end() when the close is to happen.
  event->ignore();
  if (onCloseRequest) onCloseRequest();
}

}  // namespace tarvos::qt
