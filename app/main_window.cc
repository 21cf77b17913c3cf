#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/number_spin_box.h"
#include "app/preview_image.h"
#include "app/texts.h"
#include "app/window_rules.h"
#include "generate/wallpaper_pixels.h"
#include "settings/config_file.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"

namespace tilora {

namespace {

// How often the preview follows the canvas while a run draws, at most.
constexpr std::chrono::milliseconds kSnapshotInterval{250};

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Writes |text| into |edit| unless it shows it already, with no change notification.
void WriteText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

// The widget that takes input for |box|: the spin box around a number box, or the box itself.
QWidget* BoxOrSpin(QLineEdit* box) {
  if (auto* spin = qobject_cast<NumberSpinBox*>(box->parentWidget())) return spin;
  return box;
}

void WriteCheck(QCheckBox* box, bool checked) {
  if (box->isChecked() == checked) return;
  const QSignalBlocker blocker(box);
  box->setChecked(checked);
}

// A text field keeps its own bytes while its box shows them unchanged, so a stored folder name
// that is not valid UTF-8 survives the round trip through the box.
void ReadText(QLineEdit* edit, std::string* field) {
  const QString text = edit->text();
  if (text != ToQString(*field)) *field = text.toStdString();
}

// A folder box keeps only the first line of a text pasted into it: a path copied with its line
// break must not become a folder name that ends in one. The break and what follows it up to the
// cursor (the end of the pasted text) are dropped; the box's text after the cursor stays.
class FirstLineValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& position) const override {
    auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    const auto found = std::find_if(input.cbegin(), input.cend(), isBreak);
    if (found == input.cend()) return Acceptable;
    const int lineBreak = static_cast<int>(found - input.cbegin());
    QString rest = input.mid(std::max(position, lineBreak));
    rest.erase(std::remove_if(rest.begin(), rest.end(), isBreak), rest.end());
    input = input.left(lineBreak) + rest;
    position = lineBreak;
    return Acceptable;
  }
};

// Gives a box that cannot be edited the look of a native read-only box: the window's background
// colour behind its text, which stays selectable.
void SetReadOnlyLook(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  QPalette palette = edit->parentWidget()->palette();
  if (readOnly) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    }
  }
  edit->setPalette(palette);
}

// The folder checks of the Execute button, made on the window's thread before a run starts: a
// folder that cannot be used is said in a box titled "エラー".
class FolderCheckReport : public RunObserver {
 public:
  explicit FolderCheckReport(MainWindow& window) : window_(window) {}
  void FolderCheckFailed(FolderProblem problem, const std::string&) override {
    window_.ShowErrorBox(texts::FolderProblemText(problem));
  }

 private:
  MainWindow& window_;
};

}  // namespace

// A location that reads and writes |configPath| itself.
ConfigLocation LocationOfFile(std::string configPath, std::string backgroundFolder) {
  ConfigLocation location;
  location.readPath = configPath;
  location.savePath = std::move(configPath);
  location.backgroundFolder = std::move(backgroundFolder);
  return location;
}

MainWindow::MainWindow(std::string configPath, std::string backgroundFolder, QWidget* parent)
    : MainWindow(LocationOfFile(std::move(configPath), std::move(backgroundFolder)), parent) {}

MainWindow::MainWindow(ConfigLocation location, QWidget* parent)
    : QDialog(parent, Qt::Window),
      location_(std::move(location)),
      progress_(this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(texts::Tr(texts::kProgramName));
  CreateControls();
  ConnectSignals();
  LoadInitialSettings();
}

MainWindow::~MainWindow() {
  // The focus leaving a box as the window goes ends its editing: no handler may run then.
  for (QLineEdit* box : boxes_) box->disconnect(this);
  // A run still going when the window goes (the program ending otherwise than by the window's
  // close) is stopped; the files it wrote stay.
  if (run_ != nullptr) run_->Cancel();
  if (runThread_ != nullptr) {
    runThread_->wait();
    delete runThread_;
  }
  waitingWallpaper_.clear();
  if (wallpaperThread_ != nullptr) {
    wallpaperThread_->wait();
    delete wallpaperThread_;
  }
  if (saveThread_ != nullptr) {
    saveThread_->wait();
    delete saveThread_;
  }
}

