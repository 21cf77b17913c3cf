// The main window: the settings panel, the Execute button, the preview pane with its actions, and
// the progress of a run, laid out and wired together.
#pragma once

#include <QDialog>
#include <string>

#include "app/preview_image.h"
#include "app/progress_window.h"
#include "app/settings_store.h"
#include "app/wallpaper_actions.h"
// The rules of its controls, for the code that drives the window.
#include "app/window_rules.h"
#include "base/config_location.h"
#include "settings/settings.h"

class QMenu;
class QPushButton;

namespace tilora {

class RunController;
class SettingsPanel;

// The program's one window. Its parts each have one job: the settings panel (SettingsPanel, the
// controls of every setting and the record they show), the run controller (RunController, the
// run of the Execute or the Preview button on a thread of its own, handed the settings as they
// change), the preview pane (PreviewImage: the last wallpaper made, the canvas of the one being
// made while a run draws, or a preview composed in memory) and the actions on what it shows
// (WallpaperActions). The window lays them out, wires them together, and keeps the keys, the
// context menus and the close: the settings are loaded from the configuration file
// (SettingsStore) when the window is built and saved when it is closed. When its setting says
// so, the last wallpaper of a run is put on the desktop.
//
// Object names besides the settings panel's and the actions': "executeButton" and
// "previewImage".
class MainWindow : public QDialog {
  Q_OBJECT

 public:
  using WallpaperSetter = WallpaperActions::WallpaperSetter;
  using ShownWallpaper = tilora::ShownWallpaper;

  // |configPath| is the configuration file read now and written on close. |backgroundFolder|
  // is where a run looks for back.* pictures; empty means the current directory.
  explicit MainWindow(std::string configPath, std::string backgroundFolder = std::string(),
                      QWidget* parent = nullptr);
  // Reads location.readPath now; on close makes the per-user folder when the location asks
  // for it and writes location.savePath. Runs look for back.* pictures in
  // location.backgroundFolder.
  explicit MainWindow(ConfigLocation location, QWidget* parent = nullptr);
  // Stops a run still going and waits for it, for a wallpaper still being put on the desktop
  // and for a save under way (the parts' own destructors, as the window's children).
  ~MainWindow() override;

  // Reads every control into the settings record (SettingsPanel::ReadControls); false when a
  // number box holds no number.
  bool ReadControls();
  // Writes the settings record into the controls (SettingsPanel::WriteControls).
  void WriteControls();
  // Replaces the settings record with |settings| and shows it (SettingsPanel::WriteSettings).
  void WriteSettings(const WallpaperSettings& settings);
  // The settings record, as the controls last read or wrote it.
  const WallpaperSettings& settings() const;
  // The shrink-ratio box's text as the record keeps it.
  const std::string& shrinkRatioText() const;
  // Puts the primary screen's size into the custom size (SettingsPanel::UseScreenSize).
  void UseScreenSize();
  // The progress of a run: inside the window, or a window of its own after a close mid-run.
  ProgressWindow& progressWindow() { return progress_; }

  // Shows |message| in a box titled "エラー" without an icon, modal over the window, until it
  // is answered.
  void ShowErrorBox(const std::string& message);
  // Opens the about box, modal over the window, until it is closed.
  void ShowAboutBox();
  // Replaces the function that puts a wallpaper on the desktop (SetWallpaperOfSession).
  void SetWallpaperSetter(WallpaperSetter setter);
  // Whether a wallpaper is being put on the desktop now.
  bool SettingWallpaper() const { return actions_->SettingWallpaper(); }
  // Whether a run of the Execute or the Preview button is under way (on its own thread).
  bool Running() const;
  // What the preview pane shows.
  const ShownWallpaper& shownWallpaper() const { return previewImage_->shownWallpaper(); }
  // The preview pane.
  const PreviewImage& previewImage() const { return *previewImage_; }
  // Whether the pixels of a preview are being saved now.
  bool SavingPreview() const { return actions_->SavingPreview(); }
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
  // A run of the Execute or the Preview button has ended, whichever way, and the buttons are
  // enabled again.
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
  void LayOut();
  void ConnectParts();
  // Starts a run of the Execute button, or with |preview| one wallpaper composed in memory.
  void StartRun(bool preview);
  void OnRunFinished(const std::string& lastWritten, bool cancelled);
  void OnPreviewSaved(const SaveResult& result);
  // Shows |wallpaper| in the preview pane and enables the actions it allows.
  void ShowWallpaper(const ShownWallpaper& wallpaper);
  // Enables the actions as the run, the save and the wallpaper shown allow.
  void UpdateActions();
  // Adds the about item to |menu|, after the screen's size item with |offerScreenSize| (the
  // background's menu and the size boxes'), opens it at |position| and does what is chosen.
  void ExecContextMenu(QMenu* menu, const QPoint& position, bool offerScreenSize);
  // Reads the controls, saves the settings and ends the window as a cancel; a second
  // call does nothing.
  void CloseAndSave();

  SettingsStore store_;
  ProgressWindow progress_;
  SettingsPanel* settingsPanel_ = nullptr;
  QPushButton* executeButton_ = nullptr;
  PreviewImage* previewImage_ = nullptr;
  WallpaperActions* actions_ = nullptr;
  RunController* runController_ = nullptr;
  bool closed_ = false;
};

}  // namespace tilora
