// The settings panel: the controls of every setting of a run, made inside the main window, and
// the settings record they show.
#pragma once

#include <QObject>
#include <QStandardPaths>
#include <cstdint>
#include <string>
#include <vector>

#include "app/window_rules.h"
#include "settings/setting_table.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace tilora {

class NumberSpinBox;
class SettingsStore;

// Keeps the settings record and the controls in step through ReadControls and WriteControls,
// driven by the settings table: each row with a control names it by objectName ("countEdit",
// "monochromeCheck", ...). Each value is kept in its table range as it changes. The controls are
// children of the window given to the constructor, which places them with its layouts: the
// folder rows (folderGrid), the groups of the file, the basic and the detailed settings
// (groups), and the check box that puts the last wallpaper on the desktop (setWallpaperCheck).
// Every edit the user makes emits settingsEdited once its handler has read it into the record.
//
// Object names of the controls no setting row names: "sourceBrowseButton",
// "outputBrowseButton", "resolutionList", the spins "countSpin", "frameWidthSpin",
// "shadowDistanceSpin", "shrinkRatioSpin", "pictureLimitSpin", and "fitCheck", the check box
// that switches the fit percent of "fitPercentEdit" on and off.
class SettingsPanel : public QObject {
  Q_OBJECT

 public:
  // Makes the controls as children of |window| (Qt's parent ownership), in the tab order, and
  // connects their handlers. The record holds the defaults until Load.
  explicit SettingsPanel(QWidget* window);
  // Disconnects the boxes, whose editing ends as the window goes: no handler may run then.
  ~SettingsPanel() override;

  // Fills the lists, reads |store|'s file into the record and shows it, with the size boxes,
  // the detailed boxes and the tone boxes enabled as it says; the source folder box takes the
  // focus. No handler runs.
  void Load(const SettingsStore& store);

  // Reads every control into the settings record, in ExchangeOrder. A number box that holds no
  // number (emptied, a sign alone) leaves its field as it was, and the read returns false; no
  // message is shown. Changes made here reach no handler.
  bool ReadControls();
  // Writes every field into its control, leaving a control that already shows the value
  // untouched, and a number box being edited that holds no number yet (it is put right when
  // the editing ends); the controls are written under a QSignalBlocker, so no handler runs.
  void WriteControls();
  // Replaces the settings record with |settings|, writes it into the controls and enables the
  // controls that depend on it.
  void WriteSettings(const WallpaperSettings& settings);
  // Puts the size a run makes (rounded) into the record and the size boxes.
  void ShowRunSize(std::uint32_t width, std::uint32_t height);
  // Selects the custom row of the resolution list and puts the primary screen's size in device
  // pixels (kept in the size range) into the size boxes. Does nothing without a screen.
  void UseScreenSize();

  // The settings record, as the controls last read or wrote it.
  const WallpaperSettings& settings() const { return settings_; }
  // The record itself, for the folder checks, which tidy the folder names in place (the boxes
  // show them from their next write).
  WallpaperSettings* editableSettings() { return &settings_; }
  // The shrink-ratio box's text as the record keeps it (TakeShrinkRatioText).
  const std::string& shrinkRatioText() const { return shrinkRatioText_; }
  // Whether a row of the resolution list is selected.
  bool ResolutionRowSelected() const;

  // The folder rows: label, box and Browse button in columns 0 to 2, rows 0 and 1, column 1
  // stretching. The window adds it to its own layout, which then owns it.
  QGridLayout* folderGrid() const { return folderGrid_; }
  // The groups of the file, the basic and the detailed settings, left to right.
  const std::vector<QGroupBox*>& groups() const { return groups_; }
  // The check box that puts the last wallpaper of a run on the desktop.
  QCheckBox* setWallpaperCheck() const { return setWallpaperCheck_; }
  // The controls that take the focus, in the tab order.
  const std::vector<QWidget*>& tabOrder() const { return tabOrder_; }
  // Every line edit of the panel, the number boxes inside their spins included.
  const std::vector<QLineEdit*>& boxes() const { return boxes_; }
  // Whether |box| is the width or the height box.
  bool IsSizeBox(const QLineEdit* box) const { return box == widthEdit_ || box == heightEdit_; }

