// The wallpaper actions: the buttons below the preview pane and the work of each on the wallpaper
// it shows (open it, show it in its folder, put it on the desktop, compose and save a preview).
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <string>
#include <vector>

#include "app/run_bridge.h"
#include "desktop/wallpaper.h"
#include "generate/output_file.h"
#include "settings/settings.h"

class QPushButton;
class QWidget;

namespace tilora {

class PreviewImage;

// Makes the buttons "openWallpaperButton", "showInFolderButton", "setAsWallpaperButton" (icons
// whose names are their tool tips), "previewButton" and "saveButton" inside the window, which
// places them; acts on what |preview| shows. Putting a wallpaper on the desktop and saving a
// preview's pixels each run on a thread of this object's own, the window staying responsive;
// their ends are told on the window's thread. The Preview and Save buttons are only told
// (previewRequested, saveRequested): composing and the folder checks are the window's.
class WallpaperActions : public QObject {
  Q_OBJECT

 public:
  // Sets |request|'s picture as the desktop's wallpaper, as SetWallpaperOfSession does (the
  // default); called off the window's thread. Tests put a stand-in here.
  using WallpaperSetter = std::function<DesktopStatus(const WallpaperRequest&, Desktop*)>;

  // Makes the buttons as children of |window| (Qt's parent ownership), which is also the parent
  // of the boxes and dialogs they open. |preview| must outlive this object.
  WallpaperActions(QWidget* window, const PreviewImage& preview);
  // Waits for a wallpaper still being put on the desktop and a save under way; a path waiting
  // its turn is dropped.
  ~WallpaperActions() override;

  // The buttons in their order on screen and in the tab order.
  const std::vector<QWidget*>& buttons() const { return buttons_; }
  // Enables each button as |idle| (no run and no save under way) and the wallpaper shown allow:
  // the file actions for a wallpaper with a file, Save for a preview's pixels, Preview whenever
  // idle.
  void UpdateEnabled(bool idle);
  // The Preview button, disabled by the window while it checks the folders of a run.
  QPushButton* previewButton() const { return previewButton_; }
  // Shows the buttons, or hides them while a run's progress takes their place.
  void SetShown(bool shown);

  // Replaces the function that puts a wallpaper on the desktop (SetWallpaperOfSession).
  void SetWallpaperSetter(WallpaperSetter setter) { wallpaperSetter_ = std::move(setter); }
  // Puts |path| on the desktop on a thread of its own; a path given while another is being set
  // waits for it, and only the newest waiting one is set.
  void SetAsWallpaper(const std::string& path);
  // Whether a wallpaper is being put on the desktop now.
  bool SettingWallpaper() const { return setting_; }
  // Writes |pixels| on a thread of its own as the first wallpaper of a run started now, in the
  // output folder and format of |settings|; previewSaved tells the outcome.
  void SavePreview(SharedPixels pixels, const WallpaperSettings& settings);
  // Whether the pixels of a preview are being saved now.
  bool SavingPreview() const { return saving_; }

 signals:
  // The Preview button was pressed.
  void previewRequested();
  // The Save button was pressed.
  void saveRequested();
  // A wallpaper could not be put on the desktop; |message| says why, in the window's words.
  void wallpaperNotSet(const QString& message);
  // A wallpaper has been put on the desktop, or has failed to be (after wallpaperNotSet).
  void wallpaperSetFinished();
  // A save of SavePreview has ended: |result| names the file written or says why none was.
  void previewSaved(const SaveResult& result);

 private:
  void OpenShownWallpaper();
  void ShowShownWallpaperInFolder();
  void OnWallpaperSet(const DesktopStatus& status);

  const PreviewImage& preview_;
  std::vector<QWidget*> buttons_;
  QWidget* openButton_ = nullptr;
  QWidget* showInFolderButton_ = nullptr;
  QWidget* setAsWallpaperButton_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  WallpaperSetter wallpaperSetter_ = [](const WallpaperRequest& request, Desktop* used) {
    return SetWallpaperOfSession(request, used);
  };
  // One thread for each kind of work, so a save never waits for a desktop's tool.
  QThreadPool settingPool_;
  QThreadPool savingPool_;
  QFutureWatcher<DesktopStatus> settingWatcher_;
  QFutureWatcher<SaveResult> savingWatcher_;
  bool setting_ = false;
  bool saving_ = false;
  std::string waitingWallpaper_;
};

}  // namespace tilora