void MainWindow::CreateControls() {
  // Each control is made in the tab order: top to bottom, and left to right within a row.
  std::vector<QWidget*> tabOrder;
  auto name = [](QWidget* widget, const char* objectName) {
    widget->setObjectName(QString::fromLatin1(objectName));
  };
  // A label that reads out and gives the Alt key of |buddy|.
  auto label = [&](const char* text, char mnemonic, QWidget* buddy) {
    auto* widget = new QLabel(texts::WithMnemonic(text, mnemonic), this);
    widget->setBuddy(buddy);
    buddy->setAccessibleName(texts::WithoutMnemonic(widget->text()));
    if (auto* spinBox = qobject_cast<NumberSpinBox*>(buddy)) {
      spinBox->lineEdit()->setAccessibleName(buddy->accessibleName());
    }
    return widget;
  };
  // A box for the setting of |id|, named as its table row says.
  auto edit = [&](SettingId id, bool rightAligned) {
    auto* widget = new QLineEdit(this);
    if (rightAligned) widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name(widget, RowOf(id).control);
    // What a box wants, said where a tool tip is, not in a box of its own.
    const SettingKind kind = RowOf(id).kind;
    if (kind == SettingKind::kUnsigned || kind == SettingKind::kSigned) {
      widget->setToolTip(ToQString(UnreadableNumberMessage(id)));
    }
    boxes_.push_back(widget);
    return widget;
  };
  // A number box of |id| inside a spin box named |spinName|, the spin taking the focus.
  auto spin = [&](SettingId id, const char* spinName) {
    QLineEdit* box = edit(id, true);
    auto* widget = new NumberSpinBox(box, this);
    name(widget, spinName);
    spins_.push_back({id, widget});
    tabOrder.push_back(widget);
    return box;
  };
  auto button = [&](const char* objectName, const char* text) {
    auto* widget = new QPushButton(texts::Tr(text), this);
    widget->setAutoDefault(false);
    widget->setDefault(false);
    name(widget, objectName);
    tabOrder.push_back(widget);
    return widget;
  };
  auto check = [&](const char* objectName, const char* text, char mnemonic) {
    auto* widget = new QCheckBox(texts::WithMnemonic(text, mnemonic), this);
    name(widget, objectName);
    widget->setAccessibleName(texts::WithoutMnemonic(widget->text()));
    tabOrder.push_back(widget);
    return widget;
  };
  auto group = [&](const char* text) {
    auto* frame = new QGroupBox(texts::Tr(text), this);
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
  };

  // The folders and the Execute button.
  auto* folders = new QGridLayout;
  sourceFolderEdit_ = edit(SettingId::kSourceFolder, false);
  tabOrder.push_back(sourceFolderEdit_);
  sourceBrowseButton_ = button("sourceBrowseButton", texts::kBrowseButton);
  executeButton_ = button("executeButton", texts::kExecuteButton);
  outputFolderEdit_ = edit(SettingId::kOutputFolder, false);
  tabOrder.push_back(outputFolderEdit_);
  outputBrowseButton_ = button("outputBrowseButton", texts::kBrowseButton);
  for (QLineEdit* folderEdit : {sourceFolderEdit_, outputFolderEdit_}) {
    folderEdit->setValidator(new FirstLineValidator(folderEdit));
  }
  folders->addWidget(label(texts::kSourceFolderLabel, 'P', sourceFolderEdit_), 0, 0);
  folders->addWidget(sourceFolderEdit_, 0, 1);
  folders->addWidget(sourceBrowseButton_, 0, 2);
  folders->addWidget(label(texts::kOutputFolderLabel, 'V', outputFolderEdit_), 1, 0);
  folders->addWidget(outputFolderEdit_, 1, 1);
  folders->addWidget(outputBrowseButton_, 1, 2);
  folders->addWidget(executeButton_, 0, 3, 2, 1);
  folders->setColumnStretch(1, 1);
  executeButton_->setMinimumWidth(executeButton_->sizeHint().width() * 3 / 2);
  executeButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  for (auto [browse, folderText] :
       {std::pair{sourceBrowseButton_, texts::kSourceFolderLabel},
        std::pair{outputBrowseButton_, texts::kOutputFolderLabel}}) {
    browse->setAccessibleName(texts::Tr(folderText) + QLatin1Char(' ') +
                              texts::Tr(texts::kBrowseButton));
  }

  // The output file's group: resolution list, size boxes, format and count.
  QGroupBox* fileGroup = group(texts::kFileGroup);
  auto* fileGrid = new QGridLayout(fileGroup);
  resolutionList_ = new QListWidget(this);
  name(resolutionList_, "resolutionList");
  resolutionList_->setSelectionMode(QAbstractItemView::SingleSelection);
  resolutionList_->setMinimumHeight(resolutionList_->fontMetrics().height() * 4);
  tabOrder.push_back(resolutionList_);
  widthEdit_ = edit(SettingId::kWidth, true);
  heightEdit_ = edit(SettingId::kHeight, true);
  widthEdit_->setAccessibleName(texts::Tr(texts::kWidthName));
  heightEdit_->setAccessibleName(texts::Tr(texts::kHeightName));
  tabOrder.push_back(widthEdit_);
  tabOrder.push_back(heightEdit_);
  for (QLineEdit* size : {widthEdit_, heightEdit_}) {
    size->setMinimumWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    SetReadOnlyLook(size, true);
  }
  formatList_ = new QComboBox(this);
  name(formatList_, RowOf(SettingId::kFormat).control);
  tabOrder.push_back(formatList_);
  countEdit_ = spin(SettingId::kCount, "countSpin");
  fileGrid->addWidget(label(texts::kResolutionLabel, 'Z', resolutionList_), 0, 0,
                      Qt::AlignTop);
  fileGrid->addWidget(resolutionList_, 0, 1, 1, 3);
  fileGrid->addWidget(widthEdit_, 1, 1);
  fileGrid->addWidget(new QLabel(QString::fromLatin1(texts::kSizeSeparatorLabel), this), 1, 2);
  fileGrid->addWidget(heightEdit_, 1, 3);
  fileGrid->addWidget(label(texts::kFormatLabel, 'O', formatList_), 2, 0);
  fileGrid->addWidget(formatList_, 2, 1, 1, 3);
  fileGrid->addWidget(label(texts::kCountLabel, 'C', countEdit_->parentWidget()), 3, 0);
  fileGrid->addWidget(countEdit_->parentWidget(), 3, 1, 1, 3);
  fileGrid->setRowStretch(0, 1);

  // The basic settings: a column of check boxes.
  QGroupBox* basicGroup = group(texts::kBasicGroup);
  auto* basicColumn = new QVBoxLayout(basicGroup);
  // Check boxes sit close, as in a list: the column is the window's tallest.
  basicColumn->setSpacing(basicColumn->spacing() / 2);
  const SettingRow& tone = RowOf(SettingId::kTone);
  basicColumn->addWidget(check(RowOf(SettingId::kIncludeSubfolders).control,
                               texts::kIncludeSubfoldersCheck, 'I'));
  basicColumn->addWidget(
      check(RowOf(SettingId::kWhiteFrame).control, texts::kWhiteFrameCheck, 'W'));
  basicColumn->addWidget(check(RowOf(SettingId::kShadow).control, texts::kShadowCheck, 'D'));
  basicColumn->addWidget(
      check(RowOf(SettingId::kAllowShrink).control, texts::kAllowShrinkCheck, 'K'));
  basicColumn->addWidget(
      check(RowOf(SettingId::kRandomOrder).control, texts::kRandomOrderCheck, 'R'));
  monochromeCheck_ = check(tone.control, texts::kMonochromeCheck, 'Y');
  basicColumn->addWidget(monochromeCheck_);
  sepiaCheck_ = check(tone.sepiaControl, texts::kSepiaCheck, 'A');
  basicColumn->addWidget(sepiaCheck_);
  basicColumn->addWidget(
      check(RowOf(SettingId::kCentreTop).control, texts::kCentreTopCheck, 'T'));
  basicColumn->addStretch(1);

  // The detailed settings: their switch, four number boxes and the fit.
  QGroupBox* detailGroup = group(texts::kDetailGroup);
  auto* detailGrid = new QGridLayout(detailGroup);
  detailedSettingsCheck_ = check(RowOf(SettingId::kDetailedSettings).control,
                                 texts::kDetailedSettingsCheck, 'U');
  detailGrid->addWidget(detailedSettingsCheck_, 0, 0, 1, 3);
  const struct {
    SettingId id;
    const char* spinName;
    const char* text;
    char mnemonic;
  } detailBoxes[] = {
      {SettingId::kFrameWidth, "frameWidthSpin", texts::kFrameWidthLabel, 'M'},
      {SettingId::kShadowDistance, "shadowDistanceSpin", texts::kShadowDistanceLabel, 'H'},
      {SettingId::kShrinkRatio, "shrinkRatioSpin", texts::kShrinkRatioLabel, 'N'},
      {SettingId::kPictureLimit, "pictureLimitSpin", texts::kPictureLimitLabel, 'L'},
  };
  int detailRow = 1;
  for (const auto& detail : detailBoxes) {
    QLineEdit* box = spin(detail.id, detail.spinName);
    box->parentWidget()->setEnabled(false);
    if (detail.id == SettingId::kShrinkRatio) shrinkRatioEdit_ = box;
    detailGrid->addWidget(label(detail.text, detail.mnemonic, box->parentWidget()), detailRow, 0);
    detailGrid->addWidget(box->parentWidget(), detailRow, 1, 1, 2);
    ++detailRow;
  }
  // The fit: its check box, then the percent box and "%".
  fitCheck_ = check("fitCheck", texts::kFitCheck, 'F');
  fitPercentEdit_ = edit(SettingId::kFit, true);
  fitPercentEdit_->setAccessibleName(texts::Tr(texts::kFitCheck) +
                                     QString::fromLatin1(texts::kPercentLabel));
  fitPercentEdit_->setMinimumWidth(
      fitPercentEdit_->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
  fitPercentEdit_->setEnabled(false);
  tabOrder.push_back(fitPercentEdit_);
  detailGrid->addWidget(fitCheck_, detailRow, 0);
  detailGrid->addWidget(fitPercentEdit_, detailRow, 1);
  detailGrid->addWidget(new QLabel(QString::fromLatin1(texts::kPercentLabel), this), detailRow,
                        2);
  detailGrid->setRowStretch(detailRow + 1, 1);
  detailGrid->setColumnStretch(1, 1);

  // The preview area, beside the groups: it takes the room the window is given beyond their
  // own, and shrinks to a thumbnail in the smallest window.
  previewImage_ = new PreviewImage(this);
  name(previewImage_, "previewImage");
  previewImage_->setAccessibleName(texts::Tr(texts::kPreviewName));
  // The groups keep the width they ask for; the room beyond it is the preview's.
  for (QGroupBox* box : {fileGroup, basicGroup, detailGroup}) {
    box->setSizePolicy(QSizePolicy::Maximum, box->sizePolicy().verticalPolicy());
  }
  auto* groups = new QHBoxLayout;
  groups->addWidget(fileGroup);
  groups->addWidget(basicGroup);
  groups->addWidget(detailGroup);
  groups->addWidget(previewImage_, 1);

  setWallpaperCheck_ =
      check(RowOf(SettingId::kSetWallpaper).control, texts::kSetWallpaperCheck, 'B');
  // The actions on the wallpaper shown, as icons whose names are their tool tips.
  auto tool = [&](const char* objectName, const char* text, const char* iconName,
                  QStyle::StandardPixmap fallback) {
    auto* widget = new QToolButton(this);
    name(widget, objectName);
    widget->setIcon(
        QIcon::fromTheme(QString::fromLatin1(iconName), style()->standardIcon(fallback)));
    widget->setToolTip(texts::Tr(text));
    widget->setAccessibleName(texts::Tr(text));
    widget->setFocusPolicy(Qt::StrongFocus);
    tabOrder.push_back(widget);
    return widget;
  };
  openButton_ = tool("openWallpaperButton", texts::kOpenWallpaperButton, "document-open",
                     QStyle::SP_DialogOpenButton);
  showInFolderButton_ =
      tool("showInFolderButton", texts::kShowInFolderButton, "folder-open", QStyle::SP_DirOpenIcon);
  setAsWallpaperButton_ = tool("setAsWallpaperButton", texts::kSetAsWallpaperButton,
                               "preferences-desktop-wallpaper", QStyle::SP_DesktopIcon);
  previewButton_ = button("previewButton", texts::kPreviewButton);
  saveButton_ = button("saveButton", texts::kSaveButton);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(setWallpaperCheck_);
  bottom->addStretch(1);
  // During a run the progress takes the place of the actions, which wait for its end: inside
  // the window, it never covers a setting.
  progress_.Embed();
  bottom->addWidget(&progress_);
  for (QWidget* widget : std::initializer_list<QWidget*>{
           openButton_, showInFolderButton_, setAsWallpaperButton_, previewButton_, saveButton_}) {
    bottom->addWidget(widget);
  }

  auto* column = new QVBoxLayout(this);
  column->addLayout(folders);
  column->addLayout(groups, 1);
  column->addLayout(bottom);
  // The window can grow but not shrink below what its controls need.
  column->setSizeConstraint(QLayout::SetMinimumSize);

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

template <typename Control>
Control* MainWindow::ControlNamed(const char* name) const {
  if (name == nullptr) return nullptr;
  return findChild<Control*>(QString::fromLatin1(name));
}

// Every user edit and the handler it runs. The settings' own controls are connected from the
// table by the kind of value they show.
void MainWindow::ConnectSignals() {
  // The about box: F1 anywhere in the window, and an item in every context menu. The boxes add
  // it to their own edit menu; the other controls leave their right-click to the background's
  // menu (contextMenuEvent).
  auto* aboutShortcut = new QAction(this);
  aboutShortcut->setShortcut(QKeySequence(Qt::Key_F1));
  aboutShortcut->setShortcutContext(Qt::WindowShortcut);
  addAction(aboutShortcut);
  connect(aboutShortcut, &QAction::triggered, this, &MainWindow::ShowAboutBox);
  for (QLineEdit* edit : boxes_) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& position) {
      std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      menu->addSeparator();
      QAction* screenSize = nullptr;
      if (edit == widthEdit_ || edit == heightEdit_) {
        screenSize = menu->addAction(texts::Tr(texts::kUseScreenSizeMenuItem));
      }
      QAction* about = menu->addAction(texts::Tr(texts::kAboutMenuItem));
      QAction* chosen = menu->exec(edit->mapToGlobal(position));
      if (chosen == about) ShowAboutBox();
      if (chosen != nullptr && chosen == screenSize) UseScreenSize();
    });
  }
  connect(sourceBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.sourceFolder, QStandardPaths::PicturesLocation); });
  connect(outputBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.outputFolder, QStandardPaths::HomeLocation); });
  connect(executeButton_, &QPushButton::clicked, this, &MainWindow::OnExecute);
  connect(previewButton_, &QPushButton::clicked, this, &MainWindow::StartPreview);
  connect(saveButton_, &QPushButton::clicked, this, &MainWindow::SavePreview);
  connect(openButton_, &QToolButton::clicked, this, &MainWindow::OpenShownWallpaper);
  connect(showInFolderButton_, &QToolButton::clicked, this,
          &MainWindow::ShowShownWallpaperInFolder);
  connect(setAsWallpaperButton_, &QToolButton::clicked, this, [this] {
    if (!shown_.path.empty()) StartSettingWallpaper(shown_.path);
  });
  connect(resolutionList_, &QListWidget::currentRowChanged, this,
          &MainWindow::OnResolutionSelected);
  // A click beside the selected row must not leave the list without a selection.
  connect(resolutionList_, &QListWidget::itemSelectionChanged, this, [this] {
    if (resolutionList_->selectedItems().isEmpty() && resolutionList_->currentItem()) {
      const QSignalBlocker blocker(resolutionList_);
      resolutionList_->currentItem()->setSelected(true);
    }
  });
  for (const Spin& spin : spins_) {
    connect(spin.box, &NumberSpinBox::stepped, this,
            [this, id = spin.setting](int direction) { OnSpinStepped(id, direction); });
  }
  for (const SettingRow& row : SettingTable) {
    if (row.control == nullptr) continue;
    const SettingId id = row.id;
    if (id == SettingId::kFit) {
      connect(fitCheck_, &QCheckBox::toggled, this, &MainWindow::OnFitToggled);
      connect(fitPercentEdit_, &QLineEdit::textChanged, this, &MainWindow::OnFitPercentChanged);
      connect(fitPercentEdit_, &QLineEdit::editingFinished, this, &MainWindow::OnFitPercentEdited);
      continue;
    }
    switch (row.kind) {
      case SettingKind::kText:
        connect(ControlNamed<QLineEdit>(row.control), &QLineEdit::textChanged, this,
                &MainWindow::OnSettingChanged);
        break;
      case SettingKind::kUnsigned:
      case SettingKind::kSigned:
        connect(ControlNamed<QLineEdit>(row.control), &QLineEdit::textChanged, this,
                [this, id] { OnNumberBoxChanged(id); });
        connect(ControlNamed<QLineEdit>(row.control), &QLineEdit::editingFinished, this,
                [this, id] { OnNumberBoxEdited(id); });
        break;
      case SettingKind::kRatio: {
        auto* box = ControlNamed<QLineEdit>(row.control);
        connect(box, &QLineEdit::textChanged, this, &MainWindow::OnShrinkRatioChanged);
        connect(box, &QLineEdit::editingFinished, this, &MainWindow::OnShrinkRatioEdited);
        break;
      }
      case SettingKind::kFlag:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::toggled, this,
                id == SettingId::kDetailedSettings ? &MainWindow::OnDetailedSettingsToggled
                                                   : &MainWindow::OnSettingChanged);
        break;
      case SettingKind::kFormatName:
        connect(ControlNamed<QComboBox>(row.control), &QComboBox::currentIndexChanged, this,
                &MainWindow::OnSettingChanged);
        break;
      case SettingKind::kTone:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::toggled, this,
                &MainWindow::OnMonochromeToggled);
        connect(ControlNamed<QCheckBox>(row.sepiaControl), &QCheckBox::toggled, this,
                &MainWindow::OnSepiaToggled);
        break;
    }
  }
  // Every edit reaches the run under way too, after its handler has read it into the record
  // (connections of one signal run in the order they were made).
  for (QLineEdit* edit : boxes_) {
    connect(edit, &QLineEdit::textChanged, this, &MainWindow::HandOverSettings);
    connect(edit, &QLineEdit::editingFinished, this, &MainWindow::HandOverSettings);
  }
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    connect(box, &QCheckBox::toggled, this, &MainWindow::HandOverSettings);
  }
  connect(formatList_, &QComboBox::currentIndexChanged, this, &MainWindow::HandOverSettings);
  connect(resolutionList_, &QListWidget::currentRowChanged, this, &MainWindow::HandOverSettings);
  for (const Spin& spin : spins_) {
    connect(spin.box, &NumberSpinBox::stepped, this, &MainWindow::HandOverSettings);
  }
  connect(&progress_, &ProgressWindow::cancelRequested, this, &MainWindow::CancelRun);
}

