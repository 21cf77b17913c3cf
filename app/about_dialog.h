// The about box: the program's name and version, with an OK button.
#pragma once

#include <QDialog>

namespace tilora {

// Shown modal over the main window from its menu item "バージョン情報 ティローラ(&A)...". The OK
// button is named "okButton".
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace tilora
