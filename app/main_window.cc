#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/run_controller.h"
#include "app/settings_panel.h"
#include "app/texts.h"

namespace tilora {

MainWindow::MainWindow(std::string configPath, std::string backgroundFolder, QWidget* parent)
    : MainWindow(LocationOfFile(std::move(configPath), std::move(backgroundFolder)), parent) {}

MainWindow::MainWindow(ConfigLocation location, QWidget* parent)
    : QDialog(parent, Qt::Window), store_(std::move(location)), progress_(this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(texts::Tr(texts::kProgramName));
  // The parts are made top to bottom, as they appear; LayOut puts their controls in the tab
  // order.
  settingsPanel_ = new SettingsPanel(this);
  executeButton_ = new QPushButton(texts::Tr(texts::kExecuteButton), this);
  executeButton_->setAutoDefault(false);
  executeButton_->setDefault(false);
  executeButton_->setObjectName(QStringLiteral("executeButton"));
  // The preview pane, beside the groups: it takes the room the window is given beyond their
  // own, and shrinks to a thumbnail in the smallest window.
  previewImage_ = new PreviewImage(this);
  previewImage_->setObjectName(QStringLiteral("previewImage"));
  previewImage_->setAccessibleName(texts::Tr(texts::kPreviewName));
  actions_ = new WallpaperActions(this, *previewImage_);
  runController_ = new RunController(store_.location().backgroundFolder, this);
  LayOut();
  ConnectParts();
  setWindowIcon(MakeAppIcon());
  UpdateActions();
  settingsPanel_->Load(store_);
}

MainWindow::~MainWindow() {
  // The focus leaving a box as the window goes ends its editing: no handler may run then.
  for (QLineEdit* box : settingsPanel_->boxes()) box->disconnect(this);
  // A run still going when the window goes (the program ending otherwise than by the window's
  // close) is stopped; the files it wrote stay. The parts wait for their threads as they go.
  runController_->Cancel();
}

void MainWindow::LayOut() {
  QGridLayout* folders = settingsPanel_->folderGrid();
  folders->addWidget(executeButton_, 0, 3, 2, 1);
  executeButton_->setMinimumWidth(executeButton_->sizeHint().width() * 3 / 2);
  executeButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  // The groups keep the width they ask for; the room beyond it is the preview's.
  auto* groups = new QHBoxLayout;
  for (QGroupBox* box : settingsPanel_->groups()) {
    box->setSizePolicy(QSizePolicy::Maximum, box->sizePolicy().verticalPolicy());
    groups->addWidget(box);
  }
  groups->addWidget(previewImage_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(settingsPanel_->setWallpaperCheck());
  bottom->addStretch(1);
  // During a run the progress takes the place of the actions, which wait for its end: inside
  // the window, it never covers a setting.
  progress_.Embed();
  bottom->addWidget(&progress_);
  for (QWidget* button : actions_->buttons()) bottom->addWidget(button);

  auto* column = new QVBoxLayout(this);
  column->addLayout(folders);
  column->addLayout(groups, 1);
  column->addLayout(bottom);
  // The window can grow but not shrink below what its controls need.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  // The Execute button sits right of the source folder's row; the actions follow the settings.
  std::vector<QWidget*> tabOrder = settingsPanel_->tabOrder();
  tabOrder.insert(tabOrder.begin() + 2, executeButton_);
  tabOrder.insert(tabOrder.end(), actions_->buttons().begin(), actions_->buttons().end());
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  // The window opens with room for a preview of the wallpaper's shape beside the settings, as
  // far as the screen allows.
  const QSize settingsSize = column->sizeHint();
  QSize opening(settingsSize.width() + settingsSize.height(), settingsSize.height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    opening = opening.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(opening.expandedTo(column->minimumSize()));
}

void MainWindow::ConnectParts() {
  // The about box: F1 anywhere in the window, and an item in every context menu. The boxes add
  // it to their own edit menu; the other controls leave their right-click to the background's
  // menu (contextMenuEvent).
  auto* aboutShortcut = new QAction(this);
  aboutShortcut->setShortcut(QKeySequence(Qt::Key_F1));
  aboutShortcut->setShortcutContext(Qt::WindowShortcut);
  addAction(aboutShortcut);
  connect(aboutShortcut, &QAction::triggered, this, &MainWindow::ShowAboutBox);
  for (QLineEdit* edit : settingsPanel_->boxes()) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
      std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      menu->addSeparator();
      ExecContextMenu(menu.get(), edit->mapToGlobal(at), settingsPanel_->IsSizeBox(edit));
    });
  }
  connect(executeButton_, &QPushButton::clicked, this, [this] { StartRun(false); });
  connect(actions_, &WallpaperActions::previewRequested, this, &MainWindow::StartPreview);
  connect(actions_, &WallpaperActions::saveRequested, this, &MainWindow::SavePreview);
  connect(actions_, &WallpaperActions::previewSaved, this, &MainWindow::OnPreviewSaved);
  connect(actions_, &WallpaperActions::wallpaperNotSet, this, [this](const QString& message) {
    if (!closed_) ShowErrorBox(message.toStdString());
  });
  connect(actions_, &WallpaperActions::wallpaperSetFinished, this,
          &MainWindow::wallpaperSetFinished);
  // Every edit reaches the run under way too: it takes the settings from its next wallpaper.
  connect(settingsPanel_, &SettingsPanel::settingsEdited, this,
          [this] { runController_->ChangeSettings(settingsPanel_->settings()); });
  connect(&progress_, &ProgressWindow::cancelRequested, this, &MainWindow::CancelRun);