void MainWindow::LoadInitialSettings() {
  // The controls show the fields as they are before anything is loaded.
  WriteControls();
  icon_ = MakeAppIcon();
  setWindowIcon(icon_);
  UpdateActions();
  settings_.width = 0;
  settings_.height = 0;
  {
    const QSignalBlocker listBlocker(resolutionList_);
    const QSignalBlocker formatBlocker(formatList_);
    for (const ResolutionRow& row : ResolutionTable) {
      resolutionList_->addItem(texts::Tr(row.label));
    }
    for (const FormatRow& format : FormatTable) {
      formatList_->addItem(QString::fromUtf8(format.name));
    }
    formatList_->setCurrentIndex(-1);
  }
  const LoadSettingsResult loaded = LoadSettings(location_.readPath, &settings_);
  {
    const QSignalBlocker blocker(resolutionList_);
    resolutionList_->setCurrentRow(loaded.resolutionRow);
  }
  if (loaded.sizeBoxesWritable) SetSizeBoxesWritable(true);
  shrinkRatioText_ = FormatShrinkRatio(settings_.shrinkRatio);
  WriteControls();
  OnDetailedSettingsToggled();
  if (settings_.tone == Tone::kGrey) sepiaCheck_->setEnabled(false);
  if (settings_.tone == Tone::kSepia) monochromeCheck_->setEnabled(false);
  sourceFolderEdit_->setFocus();
}

