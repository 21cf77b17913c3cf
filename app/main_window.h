// The main window: every setting of a run in a control, the folder choosers and the Execute button.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/progress_window.h"
#include "app/run_bridge.h"
#include "app/window_rules.h"
#include "base/config_location.h"
#include "desktop/wallpaper.h"
#include "generate/random.h"
#include "generate/run.h"
#include "settings/setting_table.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QThread;

namespace tilora {

class SpinArrows;

// The program's one window. It owns the settings record and keeps it and the controls in step
// through ReadControls and WriteControls, driven by the settings table: each row with a control
// names it by objectName ("countEdit", "monochromeCheck", ...). It keeps each value in its
// table range as it changes and makes the wallpapers of its Execute button on a thread of the
// run's own, showing what the run reports and handing it the settings as they change (the run
// takes them from its next wallpaper). The settings are loaded from the configuration file when the
// window is built and saved when it is closed. When its setting says so, the last wallpaper of
// a run is put on the desktop on a thread of its own, the window staying responsive meanwhile.
//
// Object names of the controls no setting row names: "sourceBrowseButton",
// "outputBrowseButton", "executeButton", "resolutionList", the spins "countSpin",
// "frameWidthSpin", "shadowDistanceSpin", "shrinkRatioSpin", "pictureLimitSpin", and "fitCheck",
// the check box that switches the fit percent of "fitPercentEdit" on and off.
class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // Sets |request|'s picture as the desktop's wallpaper, as SetWallpaperOfSession does (the
  // default); called off the window's thread. Tests put a stand-in here.
  using WallpaperSetter = std::function<DesktopStatus(const WallpaperRequest&, Desktop*)>;

  // |configPath| is the configuration file read now and written on close. |backgroundFolder|
  // is where a run looks for back.* pictures; empty means the current directory.
  explicit MainWindow(std::string configPath, std::string backgroundFolder = std::string(),
                      QWidget* parent = nullptr);
  // Reads location.readPath now; on close makes the per-user folder when the location asks
  // for it and writes location.savePath. Runs look for back.* pictures in
  // location.backgroundFolder.
  explicit MainWindow(ConfigLocation location, QWidget* parent = nullptr);
  // Waits for a wallpaper still being put on the desktop.
  ~MainWindow() override;

  // Reads every control into the settings record, in ExchangeOrder, stopping at a number box
  // that holds no number (after a warning, with the focus put back in that box) and returning
  // false. Changes made here reach no handler.
  bool ReadControls();
  // Writes every field into its control, leaving a control that already shows the value
  // untouched; the controls are written under a QSignalBlocker, so no handler runs.
  void WriteControls();

  const WallpaperSettings& settings() const { return settings_; }
  const std::string& shrinkRatioText() const { return shrinkRatioText_; }
  ProgressWindow& progressWindow() { return progress_; }

  // Replaces the settings record with |settings| and writes it into the controls.
  void WriteSettings(const WallpaperSettings& settings);
  // Shows |message| in a box titled "エラー" without an icon, modal over the window, until it
  // is answered.
  void ShowErrorBox(const std::string& message);
  // Opens the about box, modal over the window, until it is closed.
  void ShowAboutBox();
  // Selects the custom row of the resolution list and puts the primary screen's size in device
  // pixels (kept in the size range) into the size boxes. Does nothing without a screen.
  void UseScreenSize();
  // Replaces the function that puts a wallpaper on the desktop (SetWallpaperOfSession).
  void SetWallpaperSetter(WallpaperSetter setter) { wallpaperSetter_ = std::move(setter); }
  // Whether a wallpaper is being put on the desktop now.
  bool SettingWallpaper() const { return wallpaperThread_ != nullptr; }
  // Whether a run of the Execute button is under way (on its own thread).
  bool Running() const { return running_; }
  // Asks the run under way to stop (the progress window's Cancel and Esc); the wallpapers it
  // wrote stay. Does nothing without a run.
  void CancelRun();

 signals:
  // A wallpaper has been put on the desktop, or has failed to be (after its error box).
  void wallpaperSetFinished();
  // A run of the Execute button has ended, whichever way, and the button is enabled again.
  void runFinished();
  // The window has been closed and no run is still going: nothing of the window is left to
  // do. Emitted once, after the close, or at the end of a run the close interrupted.
  void sessionEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A spin and the setting it steps.
  struct Spin {
    SettingId setting;
    SpinArrows* arrows;
  };

