// The main window: every setting of a run in a control, the folder choosers and the Execute button.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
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
class QToolButton;

namespace tilora {

class NumberSpinBox;
class PreviewImage;

// The program's one window. It owns the settings record and keeps it and the controls in step
// through ReadControls and WriteControls, driven by the settings table: each row with a control
// names it by objectName ("countEdit", "monochromeCheck", ...). It keeps each value in its
// table range as it changes and makes the wallpapers of its Execute button on a thread of the
// run's own, showing what the run reports and handing it the settings as they change (the run
// takes them from its next wallpaper). The settings are loaded from the configuration file when the
// window is built and saved when it is closed. When its setting says so, the last wallpaper of
// a run is put on the desktop on a thread of its own, the window staying responsive meanwhile.
//
// Beside the settings, the preview area shows the last wallpaper made (its file name, size and
// seed), the canvas of the one being made while a run draws, or a preview composed in memory by
// the Preview button, which Save writes as it is.
//
// Object names of the controls no setting row names: "sourceBrowseButton",
// "outputBrowseButton", "executeButton", "previewButton", "saveButton", "openWallpaperButton",
// "showInFolderButton", "setAsWallpaperButton", "previewImage", "resolutionList", the spins
// "countSpin", "frameWidthSpin", "shadowDistanceSpin", "shrinkRatioSpin", "pictureLimitSpin", and
// "fitCheck", the check box that switches the fit percent of "fitPercentEdit" on and off.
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

  // Reads every control into the settings record, in ExchangeOrder. A number box that holds no
  // number (emptied, a sign alone) leaves its field as it was, and the read returns false; no
  // message is shown. Changes made here reach no handler.
  bool ReadControls();
  // Writes every field into its control, leaving a control that already shows the value
  // untouched, and a number box being edited that holds no number yet (it is put right when
  // the editing ends); the controls are written under a QSignalBlocker, so no handler runs.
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
  // What the preview area shows: the wallpaper, its size, the seed of its run and its number in
  // the run (from 0), and its file (absolute; empty for a preview not saved yet).
  struct ShownWallpaper {
    QImage image;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t seed = 0;
    std::uint32_t serial = 0;
    std::string path;
    SharedPixels pixels;  // a preview's pixels, until they are saved
  };
  const ShownWallpaper& shownWallpaper() const { return shown_; }
  const PreviewImage& previewImage() const { return *previewImage_; }
  // Whether the pixels of a preview are being saved now.
  bool SavingPreview() const { return saveThread_ != nullptr; }
  // Composes one wallpaper with the settings and a new seed in memory and shows it; writes
  // nothing (the Preview button).
  void StartPreview();
  // Writes the preview shown as it is under the naming of a run (the Save button); a failure
  // is shown in a box titled エラー.
  void SavePreview();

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
  // A Save has ended, written or not.
  void previewSaveFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A spin and the setting it steps.
  struct Spin {
    SettingId setting;
    NumberSpinBox* box;
  };

  void CreateControls();
  void ConnectSignals();
  void LoadInitialSettings();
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
  // Whether a row of the resolution list is selected.
  bool ResolutionRowSelected() const;
  // Reads the controls, saves the settings and ends the window as a cancel; a second
  // call does nothing.
  void CloseAndSave();

  // Handlers of the user's edits, connected in ConnectSignals.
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
  void OnExecute();
  // Starts a run of the Execute button, or with |preview| one wallpaper composed in memory.
  void StartRun(bool preview);
  void OnWallpaperComposed(quint32 serial, const QImage& image, const SharedPixels& pixels);
  void OnPreviewSaved(const SaveResult& result);
  // Shows shown_ in the preview area and enables the actions that it allows.
  void ShowWallpaper();
  void UpdateActions();
  // Shows the actions' buttons, or hides them for the progress of a run.
  void SetActionsShown(bool shown);
  void OpenShownWallpaper();
  void ShowShownWallpaperInFolder();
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
  // The run under way: its observer, the run and its thread (null between runs), what it ends
  // with, its seed (each run has a fresh one, shown with its wallpapers) and whether it is a
  // preview's.
  RunBridge* bridge_ = nullptr;
  std::unique_ptr<WallpaperRun> run_;
  QThread* runThread_ = nullptr;
  RunOutcome runOutcome_;
  std::uint32_t runSeed_ = 0;
  bool previewRun_ = false;
  // The scaled images of the run's wallpapers composed and not yet reported saved, with their
  // numbers in the run.
  std::vector<std::pair<std::uint32_t, QImage>> composed_;
  ShownWallpaper shown_;
  QThread* saveThread_ = nullptr;
  std::string lastSaved_;  // the last wallpaper of the run, as an absolute path
  bool runCancelled_ = false;
  bool running_ = false;
  bool closed_ = false;

  QLineEdit* sourceFolderEdit_ = nullptr;
  QPushButton* sourceBrowseButton_ = nullptr;
  QLineEdit* outputFolderEdit_ = nullptr;
  QPushButton* outputBrowseButton_ = nullptr;
  QPushButton* executeButton_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QToolButton* openButton_ = nullptr;
  QToolButton* showInFolderButton_ = nullptr;
  QToolButton* setAsWallpaperButton_ = nullptr;
  PreviewImage* previewImage_ = nullptr;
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
  // Every line edit of the window, the number boxes inside their spins included.
  std::vector<QLineEdit*> boxes_;
  // Set while the boxes are written as the editing of one ends: none is left as typed.
  bool tidyingBoxes_ = false;
};

}  // namespace tilora