  // What the run reports, on the window's thread.
  connect(runController_, &RunController::folderCheckFailed, this,
          [this](const QString& message) { ShowErrorBox(message.toStdString()); });
  // The size boxes show the size the run makes, rounded, at once.
  connect(runController_, &RunController::sizeRounded, settingsPanel_, &SettingsPanel::ShowRunSize);
  connect(runController_, &RunController::runStarted, this, [this] {
    actions_->SetShown(false);
    progress_.ShowForRun();
  });
  // A size from a hand-edited file that no canvas can hold is said, rather than making nothing
  // in silence.
  connect(runController_, &RunController::runFailed, this, [this](const QString& message) {
    progress_.HideAfterRun();
    actions_->SetShown(true);
    ShowErrorBox(message.toStdString());
  });
  connect(runController_, &RunController::progressChanged, this,
          [this](const QString& text) { progress_.SetProgressText(text.toStdString()); });
  connect(runController_, &RunController::countsChanged, this,
          [this](quint64 wallpaper, quint64 wallpapers, quint64 slot, quint64 slotCount) {
            progress_.SetCounts(wallpaper, wallpapers, slot, slotCount);
          });
  connect(runController_, &RunController::snapshotTaken, previewImage_, &PreviewImage::SetImage);
  // A written wallpaper is shown with the size the boxes show.
  connect(runController_, &RunController::wallpaperWritten, this,
          [this](quint32 serial, const QImage& image, const std::string& path) {
            const WallpaperSettings& current = settings();
            ShowWallpaper({image, static_cast<std::int32_t>(current.width),
                           static_cast<std::int32_t>(current.height), runController_->seed(),
                           serial, path, nullptr});
          });
  connect(runController_, &RunController::previewComposed, this,
          [this](quint32 serial, const QImage& image, const SharedPixels& pixels) {
            const WallpaperSettings& current = settings();
            const auto width = static_cast<std::int32_t>(current.width);
            const auto height = static_cast<std::int32_t>(current.height);
            ShowWallpaper({image, pixels != nullptr ? pixels->width : width,
                           pixels != nullptr ? pixels->height : height, runController_->seed(),
                           serial, std::string(), pixels});
          });
  connect(runController_, &RunController::runFinished, this, &MainWindow::OnRunFinished);
}

bool MainWindow::ReadControls() { return settingsPanel_->ReadControls(); }

void MainWindow::WriteControls() { settingsPanel_->WriteControls(); }

void MainWindow::WriteSettings(const WallpaperSettings& settings) {
  settingsPanel_->WriteSettings(settings);
}

const WallpaperSettings& MainWindow::settings() const { return settingsPanel_->settings(); }

const std::string& MainWindow::shrinkRatioText() const { return settingsPanel_->shrinkRatioText(); }

void MainWindow::UseScreenSize() { settingsPanel_->UseScreenSize(); }

void MainWindow::SetWallpaperSetter(WallpaperSetter setter) {
  actions_->SetWallpaperSetter(std::move(setter));
}

bool MainWindow::Running() const { return runController_->Running(); }

void MainWindow::StartPreview() { StartRun(true); }

