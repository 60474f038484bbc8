// Runs the GoogleTest tests of the Qt window inside one QApplication. Without a display the
// tests run on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarvos"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
