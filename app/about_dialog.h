// The about box: the program's icon beside its name, version and description, with OK.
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