void MainWindow::WriteControls() {
  for (const SettingId id : exchangeOrder_) {
    if (id == SettingId::kFit) {
      WriteFitControls(false);
      continue;
    }
    const SettingRow& row = RowOf(id);
    switch (row.kind) {
      case SettingKind::kText:
        WriteText(ControlNamed<QLineEdit>(row.control), ToQString(settings_.*row.textField));
        break;
      case SettingKind::kUnsigned:
        WriteNumberBox(ControlNamed<QLineEdit>(row.control),
                       QString::number(settings_.*row.unsignedField));
        break;
      case SettingKind::kSigned:
        WriteNumberBox(ControlNamed<QLineEdit>(row.control),
                       QString::number(settings_.*row.signedField));
        break;
      case SettingKind::kRatio:
        WriteText(ControlNamed<QLineEdit>(row.control), ToQString(shrinkRatioText_));
        break;
      case SettingKind::kFlag:
        WriteCheck(ControlNamed<QCheckBox>(row.control), settings_.*row.flagField);
        break;
      case SettingKind::kFormatName: {
        auto* list = ControlNamed<QComboBox>(row.control);
        const std::int32_t index = settings_.*row.signedField;
        if (list->currentIndex() != index) {
          const QSignalBlocker blocker(list);
          const bool inTable = index >= 0 && index < list->count();
          list->setCurrentIndex(inTable ? index : -1);
        }
        break;
      }
      case SettingKind::kTone:
        WriteCheck(ControlNamed<QCheckBox>(row.control), settings_.*row.toneField == Tone::kGrey);
        WriteCheck(ControlNamed<QCheckBox>(row.sepiaControl),
                   settings_.*row.toneField == Tone::kSepia);
        break;
    }
  }
}

