#include "app/tilora_app.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "app/app_icon.h"
#include "app/screenshot.h"
#include "app/tilora_dlg.h"

namespace tilora {

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);  // the path may have been cut: try a larger buffer
  }
}

bool CTiloraApp::InitInstance() {
  // The program lives exactly as long as its main window.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(MakeAppIcon());
  programFolder_ = ProgramFolder();
  // The background pictures are looked for in the current directory: make it the program's
  // folder. A failure leaves the current directory as it is.
  if (!programFolder_.empty()) {
    const int changed = ::chdir(programFolder_.c_str());
    static_cast<void>(changed);
  }
  configPath_ = programFolder_ + "config.ini";

  CTiloraDlg window(configPath_);
  // A hidden aid for looking at the layout: TILORA_SCREENSHOT=file.png saves pictures of the
  // windows once they are shown and ends the program without saving the settings.
  if (const char* screenshot = std::getenv("TILORA_SCREENSHOT"); screenshot && *screenshot) {
    const QString path = QString::fromLocal8Bit(screenshot);
    QTimer::singleShot(500, &window, [&window, path] {
      SaveScreenshots(&window, path);
      window.done(QDialog::Rejected);
    });
  }
  window.exec();
  return false;
}

}  // namespace tilora
