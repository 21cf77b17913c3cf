// The main window: every setting of a run in a control, the folder choosers and the Execute button.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <string>

#include "app/progress_dialog.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tilora {

class SpinArrows;

// The program's one window. It owns the settings record, keeps it and the controls in step
// through UpdateData, enforces each value's range as it changes, and makes the wallpapers of its
// Execute button on its own thread, showing what the run reports. The settings are loaded from
// the configuration file when the window is built and saved when it is closed.
class CTiloraDlg : public QDialog {
  Q_OBJECT

 public:
  // |configPath| is the configuration file read now and written on close. |backgroundFolder|
  // is where a run looks for back.* pictures; empty means the current directory.
  explicit CTiloraDlg(std::string configPath, std::string backgroundFolder = std::string(),
                      QWidget* parent = nullptr);
  ~CTiloraDlg() override;

  // The exchange: true reads every control into the fields, in exchange order, stopping at a
  // number box that holds no number (after a message, with the focus put back in that box) and
  // returning false; false writes every field into its control, leaving a control that already
  // shows the value untouched. Changes made here reach no handler.
  bool UpdateData(bool saveAndValidate = true);

  // The control with dialog ID |id| (control_ids.h), or nullptr. The window owns it.
  QWidget* GetDlgItem(int id) const;

  const WallpaperSettings& settings() const { return settings_; }
  const std::string& shrinkRatioText() const { return shrinkRatioText_; }
  CProgressDialog& progressDialog() { return progress_; }

  // Handlers, as the handler table connects them.
  void OnVScroll(int scrollCode, int spinId);
  void OnNumberBoxChanged(int boxId);
  void OnShrinkRatioChanged();
  void OnShrinkRatioEdited();
  void OnResolutionSelected();
  void OnDetailedSettings();
  void OnMonochrome();
  void OnSepia();
  void OnSettingChanged();
  void OnBrowseSource();
  void OnBrowseOutput();
  void OnExecute();
  // Opens the about box for the about item (any id from 16 to 31).
  void OnSysCommand(unsigned id);
  // Reads every control (quietly), saves the settings and ends the window as a cancel.
  void OnClose();

  // Replaces the settings record with |settings| and writes it into the controls
  // (UpdateData(false)).
  void WriteSettings(const WallpaperSettings& settings);
  // Shows |message| in a box titled "エラー" without an icon, modal over the window, until it
  // is answered.
  void ShowErrorBox(const std::string& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CreateControls();
  void ConnectMessageMap();
  void OnInitDialog();
  bool ReadControls(bool showMessages);
  bool ReadNumberBox(int boxId, std::uint32_t* value, bool showMessages);
  void SetSizeBoxesWritable(bool writable);
  void BrowseForFolder(std::string* folder);
  // Whether a row of the resolution list is selected.
  bool ResolutionRowSelected() const;

  QLineEdit* Edit(int id) const;
  QCheckBox* Check(int id) const;

  std::string configPath_;
  std::string backgroundFolder_;
  WallpaperSettings settings_;
  std::string shrinkRatioText_;
  QIcon icon_;
  CProgressDialog progress_;
  bool running_ = false;
  bool closed_ = false;

  std::map<int, QWidget*> controls_;
  QListWidget* resolutionList_ = nullptr;
  QComboBox* formatList_ = nullptr;
  QPushButton* executeButton_ = nullptr;
};

}  // namespace tilora