void MainWindow::StartRun(bool preview) {
  // The buttons are disabled during a run; this guards against a click already queued.
  if (runController_->Running()) return;
  settingsPanel_->ReadControls();
  executeButton_->setEnabled(false);
  actions_->previewButton()->setEnabled(false);
  settingsPanel_->WriteControls();
  if (!runController_->CheckFolders(settingsPanel_->editableSettings()) ||
      !settingsPanel_->ResolutionRowSelected()) {
    // A folder the run cannot use has been reported; no resolution row ends it silently.
    executeButton_->setEnabled(true);
    UpdateActions();
    if (closed_) emit sessionEnded();
    return;
  }
  runController_->Start(settingsPanel_->settings(), preview);
  UpdateActions();
}

void MainWindow::CancelRun() { runController_->Cancel(); }

void MainWindow::ShowWallpaper(const ShownWallpaper& wallpaper) {
  previewImage_->ShowWallpaper(wallpaper);
  UpdateActions();
}

void MainWindow::UpdateActions() {
  actions_->UpdateEnabled(!runController_->Running() && !actions_->SavingPreview());
}

void MainWindow::SavePreview() {
  const ShownWallpaper& shown = previewImage_->shownWallpaper();
  if (shown.pixels == nullptr || runController_->Running() || actions_->SavingPreview()) return;
  settingsPanel_->ReadControls();
  settingsPanel_->WriteControls();
  if (!runController_->CheckFolders(settingsPanel_->editableSettings())) {
    emit previewSaveFinished();
    return;
  }
  actions_->SavePreview(shown.pixels, settingsPanel_->settings());
  UpdateActions();
}

void MainWindow::OnPreviewSaved(const SaveResult& result) {
  if (result.status.ok()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(result.path, error);
    previewImage_->MarkSaved(error ? result.path : absolute.string());
    UpdateActions();
    if (settings().setWallpaper) actions_->SetAsWallpaper(shownWallpaper().path);
  } else {
    UpdateActions();
    ShowErrorBox(texts::WallpaperNotSavedText(result.path, result.status));
  }
  emit previewSaveFinished();
}

void MainWindow::OnRunFinished(const std::string& lastWritten, bool cancelled) {
  progress_.HideAfterRun();
  actions_->SetShown(true);
  executeButton_->setEnabled(true);
  // A wallpaper stopped part way leaves the last one made shown, not its canvas.
  previewImage_->ShowWallpaperAgain();
  UpdateActions();
  settingsPanel_->WriteControls();
  // The check box as it is at the run's end decides; a cancelled run sets nothing.
  if (settings().setWallpaper && !cancelled && !lastWritten.empty()) {
    actions_->SetAsWallpaper(lastWritten);
  }
  emit runFinished();
  if (closed_) emit sessionEnded();
}

void MainWindow::ShowAboutBox() {
  AboutDialog about(this);
  about.exec();
}

void MainWindow::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::NoIcon, texts::Tr(texts::kErrorTitle),
                  QString::fromStdString(message), QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::CloseAndSave() {
  if (closed_) return;
  closed_ = true;
  // Every box holds a number by now (its handler puts one back at once), so a failed read
  // would only skip the fields after it; it shows nothing as the window goes.
  settingsPanel_->ReadControls();
  // The progress window stays on screen, alone, until the run ends: it says why.
  if (runController_->Running()) progress_.ShowFinishingNote();
  // A failed save is shown before the window goes (and noted on the error stream for a log).
  const std::string failure = store_.Save(settingsPanel_->settings());
  if (!failure.empty()) ShowErrorBox(failure);
  done(QDialog::Rejected);
  if (!runController_->Running()) emit sessionEnded();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  CloseAndSave();
  event->accept();
}

// Enter and Esc reach their control as ordinary keys: Enter presses no button and Esc does not
// close the window.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Window managers own the window menu, so the about item sits in the background's context menu.
void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  ExecContextMenu(&menu, event->globalPos(), true);
}

void MainWindow::ExecContextMenu(QMenu* menu, const QPoint& position, bool offerScreenSize) {
  QAction* screenSize =
      offerScreenSize ? menu->addAction(texts::Tr(texts::kUseScreenSizeMenuItem)) : nullptr;
  QAction* about = menu->addAction(texts::Tr(texts::kAboutMenuItem));
  QAction* chosen = menu->exec(position);
  if (chosen == about) ShowAboutBox();
  if (chosen != nullptr && chosen == screenSize) UseScreenSize();
}

}  // namespace tilora
