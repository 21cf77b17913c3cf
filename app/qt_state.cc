/*
 * Redirects the user-scope files of QSettings to a folder worked out from the environment.
 */
#include "app/qt_state.h"

#include <QSettings>
#include <QString>
#include <cstdlib>
#include <string>

#include "base/config_location.h"

namespace tilora {

void KeepQtStateInUserFolder() {
  // getenv returns null for an unset variable, which is passed on below as an empty string.
  const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string folder =
      UserConfigFolder(xdgConfigHome != nullptr ? xdgConfigHome : "", home != nullptr ? home : "");
  if (folder.empty()) return;
  const QString path = QString::fromLocal8Bit(folder.c_str());
  // QSettings keeps a separate path for each format, so both are set.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, path);
  }
}

}  // namespace tilora
