// tilora: the window program that makes collage wallpapers from a folder of pictures.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/app_icon.h"
#include "app/main_window.h"
#include "app/screenshot.h"
#include "base/file_util.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setWindowIcon(tilora::MakeAppIcon());

  // The background pictures are looked for in the current directory: make it the program's
  // folder, where config.ini lives too. A failure leaves the current directory as it is.
  const std::string programFolder = tilora::ExecutableFolder();
  if (!programFolder.empty()) {
    const int changed = ::chdir(programFolder.c_str());
    static_cast<void>(changed);
  }
  const std::string configPath = programFolder.empty()
                                     ? std::string("config.ini")
                                     : tilora::JoinPath(programFolder, "config.ini");
  tilora::MainWindow window(configPath);

  // A hidden aid for looking at the layout: TILORA_SCREENSHOT=file.png saves pictures of the
  // windows once they are shown and ends the program without saving the settings.
  if (const char* screenshot = std::getenv("TILORA_SCREENSHOT"); screenshot && *screenshot) {
    const QString path = QString::fromLocal8Bit(screenshot);
    QTimer::singleShot(500, &window, [&window, path] {
      tilora::SaveScreenshots(&window, path);
      window.done(QDialog::Rejected);
      QApplication::quit();
    });
  }
  // The program lives exactly as long as its main window, and a run the window's close
  // interrupted finishes first (its error boxes still need an event loop).
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&window, &tilora::MainWindow::sessionEnded, &application, &QApplication::quit);
  window.show();
  window.activateWindow();
  return application.exec();
}