bool MainWindow::ReadNumberBox(QLineEdit* box, std::uint32_t* value) {
  const std::optional<std::uint32_t> number = ParseIntegerText(box->text().toStdString());
  if (number) *value = *number;
  return number.has_value();
}

bool MainWindow::ReadControls() {
  bool allRead = true;
  std::uint32_t number = 0;
  for (const SettingId id : exchangeOrder_) {
    if (id == SettingId::kFit) {
      allRead = ReadFitControls() && allRead;
      continue;
    }
    const SettingRow& row = RowOf(id);
    switch (row.kind) {
      case SettingKind::kText:
        ReadText(ControlNamed<QLineEdit>(row.control), &(settings_.*row.textField));
        break;
      case SettingKind::kUnsigned:
        if (!ReadNumberBox(ControlNamed<QLineEdit>(row.control), &number)) {
          allRead = false;
          break;
        }
        settings_.*row.unsignedField = number;
        break;
      case SettingKind::kSigned:
        if (!ReadNumberBox(ControlNamed<QLineEdit>(row.control), &number)) {
          allRead = false;
          break;
        }
        settings_.*row.signedField = static_cast<std::int32_t>(number);
        break;
      case SettingKind::kRatio:
        TakeShrinkRatioText(ControlNamed<QLineEdit>(row.control)->text().toStdString(), &settings_,
                            &shrinkRatioText_);
        break;
      case SettingKind::kFlag:
        settings_.*row.flagField = ControlNamed<QCheckBox>(row.control)->isChecked();
        break;
      case SettingKind::kFormatName:
        settings_.*row.signedField = ControlNamed<QComboBox>(row.control)->currentIndex();
        break;
      case SettingKind::kTone:
        settings_.*row.toneField =
            ToneFromFlags(ControlNamed<QCheckBox>(row.control)->isChecked(),
                          ControlNamed<QCheckBox>(row.sepiaControl)->isChecked());
        break;
    }
  }
  return allRead;
}

bool MainWindow::ReadFitControls() {
  if (!fitCheck_->isChecked()) {
    settings_.fitPercent = 0;
    return true;
  }
  std::uint32_t number = 0;
  if (!ReadNumberBox(fitPercentEdit_, &number)) return false;
  settings_.fitPercent = FitPercentFromControls(true, number);
  fitPercentShown_ = settings_.fitPercent;
  return true;
}

void MainWindow::WriteFitControls(bool tidyBox) {
  const std::uint32_t percent = settings_.fitPercent;
  WriteCheck(fitCheck_, percent != 0);
  if (percent == 0) {
    WriteText(fitPercentEdit_, QString::number(fitPercentShown_));
    return;
  }
  fitPercentShown_ = percent;
  if (!tidyBox && EditedWithoutNumber(fitPercentEdit_)) return;
  if (!tidyBox) {
    const std::optional<std::uint32_t> shown =
        ParseIntegerText(fitPercentEdit_->text().toStdString());
    if (shown && FitPercentFromControls(true, *shown) == percent) return;
  }
  WriteText(fitPercentEdit_, QString::number(percent));
}

void MainWindow::EnableDependentControls() {
  for (const SettingId id : kDetailedSettingIds) {
    BoxOrSpin(ControlNamed<QLineEdit>(RowOf(id).control))
        ->setEnabled(ControlTakesInput(id, settings_));
  }
  ControlNamed<QCheckBox>(RowOf(SettingId::kAllowShrink).control)
      ->setEnabled(ControlTakesInput(SettingId::kAllowShrink, settings_));
  fitPercentEdit_->setEnabled(ControlTakesInput(SettingId::kFit, settings_));
}

