// The program tarvos: the builder's window on Qt.
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

#include "ui/builder_app.h"
#include "ui/qt/qt_window.h"

namespace {

// TARVOS_SCREENSHOT=file.png: once the window runs, save a picture of it to that file and end
// the window without closing through the rules (nothing is written). Used for the documentation.
void takeScreenshotWhenRunning(tarvos::qt::QtWindow& window) {
  const QString path = qEnvironmentVariable("TARVOS_SCREENSHOT");
  if (path.isEmpty()) return;
  QTimer::singleShot(0, window.dialog(), [&window, path] {
    window.dialog()->activateWindow();
    if (!window.dialog()->grab().save(path, "PNG")) {
      std::fprintf(stderr, "tarvos: cannot write the screenshot %s\n", qPrintable(path));
    }
    window.endDialog();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarvos"));
  tarvos::qt::QtWindow window;
  QApplication::setWindowIcon(window.dialog()->windowIcon());
  takeScreenshotWhenRunning(window);
  tarvos::CBuilderApp builder;
  return builder.run(window);
}