 signals:
  // The user changed a setting (typed, stepped, chose, toggled or browsed), and the record holds
  // the change.
  void settingsEdited();

 private:
  // A spin and the setting it steps.
  struct Spin {
    SettingId setting;
    NumberSpinBox* box;
  };

  void CreateControls();
  void ConnectControls();
  // Reads |box|'s number into *value; false, leaving it, when the box holds none.
  static bool ReadNumberBox(QLineEdit* box, std::uint32_t* value);
  // Whether |box| has the focus and holds no number, outside a tidying write.
  bool EditedWithoutNumber(const QLineEdit* box) const;
  void WriteNumberBox(QLineEdit* box, const QString& text);
  // The control named by |name| (a row's control), or nullptr.
  template <typename Control>
  Control* ControlNamed(const char* name) const;
  void SetSizeBoxesWritable(bool writable);
  // The fit's part of a read: 0 while its check box is clear, else the box's number in its
  // range. Returns false when the box holds no number (see ReadNumberBox).
  bool ReadFitControls();
  // The fit's part of a write. While fit is on, the box keeps a text that reads as the percent
  // (a "2" typed on the way to "25") unless |tidyBox|; while it is off, the box shows the last
  // percent of the session.
  void WriteFitControls(bool tidyBox);
  // Enables the controls that depend on other settings as ControlTakesInput says.
  void EnableDependentControls();
  // Asks for a folder for *folder, starting in it, or while it is empty in |whenEmpty| (the
  // home folder when that does not exist).
  void BrowseForFolder(std::string* folder, QStandardPaths::StandardLocation whenEmpty);

  // Handlers of the user's edits, connected in ConnectControls.
  void OnSpinStepped(SettingId id, int direction);
  void OnNumberBoxChanged(SettingId id);
  void OnNumberBoxEdited(SettingId id);
  void OnShrinkRatioChanged();
  void OnShrinkRatioEdited();
  void OnResolutionSelected();
  void OnDetailedSettingsToggled();
  void OnFitToggled();
  void OnFitPercentChanged();
  void OnFitPercentEdited();
  void OnMonochromeToggled();
  void OnSepiaToggled();
  void OnSettingChanged();

  QWidget* window_;
  WallpaperSettings settings_;
  std::string shrinkRatioText_;
  const std::vector<SettingId> exchangeOrder_ = ExchangeOrder();

  QGridLayout* folderGrid_ = nullptr;
  std::vector<QGroupBox*> groups_;
  std::vector<QWidget*> tabOrder_;
  QLineEdit* sourceFolderEdit_ = nullptr;
  QLineEdit* outputFolderEdit_ = nullptr;
  QPushButton* sourceBrowseButton_ = nullptr;
  QPushButton* outputBrowseButton_ = nullptr;
  QListWidget* resolutionList_ = nullptr;
  QLineEdit* widthEdit_ = nullptr;
  QLineEdit* heightEdit_ = nullptr;
  QComboBox* formatList_ = nullptr;
  QCheckBox* monochromeCheck_ = nullptr;
  QCheckBox* sepiaCheck_ = nullptr;
  QCheckBox* setWallpaperCheck_ = nullptr;
  QCheckBox* fitCheck_ = nullptr;
  QLineEdit* fitPercentEdit_ = nullptr;
  // The percent the fit box shows while fit is off: the last one fit had in this session.
  std::uint32_t fitPercentShown_ = kFitStartPercent;
  std::vector<Spin> spins_;
  std::vector<QLineEdit*> boxes_;
  // Every check box of the panel.
  std::vector<QCheckBox*> checks_;
  // Set while the boxes are written as the editing of one ends: none is left as typed.
  bool tidyingBoxes_ = false;
};

}  // namespace tilora