void MainWindow::SetSizeBoxesWritable(bool writable) {
  SetReadOnlyLook(widthEdit_, !writable);
  SetReadOnlyLook(heightEdit_, !writable);
}

void MainWindow::OnSpinStepped(SettingId id, int direction) {
  StepSetting(id, direction, &settings_, &shrinkRatioText_);
  WriteControls();
}

bool MainWindow::EditedWithoutNumber(const QLineEdit* box) const {
  return !tidyingBoxes_ && box->hasFocus() && !ParseIntegerText(box->text().toStdString());
}

void MainWindow::WriteNumberBox(QLineEdit* box, const QString& text) {
  if (!EditedWithoutNumber(box)) WriteText(box, text);
}

// Leaving a box (or Enter) puts the value taken back into it, a text that holds no number
// included: the correction is silent.
void MainWindow::OnNumberBoxEdited(SettingId id) {
  ReadControls();
  ClampSetting(id, &settings_, &shrinkRatioText_);
  tidyingBoxes_ = true;
  WriteControls();
  tidyingBoxes_ = false;
}

void MainWindow::OnNumberBoxChanged(SettingId id) {
  ReadControls();
  ClampSetting(id, &settings_, &shrinkRatioText_);
  WriteControls();
}

// A typed ratio is taken as it is typed (the read clamps it); the box keeps the user's text
// until the editing ends.
void MainWindow::OnShrinkRatioChanged() {
  ReadControls();
  WriteControls();
}

// When the editing of the ratio ends (Enter, or the focus leaving the box), the box shows the
// ratio taken, with two decimals.
void MainWindow::OnShrinkRatioEdited() {
  ReadControls();
  ClampSetting(SettingId::kShrinkRatio, &settings_, &shrinkRatioText_);
  WriteControls();
}

void MainWindow::OnResolutionSelected() {
  ReadControls();
  if (const std::optional<bool> writable =
          SelectResolutionRow(resolutionList_->currentRow(), &settings_)) {
    SetSizeBoxesWritable(*writable);
  }
  WriteControls();
}

void MainWindow::OnDetailedSettingsToggled() {
  ReadControls();
  EnableDependentControls();
}

// Fit on greys the shrink controls, whose place it takes, and opens its box at the last percent
// of the session; fit off greys the box, which keeps that percent.
void MainWindow::OnFitToggled() {
  ReadControls();
  WriteFitControls(true);
  EnableDependentControls();
}

// A typed percent is taken at once, kept in range; the box keeps the user's text (a "2" on the
// way to "25" is not yet raised to 5) until the editing ends.
void MainWindow::OnFitPercentChanged() {
  ReadControls();
  WriteControls();
}

// When the editing of the percent ends, the box shows the percent taken.
void MainWindow::OnFitPercentEdited() {
  ReadControls();
  WriteFitControls(true);
}

// Grey and sepia exclude each other: while one is on, the other cannot be switched on.
void MainWindow::OnMonochromeToggled() {
  ReadControls();
  sepiaCheck_->setEnabled(settings_.tone != Tone::kGrey);
}

void MainWindow::OnSepiaToggled() {
  ReadControls();
  monochromeCheck_->setEnabled(settings_.tone != Tone::kSepia);
}

void MainWindow::OnSettingChanged() { ReadControls(); }

