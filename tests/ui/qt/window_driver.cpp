/*
 * Acts on a modal window from inside its own event loop. Steps are queued before runModal blocks,
 * a timer runs them there, and control comes back once the dialog has ended. The input helpers
 * send their events directly to one widget.
 */
#include "window_driver.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace tarvos::qt::test {

void whenShown(QtWindow& window, const std::function<void()>& steps) {
  // The zero timer waits for an event loop, here the one runModal starts. The steps are copied,
  // but the window is held by reference and must outlive the timer.
  QTimer::singleShot(0, window.dialog(), [&window, steps] {
    QDialog* dialog = window.dialog();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << "the window never became active";
    steps();
    // Steps that closed the window themselves have already hidden it, so it is not ended twice.
    if (dialog->isVisible()) window.endDialog();
  });
}

void runWindow(QtWindow& window, WindowEvents& events, const std::function<void()>& steps) {
  bool stepsRan = false;
  whenShown(window, [&] {
    stepsRan = true;
    steps();
  });
  window.runModal(events);
  // Fails a run that returned before the timer fired, when no step checked anything.
  EXPECT_TRUE(stepsRan);
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void clickAt(QWidget* widget, QPoint point) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

void clickRow(QtWindow& window, int row) {
  QListWidget* list = window.gameList();
  // Item rectangles are in viewport coordinates, hence the click on the viewport below.
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void dropFiles(QtWindow& window, const QStringList& urls) {
  QMimeData mime;
  QList<QUrl> list;
  for (const QString& url : urls) list << QUrl(url);
  mime.setUrls(list);
  QWidget* viewport = window.gameList()->viewport();
  const QPoint where = viewport->rect().center();
  QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns only after the event is handled, so the mime data on the stack outlives both
  // events.
  QApplication::sendEvent(viewport, &enter);
  QDropEvent drop(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
}

void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // For example 'é' is 0xE9, past 0x80, and is sent as text on an unknown key.
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

bool focusOn(QWidget* widget) {
  widget->setFocus(Qt::OtherFocusReason);
  // Handles events while waiting; false means the focus had not arrived by the timeout.
  return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
}

}  // namespace tarvos::qt::test
