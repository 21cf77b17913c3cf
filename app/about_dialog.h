// The about box: the program's name and version, with an OK button.
#pragma once

#include <QDialog>

namespace tilora {

// Shown modal over the main window from the about item of its context menus, or F1. It shows
// the version of the build (TILORA_VERSION) as "versionText"; the OK button is named "okButton".
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace tilora