void MainWindow::BrowseForFolder(std::string* folder, QStandardPaths::StandardLocation whenEmpty) {
  QString start = ToQString(*folder);
  if (start.isEmpty()) {
    start = QStandardPaths::writableLocation(whenEmpty);
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  }
  const QString chosen = QFileDialog::getExistingDirectory(
      this, texts::Tr(texts::kChooseFolderTitle), start, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return;
  *folder = QDir::toNativeSeparators(chosen).toStdString();
  WriteControls();
  HandOverSettings();
}

void MainWindow::OnExecute() { StartRun(false); }

void MainWindow::StartPreview() { StartRun(true); }

void MainWindow::StartRun(bool preview) {
  // The buttons are disabled during a run; this guards against a click already queued.
  if (running_) return;
  ReadControls();
  executeButton_->setEnabled(false);
  previewButton_->setEnabled(false);
  WriteControls();
  FolderCheckReport check(*this);
  if (!CheckRunFolders(check, &settings_) || !ResolutionRowSelected()) {
    // A folder the run cannot use has been reported; no resolution row ends it silently.
    executeButton_->setEnabled(true);
    UpdateActions();
    if (closed_) emit sessionEnded();
    return;
  }
  running_ = true;
  previewRun_ = preview;
  lastSaved_.clear();
  composed_.clear();
  runCancelled_ = false;
  UpdateActions();
  // Each run has a seed of its own, shown with its wallpapers: `tilora-cli --seed N` with the
  // same settings makes the same files.
  runSeed_ = FreshSeed(1);
  RunSetup setup;
  setup.backgroundFolder = location_.backgroundFolder;
  setup.recordFolder = FindStateFolder();
  setup.generators = RandomGenerators::FromSeed(runSeed_);
  setup.snapshotInterval = kSnapshotInterval;
  setup.snapshotWidth = kPreviewWidth;
  setup.snapshotHeight = kPreviewHeight;
  WallpaperSettings runSettings = settings_;
  if (preview) {
    setup.saveWallpapers = false;
    runSettings.count = 1;
  }
  bridge_ = new RunBridge(this, preview);
  // The bridge emits on the run's thread; each report is handled here on the window's.
  connect(bridge_, &RunBridge::sizeRounded, this, &MainWindow::OnRunSizeRounded,
          Qt::QueuedConnection);
  connect(
      bridge_, &RunBridge::runStarted, this,
      [this] {
        SetActionsShown(false);
        progress_.ShowForRun();
      },
      Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runFailed, this, &MainWindow::OnRunFailed, Qt::QueuedConnection);
  connect(bridge_, &RunBridge::progressChanged, this,
          [this](const QString& text) { progress_.SetProgressText(text.toStdString()); },
          Qt::QueuedConnection);
  connect(
      bridge_, &RunBridge::countsChanged, this,
      [this](quint64 wallpaper, quint64 wallpapers, quint64 slot, quint64 slotCount) {
        progress_.SetCounts(wallpaper, wallpapers, slot, slotCount);
      },
      Qt::QueuedConnection);
  connect(bridge_, &RunBridge::wallpaperWritten, this, &MainWindow::OnWallpaperWritten,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runCancelled, this, [this] { runCancelled_ = true; },
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::snapshotTaken, previewImage_, &PreviewImage::SetImage,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::wallpaperComposed, this, &MainWindow::OnWallpaperComposed,
          Qt::QueuedConnection);
  connect(
      bridge_, &RunBridge::wallpaperNotWritten, this,
      [this] {
        if (!composed_.empty()) composed_.erase(composed_.begin());
      },
      Qt::QueuedConnection);
  run_ = std::make_unique<WallpaperRun>(*bridge_, runSettings, setup);
  WallpaperRun* run = run_.get();
  RunOutcome* outcome = &runOutcome_;
  runThread_ = QThread::create([run, outcome] { *outcome = run->MakeWallpapers(); });
  runThread_->setObjectName(QStringLiteral("tilora run"));
  connect(runThread_, &QThread::finished, this, &MainWindow::OnRunFinished);
  runThread_->start();
}

void MainWindow::CancelRun() {
  if (run_ != nullptr) run_->Cancel();
}

void MainWindow::HandOverSettings() {
  // A preview is one wallpaper, composed wholly with the settings it began with.
  if (run_ != nullptr && !previewRun_) run_->ChangeSettings(settings_);
}

// The size boxes show the size the run makes, rounded, at once.
void MainWindow::OnRunSizeRounded(quint32 width, quint32 height) {
  settings_.width = width;
  settings_.height = height;
  WriteControls();
}

// A size from a hand-edited file that no canvas can hold is said, rather than making nothing in
// silence.
void MainWindow::OnRunFailed(const QString& message) {
  progress_.HideAfterRun();
  SetActionsShown(true);
  ShowErrorBox(message.toStdString());
}

void MainWindow::OnWallpaperWritten(const QString& path) {
  // The desktop is given the full path: the current folder is not the desktop's.
  const std::string written = path.toStdString();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(written, error);
  lastSaved_ = error ? written : absolute.string();
  if (composed_.empty()) return;
  shown_ = ShownWallpaper();
  shown_.serial = composed_.front().first;
  shown_.image = composed_.front().second;
  composed_.erase(composed_.begin());
  shown_.width = static_cast<std::int32_t>(settings_.width);
  shown_.height = static_cast<std::int32_t>(settings_.height);
  shown_.seed = runSeed_;
  shown_.path = lastSaved_;
  ShowWallpaper();
}

void MainWindow::OnWallpaperComposed(quint32 serial, const QImage& image,
                                     const SharedPixels& pixels) {
  if (!previewRun_) {
    composed_.emplace_back(serial, image);
    return;
  }
  shown_ = ShownWallpaper();
  shown_.image = image;
  shown_.width = pixels != nullptr ? pixels->width : static_cast<std::int32_t>(settings_.width);
  shown_.height = pixels != nullptr ? pixels->height : static_cast<std::int32_t>(settings_.height);
  shown_.seed = runSeed_;
  shown_.serial = serial;
  shown_.pixels = pixels;
  ShowWallpaper();
}

void MainWindow::ShowWallpaper() {
  previewImage_->SetImage(shown_.image);
  if (shown_.image.isNull()) {
    previewImage_->SetCaption(QString());
  } else {
    const QString name =
        shown_.path.empty()
            ? texts::Tr(texts::kPreviewNotSaved)
            : QString::fromStdString(std::filesystem::path(shown_.path).filename().string());
    previewImage_->SetCaption(
        name + QLatin1Char('\n') +
        texts::WallpaperCaption(shown_.width, shown_.height, shown_.seed, shown_.serial));
  }
  UpdateActions();
}

void MainWindow::SetActionsShown(bool shown) {
  for (QWidget* widget : std::initializer_list<QWidget*>{
           openButton_, showInFolderButton_, setAsWallpaperButton_, previewButton_, saveButton_}) {
    widget->setVisible(shown);
  }
}

void MainWindow::UpdateActions() {
  const bool idle = !running_ && saveThread_ == nullptr;
  const bool file = idle && !shown_.path.empty();
  openButton_->setEnabled(file);
  showInFolderButton_->setEnabled(file);
  setAsWallpaperButton_->setEnabled(file);
  previewButton_->setEnabled(idle);
  saveButton_->setEnabled(idle && shown_.pixels != nullptr);
}

void MainWindow::OpenShownWallpaper() {
  if (shown_.path.empty()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(shown_.path)));
}

// The file manager of the session shows the file selected in its folder when it offers the
// freedesktop.org file manager interface; otherwise the folder is opened.
void MainWindow::ShowShownWallpaperInFolder() {
  if (shown_.path.empty()) return;
  const QString path = QString::fromStdString(shown_.path);
  static const QString kService = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  if (names != nullptr && (names->isServiceRegistered(kService).value() ||
                           names->activatableServiceNames().value().contains(kService))) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    if (bus.send(call)) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(
      QString::fromStdString(std::filesystem::path(shown_.path).parent_path().string())));
}

void MainWindow::SavePreview() {
  if (shown_.pixels == nullptr || running_ || saveThread_ != nullptr) return;
  ReadControls();
  WriteControls();
  FolderCheckReport check(*this);
  if (!CheckRunFolders(check, &settings_)) {
    emit previewSaveFinished();
    return;
  }
  // Written as the first wallpaper of a run started now, in the output folder and format the
  // settings hold now.
  auto result = std::make_shared<SaveResult>();
  saveThread_ = QThread::create([pixels = shown_.pixels, settings = settings_, result,
                                 start = static_cast<std::int64_t>(std::time(nullptr)),
                                 record = FindStateFolder()] {
    *result = SaveWallpaperPixels(*pixels, start, 0, settings, record);
  });
  saveThread_->setObjectName(QStringLiteral("tilora save"));
  connect(
      saveThread_, &QThread::finished, this, [this, result] { OnPreviewSaved(*result); },
      Qt::QueuedConnection);
  UpdateActions();
  saveThread_->start();
}