  void CreateControls();
  void ConnectSignals();
  void LoadInitialSettings();
  bool ReadControlsInto(bool showMessages);
  bool ReadNumberBox(SettingId id, QLineEdit* box, std::uint32_t* value, bool showMessages);
  // The control named by |name| (a row's control), or nullptr.
  template <typename Control>
  Control* ControlNamed(const char* name) const;
  void SetSizeBoxesWritable(bool writable);
  // The fit's part of a read: 0 while its check box is clear, else the box's number in its
  // range. Returns false when the box holds no number (see ReadNumberBox).
  bool ReadFitControls(bool showMessages);
  // The fit's part of a write. While fit is on, the box keeps a text that reads as the percent
  // (a "2" typed on the way to "25") unless |tidyBox|; while it is off, the box shows the last
  // percent of the session.
  void WriteFitControls(bool tidyBox);
  // Enables the controls that depend on other settings as ControlTakesInput says.
  void EnableDependentControls();
  void BrowseForFolder(std::string* folder);
  // Whether a row of the resolution list is selected.
  bool ResolutionRowSelected() const;
  // Reads the controls (quietly), saves the settings and ends the window as a cancel; a second
  // call does nothing.
  void CloseAndSave();

  // Handlers of the user's edits, connected in ConnectSignals.
  void OnSpinStepped(SettingId id, int direction);
  void OnNumberBoxChanged(SettingId id);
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
  void OnExecute();
  // Hands the settings record to the run under way: it takes them from its next wallpaper.
  void HandOverSettings();
  void OnRunSizeRounded(quint32 width, quint32 height);
  void OnRunFailed(const QString& message);
  void OnWallpaperWritten(const QString& path);
  void OnRunFinished();
  // Puts |path| on the desktop on a thread of its own; a path given while another is being set
  // waits for it, and only the newest waiting one is set.
  void StartSettingWallpaper(const std::string& path);
  void OnWallpaperSet(const DesktopStatus& status);

  ConfigLocation location_;
  WallpaperSetter wallpaperSetter_ = [](const WallpaperRequest& request, Desktop* used) {
    return SetWallpaperOfSession(request, used);
  };
  QThread* wallpaperThread_ = nullptr;
  std::string waitingWallpaper_;
  WallpaperSettings settings_;
  std::string shrinkRatioText_;
  const std::vector<SettingId> exchangeOrder_ = ExchangeOrder();
  QIcon icon_;
  ProgressWindow progress_;
  // The run under way: its observer, the run and its thread (null between runs), and what it
  // ends with. The generators run on from one run to the next.
  RunBridge* bridge_ = nullptr;
  std::unique_ptr<WallpaperRun> run_;
  QThread* runThread_ = nullptr;
  RunOutcome runOutcome_;
  RandomGenerators generators_;
  std::string lastSaved_;  // the last wallpaper of the run, as an absolute path
  bool runCancelled_ = false;
  bool running_ = false;
  bool closed_ = false;

  QLineEdit* sourceFolderEdit_ = nullptr;
  QPushButton* sourceBrowseButton_ = nullptr;
  QLineEdit* outputFolderEdit_ = nullptr;
  QPushButton* outputBrowseButton_ = nullptr;
  QPushButton* executeButton_ = nullptr;
  QListWidget* resolutionList_ = nullptr;
  QLineEdit* widthEdit_ = nullptr;
  QLineEdit* heightEdit_ = nullptr;
  QComboBox* formatList_ = nullptr;
  QLineEdit* countEdit_ = nullptr;
  QCheckBox* monochromeCheck_ = nullptr;
  QCheckBox* sepiaCheck_ = nullptr;
  QCheckBox* detailedSettingsCheck_ = nullptr;
  QCheckBox* setWallpaperCheck_ = nullptr;
  QLineEdit* shrinkRatioEdit_ = nullptr;
  QCheckBox* fitCheck_ = nullptr;
  QLineEdit* fitPercentEdit_ = nullptr;
  // The percent the fit box shows while fit is off: the last one fit had in this session.
  std::uint32_t fitPercentShown_ = kFitStartPercent;
  std::vector<Spin> spins_;
};

}  // namespace tilora
