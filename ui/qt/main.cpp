// The program tarvos: the builder's window on Qt.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/version.h"
#include "ui/builder_app.h"
#include "ui/qt/command_line.h"
#include "ui/qt/menu_start.h"
#include "ui/qt/qt_window.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: tarvos [--from-menu] [ROM...]\n"
    "\n"
    "Opens the Tarvos window, which builds a Game Boy Advance cartridge image from SNES ROM\n"
    "files. It works in the current directory: \"tarvos.dat\", \"tarvos.ini\", the engine image\n"
    "\"tarvos.bin\" and the image \"Tarvos.GBA\" are there. ROM files named on the command line\n"
    "are added to the list, after the games it remembers, as Add files adds them.\n"
    "\n"
    "Options:\n"
    "  --from-menu  work in ~/Tarvos instead (made when missing), as the menu entry does\n"
    "  --version    show the version\n"
    "  -h, --help   show this help\n"
    "\n"
    "Without a display, use tarvos-cli.\n";

constexpr const char* kNoDisplay =
    "tarvos: no display to open the window on; use tarvos-cli to build images without one.\n";

// Qt ends the process with abort() when it cannot reach a display. While the application starts,
// its messages are held back: a fatal one ends the program with one line of our own and exit
// status 1; otherwise they are passed on once the start has succeeded.
QtMessageHandler previousHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void holdStartMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::_Exit(1);
  }
  heldMessages.emplace_back(type, text);
}

void passOnHeldMessages() {
  qInstallMessageHandler(previousHandler);
  for (const auto& [type, text] : heldMessages) {
    previousHandler(type, QMessageLogContext(), text);
  }
  heldMessages.clear();
}

// Nothing names a display or another platform, in the environment or with Qt's own options
// (-platform NAME, -display NAME, with one dash or two), so Qt could only fail.
bool noDisplayNamed(const tarvos::qt::WindowArguments& arguments) {
  if (arguments.namesDisplay) return false;
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The files as full paths, taken from the directory current at the start (a start from the menu
// changes it before the window opens).
std::vector<std::string> fullPaths(const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    paths.push_back(error ? file : full.lexically_normal().string());
  }
  return paths;
}

// TARVOS_SCREENSHOT=file.png: once the window runs, save a picture of it to that file and end
// the window without closing through the rules (nothing is written). Used for the documentation.
// failed is set when the picture could not be written, so that the run ends with a failure.
void takeScreenshotWhenRunning(tarvos::qt::QtWindow& window, bool& failed) {
  const QString path = qEnvironmentVariable("TARVOS_SCREENSHOT");
  if (path.isEmpty()) return;
  QTimer::singleShot(0, window.dialog(), [&window, &failed, path] {
    window.dialog()->activateWindow();
    if (!window.dialog()->grab().save(path, "PNG")) {
      std::fprintf(stderr, "tarvos: cannot write the screenshot %s\n", qPrintable(path));
      failed = true;
    }
    window.endDialog();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are read before Qt runs: --version, --help and a wrong option work without a
  // display.
  const tarvos::qt::WindowArguments arguments = tarvos::qt::parseWindowArguments(argc, argv);
  if (arguments.version) {
    std::printf("tarvos %.*s\n", static_cast<int>(tarvos::kVersion.size()), tarvos::kVersion.data());
    return 0;
  }
  if (arguments.help) {
    std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
    return 0;
  }
  if (!arguments.unknownOption.empty()) {
    std::fprintf(stderr, "tarvos: unknown option '%s'\nTry 'tarvos --help'.\n",
                 arguments.unknownOption.c_str());
    return 2;
  }
  if (noDisplayNamed(arguments)) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  const std::vector<std::string> files = fullPaths(arguments.files);

  previousHandler = qInstallMessageHandler(holdStartMessage);
  QApplication application(argc, argv);  // takes Qt's own options out of argv
  passOnHeldMessages();
  QApplication::setApplicationName(QStringLiteral("tarvos"));
  QApplication::setApplicationVersion(
      QString::fromUtf8(tarvos::kVersion.data(), static_cast<qsizetype>(tarvos::kVersion.size())));
#ifdef TARVOS_APP_ID
  QGuiApplication::setDesktopFileName(QStringLiteral(TARVOS_APP_ID));
#endif

  if (arguments.fromMenu) {
    const std::string problem = tarvos::qt::enterMenuWorkingDirectory();
    if (!problem.empty()) {
      QMessageBox::critical(nullptr, QStringLiteral("Tarvos"), QString::fromStdString(problem));
      return 1;
    }
  }

  // The remembered list is read on threads of its own while the window is made, which keeps
  // this thread busy for longer. Not before QApplication: that sets the locale, through which
  // the names of archive members are read.
  auto listAhead = std::make_unique<tarvos::RememberedListAhead>();
  tarvos::qt::QtWindow window;
  QApplication::setWindowIcon(window.dialog()->windowIcon());
  bool screenshotFailed = false;
  takeScreenshotWhenRunning(window, screenshotFailed);
  tarvos::CBuilderApp builder;
  const int status = builder.run(window, files, std::move(listAhead));
  return screenshotFailed ? 1 : status;
}