void MainWindow::OnPreviewSaved(const SaveResult& result) {
  saveThread_->wait();
  delete saveThread_;
  saveThread_ = nullptr;
  if (result.status.ok()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(result.path, error);
    shown_.path = error ? result.path : absolute.string();
    shown_.pixels.reset();
    ShowWallpaper();
    if (settings_.setWallpaper) StartSettingWallpaper(shown_.path);
  } else {
    UpdateActions();
    ShowErrorBox(texts::WallpaperNotSavedText(result.path, result.status));
  }
  emit previewSaveFinished();
}

void MainWindow::OnRunFinished() {
  runThread_->wait();
  delete runThread_;
  runThread_ = nullptr;
  // The run's own settings as it ended: the changes it took are the window's already.
  run_.reset();
  bridge_->deleteLater();
  bridge_ = nullptr;
  progress_.HideAfterRun();
  SetActionsShown(true);
  running_ = false;
  executeButton_->setEnabled(true);
  // A wallpaper stopped part way leaves the last one made shown, not its canvas.
  ShowWallpaper();
  WriteControls();
  // The check box as it is at the run's end decides; a cancelled run sets nothing.
  if (settings_.setWallpaper && !runCancelled_ && !lastSaved_.empty()) {
    StartSettingWallpaper(lastSaved_);
  }
  emit runFinished();
  if (closed_) emit sessionEnded();
}

void MainWindow::ShowAboutBox() {
  AboutDialog about(this);
  about.exec();
}

void MainWindow::CloseAndSave() {
  if (closed_) return;
  closed_ = true;
  // Every box holds a number by now (its handler puts one back at once), so a failed read
  // would only skip the fields after it; it shows nothing as the window goes.
  ReadControls();
  // The progress window stays on screen, alone, until the run ends: it says why.
  if (running_) progress_.ShowFinishingNote();
  // A failed save is shown before the window goes, and noted on the error stream for a log. A
  // file made in the per-user folder is UTF-8 with LF line ends, as the system's other files
  // there; one beside the program keeps the CP932 form of its copies elsewhere.
  Status saved = CreateConfigFolder(location_);
  if (saved.ok()) {
    saved = SaveSettings(location_.savePath, settings_,
                         location_.userFolder.empty() ? NewConfigForm::kCp932Crlf
                                                      : NewConfigForm::kUtf8Lf);
  }
  if (!saved.ok()) {
    const std::string text = texts::SettingsNotSavedText(location_.savePath, saved);
    std::fprintf(stderr, "%s\n", text.c_str());
    ShowErrorBox(text);
  }
  done(QDialog::Rejected);
  if (!running_) emit sessionEnded();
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
  QAction* screenSize = menu.addAction(texts::Tr(texts::kUseScreenSizeMenuItem));
  QAction* about = menu.addAction(texts::Tr(texts::kAboutMenuItem));
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == about) ShowAboutBox();
  if (chosen != nullptr && chosen == screenSize) UseScreenSize();
}

void MainWindow::UseScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const double ratio = screen->devicePixelRatio();
  auto devicePixels = [&](int logical) {
    const auto pixels = static_cast<std::int32_t>(std::lround(logical * ratio));
    return std::clamp(pixels, kMinSize, kMaxSize);
  };
  const std::int32_t width = devicePixels(screen->geometry().width());
  const std::int32_t height = devicePixels(screen->geometry().height());
  ReadControls();
  settings_.customWidth = width;
  settings_.customHeight = height;
  // Selecting the custom row shows the custom size in the boxes and makes them writable.
  if (resolutionList_->currentRow() != kCustomResolutionRow) {
    resolutionList_->setCurrentRow(kCustomResolutionRow);
  } else {
    OnResolutionSelected();
  }
  settings_.width = static_cast<std::uint32_t>(width);
  settings_.height = static_cast<std::uint32_t>(height);
  WriteControls();
}

void MainWindow::StartSettingWallpaper(const std::string& path) {
  if (wallpaperThread_ != nullptr) {
    waitingWallpaper_ = path;
    return;
  }
  WallpaperRequest request;
  request.path = path;
  auto status = std::make_shared<DesktopStatus>();
  wallpaperThread_ = QThread::create([setter = wallpaperSetter_, request, status] {
    Desktop used = Desktop::kNone;
    *status = setter(request, &used);
  });
  // finished is emitted on the worker thread; the handler runs on the window's.
  connect(
      wallpaperThread_, &QThread::finished, this, [this, status] { OnWallpaperSet(*status); },
      Qt::QueuedConnection);
  wallpaperThread_->start();
}

void MainWindow::OnWallpaperSet(const DesktopStatus& status) {
  wallpaperThread_->wait();
  delete wallpaperThread_;
  wallpaperThread_ = nullptr;
  if (!status.ok() && !closed_) ShowErrorBox(texts::WallpaperNotSetText(status));
  if (!waitingWallpaper_.empty()) {
    const std::string next = std::move(waitingWallpaper_);
    waitingWallpaper_.clear();
    StartSettingWallpaper(next);
  }
  emit wallpaperSetFinished();
}

void MainWindow::WriteSettings(const WallpaperSettings& settings) {
  if (&settings != &settings_) settings_ = settings;
  WriteControls();
  EnableDependentControls();
}

bool MainWindow::ResolutionRowSelected() const {
  return resolutionList_->currentRow() >= 0 && !resolutionList_->selectedItems().isEmpty();
}

void MainWindow::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::NoIcon, texts::Tr(texts::kErrorTitle), ToQString(message),
                  QMessageBox::Ok, this);
  box.exec();
}

}  // namespace tilora
