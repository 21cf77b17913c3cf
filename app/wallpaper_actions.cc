/*
 * Acts on the wallpaper the preview shows, looking it up in preview_ at each click instead of
 * keeping a copy. Opening it and showing its folder are handed to the desktop session at once.
 * Setting it and saving pixels each go to a one-thread pool, and a QFutureWatcher brings the
 * result back to the window's thread. The flags setting_ and saving_ mark work under way; the pool
 * threads touch neither, so they need no lock. A second wallpaper waits in waitingWallpaper_,
 * while a second save is dropped.
 */
#include "app/wallpaper_actions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/preview_image.h"
#include "app/texts.h"
#include "base/config_location.h"
#include "generate/wallpaper_pixels.h"

namespace tilora {

WallpaperActions::WallpaperActions(QWidget* window, const PreviewImage& preview)
    : QObject(window), preview_(preview) {
  // The actions on the wallpaper shown, as icons whose names are their tool tips.
  auto tool = [&](const char* objectName, const char* text, const char* iconName,
                  QStyle::StandardPixmap fallback) {
    auto* widget = new QToolButton(window);
    widget->setObjectName(QString::fromLatin1(objectName));
    // The style's standard icon stands in when the icon theme has none of this name, so the button
    // is not left blank.
    widget->setIcon(
        QIcon::fromTheme(QString::fromLatin1(iconName), window->style()->standardIcon(fallback)));
    widget->setToolTip(texts::Tr(text));
    // An icon button has no text of its own, so a screen reader needs the name given here.
    widget->setAccessibleName(texts::Tr(text));
    widget->setFocusPolicy(Qt::StrongFocus);
    buttons_.push_back(widget);
    return widget;
  };
  auto button = [&](const char* objectName, const char* text) {
    auto* widget = new QPushButton(texts::Tr(text), window);
    // Push buttons in a QDialog are auto-default, so without this Enter could press one of these.
    widget->setAutoDefault(false);
    widget->setDefault(false);
    widget->setObjectName(QString::fromLatin1(objectName));
    buttons_.push_back(widget);
    return widget;
  };
  // The order of these five calls is the order of buttons_, and with it the order on screen and in
  // the tab chain.
  auto* open = tool("openWallpaperButton", texts::kOpenWallpaperButton, "document-open",
                    QStyle::SP_DialogOpenButton);
  auto* showInFolder =
      tool("showInFolderButton", texts::kShowInFolderButton, "folder-open", QStyle::SP_DirOpenIcon);
  auto* setAsWallpaper = tool("setAsWallpaperButton", texts::kSetAsWallpaperButton,
                              "preferences-desktop-wallpaper", QStyle::SP_DesktopIcon);
  previewButton_ = button("previewButton", texts::kPreviewButton);
  saveButton_ = button("saveButton", texts::kSaveButton);
  openButton_ = open;
  showInFolderButton_ = showInFolder;
  setAsWallpaperButton_ = setAsWallpaper;

  connect(previewButton_, &QPushButton::clicked, this, &WallpaperActions::previewRequested);
  connect(saveButton_, &QPushButton::clicked, this, &WallpaperActions::saveRequested);
  connect(open, &QToolButton::clicked, this, &WallpaperActions::OpenShownWallpaper);
  connect(showInFolder, &QToolButton::clicked, this, &WallpaperActions::ShowShownWallpaperInFolder);
  connect(setAsWallpaper, &QToolButton::clicked, this, [this] {
    const std::string& path = preview_.shownWallpaper().path;
    if (!path.empty()) SetAsWallpaper(path);
  });

  settingPool_.setMaxThreadCount(1);
  savingPool_.setMaxThreadCount(1);
  // Each end is told on the window's thread, once its thread's work has returned. The thread is
  // let go then (waitForDone waits only for it to end), so the next work has a thread started
  // after it was handed over: the hand-over ThreadSanitizer can see.
  connect(&settingWatcher_, &QFutureWatcher<DesktopStatus>::finished, this, [this] {
    settingPool_.waitForDone();
    OnWallpaperSet(settingWatcher_.result());
  });
  connect(&savingWatcher_, &QFutureWatcher<SaveResult>::finished, this, [this] {
    savingPool_.waitForDone();
    // Cleared before the signal, so a receiver sees SavingPreview() false and can start the next
    // save at once.
    saving_ = false;
    emit previewSaved(savingWatcher_.result());
  });
}

WallpaperActions::~WallpaperActions() {
  // The finished notices arrive through the event loop, which does not run here, so work that ends
  // during these waits emits no signal.
  waitingWallpaper_.clear();
  settingPool_.waitForDone();
  savingPool_.waitForDone();
}

void WallpaperActions::UpdateEnabled(bool idle) {
  const ShownWallpaper& shown = preview_.shownWallpaper();
  const bool file = idle && !shown.path.empty();
  openButton_->setEnabled(file);
  showInFolderButton_->setEnabled(file);
  setAsWallpaperButton_->setEnabled(file);
  previewButton_->setEnabled(idle);
  saveButton_->setEnabled(idle && shown.pixels != nullptr);
}

void WallpaperActions::SetShown(bool shown) {
  for (QWidget* button : buttons_) button->setVisible(shown);
}

void WallpaperActions::OpenShownWallpaper() {
  const std::string& path = preview_.shownWallpaper().path;
  if (path.empty()) return;
  // fromLocalFile keeps characters such as '#' in a file name from being read as URL syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// The file manager of the session shows the file selected in its folder when it offers the
// freedesktop.org file manager interface; otherwise the folder is opened.
void WallpaperActions::ShowShownWallpaperInFolder() {
  const std::string& shownPath = preview_.shownWallpaper().path;
  if (shownPath.empty()) return;
  const QString path = QString::fromStdString(shownPath);
  static const QString kService = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus this stays null and the folder is opened instead.
  const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  // A file manager that is not running still counts if the bus can start it on demand. A failed
  // query yields false or an empty list, which also leads to the folder.
  if (names != nullptr && (names->isServiceRegistered(kService).value() ||
                           names->activatableServiceNames().value().contains(kService))) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // send only queues the message and waits for no reply, so the window is not held up; true
    // means queued, not shown.
    if (bus.send(call)) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(
      QString::fromStdString(std::filesystem::path(shownPath).parent_path().string())));
}

// With A being set, a call for B and then one for C leave only C waiting, since each call
// overwrites the last. OnWallpaperSet starts C once A has ended.
void WallpaperActions::SetAsWallpaper(const std::string& path) {
  if (setting_) {
    waitingWallpaper_ = path;
    return;
  }
  setting_ = true;
  WallpaperRequest request;
  request.path = path;
  // The lambda holds its own copies of the setter and the request, so a later SetWallpaperSetter
  // does not affect work already started.
  settingWatcher_.setFuture(QtConcurrent::run(&settingPool_, [setter = wallpaperSetter_, request] {
    Desktop used = Desktop::kNone;
    return setter(request, &used);
  }));
}

void WallpaperActions::OnWallpaperSet(const DesktopStatus& status) {
  // Must come before the waiting path is started, or SetAsWallpaper would only queue that path
  // again.
  setting_ = false;
  if (!status.ok())
    emit wallpaperNotSet(QString::fromStdString(texts::WallpaperNotSetText(status)));
  if (!waitingWallpaper_.empty()) {
    // Taken into a local because SetAsWallpaper receives a reference, and the member is emptied
    // before the call. When a next one starts here, receivers of wallpaperSetFinished still see
    // SettingWallpaper() true.
    const std::string next = std::move(waitingWallpaper_);
    waitingWallpaper_.clear();
    SetAsWallpaper(next);
  }
  emit wallpaperSetFinished();
}

void WallpaperActions::SavePreview(SharedPixels pixels, const WallpaperSettings& settings) {
  // A call refused here emits no previewSaved, so a caller must not wait for one.
  if (saving_ || pixels == nullptr) return;
  saving_ = true;
  // The start time and the state folder are captured on the calling thread, so the time is that of
  // the request and not of the write. The settings are copied, so later edits in the window do not
  // reach this save.
  savingWatcher_.setFuture(
      QtConcurrent::run(&savingPool_, [pixels = std::move(pixels), settings,
                                       start = static_cast<std::int64_t>(std::time(nullptr)),
                                       record = FindStateFolder()] {
        return SaveWallpaperPixels(*pixels, start, 0, settings, record);
      }));
}

}  // namespace tilora
