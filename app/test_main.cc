// The window tests' entry point: a QApplication on the offscreen platform, then every test; or,
// with --window-run, the window process the tests start and signal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "base/file_util.h"

namespace {

// "--window-run CONFIG BACKGROUNDS": the window on the settings file CONFIG, with the signal
// handling of the program's main, presses its Execute button once shown and ends when the run
// has ended (status 0), unless a signal ends it first.
int RunWindowOnce(QApplication& application, const char* config, const char* backgrounds) {
  tilora::InstallTemporaryFileCleanup();
  tilora::MainWindow window(config, backgrounds);
  window.show();
  QObject::connect(&window, &tilora::MainWindow::runFinished, &application, &QApplication::quit);
  QTimer::singleShot(0, &window, [&] {
    window.findChild<QPushButton*>(QStringLiteral("executeButton"))->click();
  });
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // As in the program: its life is the main window's, not that of the last window shown.
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc == 4 && std::strcmp(argv[1], "--window-run") == 0) {
    return RunWindowOnce(application, argv[2], argv[3]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
