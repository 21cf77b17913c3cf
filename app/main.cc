// tilora: the window program that makes collage wallpapers from a folder of pictures.

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_icon.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/qt_state.h"
#include "app/screenshot.h"
#include "app/texts.h"
#include "base/allocator_tuning.h"
#include "base/config_location.h"
#include "base/file_util.h"
#include "generate/folder_check.h"

int main(int argc, char** argv) {
  tilora::TuneAllocatorForPictures();
  // Answered before any window system is needed, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tilora %s\n", TILORA_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      const bool japanese = tilora::LanguageFromEnvironment() == tilora::WindowLanguage::kJapanese;
      std::fputs(tilora::texts::CommandLineHelpText(japanese).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  QApplication application(argc, argv);
  // A signal that ends the program (SIGINT from its terminal, SIGTERM, SIGHUP at the session's
  // end) first removes the hidden temporary file of a wallpaper or settings file being written,
  // as in tilora-cli: the program then ends with 128 + the signal, leaving no file half written.
  tilora::InstallTemporaryFileCleanup();
  QApplication::setApplicationName(QStringLiteral("tilora"));
  QApplication::setOrganizationName(QStringLiteral("tilora"));
  // The file dialogs' own state goes with the program's settings, not into ~/.config itself.
  tilora::KeepQtStateInUserFolder();
  QApplication::setApplicationVersion(QStringLiteral(TILORA_VERSION));
  // Ties the windows to the installed desktop entry (task bar grouping, the icon on Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tilora.Tilora"));
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("io.github.tilora.Tilora"), tilora::MakeAppIcon()));
  // Japanese, or English under an English locale; set before the first window is built.
  const tilora::WindowTranslations translations(tilora::LanguageFromEnvironment());

  // The settings and the back.* pictures live beside the program when it runs from its build
  // tree or a folder it was copied to, per user under $XDG_CONFIG_HOME/tilora when installed.
  const std::string programFolder = tilora::ExecutableFolder();
  const tilora::ConfigLocation location = tilora::FindConfigLocation(programFolder);
  // A program kept in its own folder works there, so relative folders in its settings keep
  // meaning what they did; an installed one stays where it was started. A failure leaves the
  // current directory as it is.
  if (!programFolder.empty() && location.userFolder.empty()) {
    const int changed = ::chdir(programFolder.c_str());
    static_cast<void>(changed);
  }
  tilora::MainWindow window(location);

  // A hidden aid for looking at the layout: TILORA_SCREENSHOT=file.png saves pictures of the
  // windows once they are shown and ends the program without saving the settings. When the
  // settings' folders can be used, a preview is composed first, so the main window shows one.
  if (const char* screenshot = std::getenv("TILORA_SCREENSHOT"); screenshot && *screenshot) {
    const QString path = QString::fromLocal8Bit(screenshot);
    auto grab = [&window, path] {
      tilora::SaveScreenshots(&window, path);
      window.done(QDialog::Rejected);
      QApplication::quit();
    };
    QTimer::singleShot(500, &window, [&window, grab] {
      tilora::WallpaperSettings settings = window.settings();
      if (tilora::CheckFolders(&settings).has_value()) {
        grab();
        return;
      }
      QObject::connect(&window, &tilora::MainWindow::runFinished, &window,
                       [grab] { QTimer::singleShot(300, grab); });
      window.StartPreview();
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
