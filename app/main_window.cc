#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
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
#include <QThread>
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
#include "app/dialog_units.h"
#include "app/spin_arrows.h"
#include "app/texts.h"
#include "app/window_rules.h"
#include "settings/config_file.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"

namespace tilora {

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Writes |text| into |edit| unless it shows it already, with no change notification.
void WriteText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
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
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      location_(std::move(location)),
      progress_(this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(texts::Tr(texts::kProgramName));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(9);
  setFont(font);
  CreateControls();
  ConnectSignals();
  LoadInitialSettings();
}

MainWindow::~MainWindow() {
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
}

void MainWindow::CreateControls() {
  const DialogUnits units(font());
  setFixedSize(units.X(335), units.Y(233));

  auto place = [&](QWidget* widget, const char* name, int x, int y, int width, int height) {
    widget->setGeometry(units.Rect(x, y, width, height));
    widget->setObjectName(QString::fromLatin1(name));
  };
  auto label = [&](const char* text, int x, int y, Qt::Alignment align = Qt::AlignLeft) {
    auto* widget = new QLabel(texts::Tr(text), this);
    widget->adjustSize();
    int left = units.X(x);
    if (align & Qt::AlignHCenter) left -= widget->width() / 2;
    widget->move(left, units.Y(y));
  };
  auto group = [&](const char* text, int x, int y, int width, int height) {
    auto* frame = new QGroupBox(texts::Tr(text), this);
    frame->setGeometry(units.Rect(x, y, width, height));
    frame->setFocusPolicy(Qt::NoFocus);
  };
  // A box for the setting of |id|, named as its table row says.
  auto edit = [&](SettingId id, int x, int y, int width, int height, bool rightAligned) {
    auto* widget = new QLineEdit(this);
    if (rightAligned) widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(widget, RowOf(id).control, x, y, width, height);
    return widget;
  };
  auto button = [&](const char* name, const char* text, int x, int y, int width, int height) {
    auto* widget = new QPushButton(texts::Tr(text), this);
    widget->setAutoDefault(false);
    widget->setDefault(false);
    place(widget, name, x, y, width, height);
    return widget;
  };
  auto check = [&](const char* name, const char* text, int x, int y, int width, int height) {
    auto* widget = new QCheckBox(texts::Tr(text), this);
    place(widget, name, x, y, width, height);
    // A translated text longer than the box's place widens the box rather than being cut.
    if (widget->sizeHint().width() > widget->width()) {
      widget->resize(widget->sizeHint().width(), widget->height());
    }
    return widget;
  };
  auto spin = [&](SettingId id, const char* name, int x, int y, int width, int height) {
    auto* widget = new SpinArrows(this);
    place(widget, name, x, y, width, height);
    spins_.push_back({id, widget});
  };

  // Frames and labels first, so the controls lie above them.
  group(texts::kFileGroup, 7, 48, 118, 166);
  group(texts::kBasicGroup, 130, 48, 101, 148);
  group(texts::kDetailGroup, 236, 48, 93, 105);
  label(texts::kSourceFolderLabel, 7, 10);
  label(texts::kOutputFolderLabel, 7, 25);
  label(texts::kResolutionLabel, 15, 62);
  label(texts::kSizeSeparatorLabel, 80, 157, Qt::AlignHCenter);
  label(texts::kFormatLabel, 15, 176);
  label(texts::kCountLabel, 15, 193);
  label(texts::kFrameWidthLabel, 246, 84);
  label(texts::kShadowDistanceLabel, 246, 99);
  label(texts::kShrinkRatioLabel, 247, 114);
  label(texts::kPictureLimitLabel, 247, 129);

  // The controls in tab order.
  sourceFolderEdit_ = edit(SettingId::kSourceFolder, 46, 7, 163, 13, false);
  sourceBrowseButton_ = button("sourceBrowseButton", texts::kBrowseButton, 212, 7, 24, 13);
  outputFolderEdit_ = edit(SettingId::kOutputFolder, 46, 23, 163, 13, false);
  for (QLineEdit* folderEdit : {sourceFolderEdit_, outputFolderEdit_}) {
    folderEdit->setValidator(new FirstLineValidator(folderEdit));
  }
  outputBrowseButton_ = button("outputBrowseButton", texts::kBrowseButton, 212, 23, 24, 13);
  executeButton_ = button("executeButton", texts::kExecuteButton, 267, 11, 61, 22);

  resolutionList_ = new QListWidget(this);
  resolutionList_->setSelectionMode(QAbstractItemView::SingleSelection);
  place(resolutionList_, "resolutionList", 47, 61, 65, 91);
  widthEdit_ = edit(SettingId::kWidth, 53, 155, 23, 13, true);
  SetReadOnlyLook(widthEdit_, true);
  heightEdit_ = edit(SettingId::kHeight, 84, 155, 21, 13, true);
  SetReadOnlyLook(heightEdit_, true);
  formatList_ = new QComboBox(this);
  place(formatList_, RowOf(SettingId::kFormat).control, 66, 174, 42, 13);
  countEdit_ = edit(SettingId::kCount, 49, 192, 21, 12, true);

  const SettingRow& tone = RowOf(SettingId::kTone);
  check(RowOf(SettingId::kIncludeSubfolders).control, texts::kIncludeSubfoldersCheck, 141, 67, 69,
        10);
  check(RowOf(SettingId::kWhiteFrame).control, texts::kWhiteFrameCheck, 141, 82, 53, 10);
  check(RowOf(SettingId::kShadow).control, texts::kShadowCheck, 141, 97, 46, 10);
  check(RowOf(SettingId::kAllowShrink).control, texts::kAllowShrinkCheck, 141, 112, 49, 10);
  check(RowOf(SettingId::kRandomOrder).control, texts::kRandomOrderCheck, 141, 127, 71, 10);
  monochromeCheck_ = check(tone.control, texts::kMonochromeCheck, 141, 142, 42, 10);
  sepiaCheck_ = check(tone.sepiaControl, texts::kSepiaCheck, 141, 157, 39, 10);
  check(RowOf(SettingId::kCentreTop).control, texts::kCentreTopCheck, 141, 170, 79, 14);
  detailedSettingsCheck_ = check(RowOf(SettingId::kDetailedSettings).control,
                                 texts::kDetailedSettingsCheck, 246, 67, 73, 10);
  edit(SettingId::kFrameWidth, 290, 82, 21, 12, true)->setEnabled(false);
  edit(SettingId::kShadowDistance, 290, 97, 21, 12, true)->setEnabled(false);
  shrinkRatioEdit_ = edit(SettingId::kShrinkRatio, 290, 112, 21, 12, true);
  shrinkRatioEdit_->setEnabled(false);
  edit(SettingId::kPictureLimit, 290, 127, 21, 12, true)->setEnabled(false);

  spin(SettingId::kCount, "countSpin", 71, 191, 8, 13);
  spin(SettingId::kFrameWidth, "frameWidthSpin", 312, 81, 8, 13);
  spin(SettingId::kShadowDistance, "shadowDistanceSpin", 312, 97, 8, 13);
  spin(SettingId::kShrinkRatio, "shrinkRatioSpin", 312, 112, 8, 13);
  spin(SettingId::kPictureLimit, "pictureLimitSpin", 312, 126, 8, 13);
  // Below the frames: the check box that puts the last wallpaper on the desktop.
  setWallpaperCheck_ =
      check(RowOf(SettingId::kSetWallpaper).control, texts::kSetWallpaperCheck, 9, 219, 200, 10);
  // The fit, below the detailed settings and last in the tab order: its check box, then the
  // percent box (further right when a translated check box is wider than its place) and "%".
  fitCheck_ = check("fitCheck", texts::kFitCheck, 246, 162, 42, 10);
  fitPercentEdit_ = edit(SettingId::kFit, 290, 161, 21, 12, true);
  fitPercentEdit_->move(std::max(fitPercentEdit_->x(), fitCheck_->geometry().right() + units.X(2)),
                        fitPercentEdit_->y());
  fitPercentEdit_->setEnabled(false);
  auto* percent = new QLabel(QString::fromLatin1(texts::kPercentLabel), this);
  percent->adjustSize();
  percent->move(fitPercentEdit_->geometry().right() + units.X(2), units.Y(163));
}

template <typename Control>
Control* MainWindow::ControlNamed(const char* name) const {
  if (name == nullptr) return nullptr;
  return findChild<Control*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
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
  for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& position) {
      std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      menu->addSeparator();
      QAction* screenSize = nullptr;
      if (edit == widthEdit_ || edit == heightEdit_) {
        screenSize = menu->addAction(texts::Tr(texts::kUseScreenSizeMenuItem));
      }
      QAction* about = menu->addAction(texts::Tr(texts::kAboutControlMenuItem));
      QAction* chosen = menu->exec(edit->mapToGlobal(position));
      if (chosen == about) ShowAboutBox();
      if (chosen != nullptr && chosen == screenSize) UseScreenSize();
    });
  }
  connect(sourceBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.sourceFolder); });
  connect(outputBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.outputFolder); });
  connect(executeButton_, &QPushButton::clicked, this, &MainWindow::OnExecute);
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
    connect(spin.arrows, &SpinArrows::stepped, this,
            [this, id = spin.setting](int direction) { OnSpinStepped(id, direction); });
  }
  for (const SettingRow& row : SettingTable) {
    if (row.control == nullptr) continue;
    const SettingId id = row.id;
    if (id == SettingId::kFit) {
      connect(fitCheck_, &QCheckBox::clicked, this, &MainWindow::OnFitToggled);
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
        break;
      case SettingKind::kRatio: {
        auto* box = ControlNamed<QLineEdit>(row.control);
        connect(box, &QLineEdit::textChanged, this, &MainWindow::OnShrinkRatioChanged);
        connect(box, &QLineEdit::editingFinished, this, &MainWindow::OnShrinkRatioEdited);
        break;
      }
      case SettingKind::kFlag:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::clicked, this,
                id == SettingId::kDetailedSettings ? &MainWindow::OnDetailedSettingsToggled
                                                   : &MainWindow::OnSettingChanged);
        break;
      case SettingKind::kFormatName:
        connect(ControlNamed<QComboBox>(row.control), &QComboBox::currentIndexChanged, this,
                &MainWindow::OnSettingChanged);
        break;
      case SettingKind::kTone:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::clicked, this,
                &MainWindow::OnMonochromeToggled);
        connect(ControlNamed<QCheckBox>(row.sepiaControl), &QCheckBox::clicked, this,
                &MainWindow::OnSepiaToggled);
        break;
    }
  }
  // Every edit reaches the run under way too, after its handler has read it into the record
  // (connections of one signal run in the order they were made).
  for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    connect(edit, &QLineEdit::textChanged, this, &MainWindow::HandOverSettings);
    connect(edit, &QLineEdit::editingFinished, this, &MainWindow::HandOverSettings);
  }
  for (QCheckBox* box : findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
    connect(box, &QCheckBox::clicked, this, &MainWindow::HandOverSettings);
  }
  connect(formatList_, &QComboBox::currentIndexChanged, this, &MainWindow::HandOverSettings);
  connect(resolutionList_, &QListWidget::currentRowChanged, this, &MainWindow::HandOverSettings);
  for (const Spin& spin : spins_) {
    connect(spin.arrows, &SpinArrows::stepped, this, &MainWindow::HandOverSettings);
  }
  connect(&progress_, &ProgressWindow::cancelRequested, this, &MainWindow::CancelRun);
}

void MainWindow::LoadInitialSettings() {
  // The controls show the fields as they are before anything is loaded.
  WriteControls();
  icon_ = MakeAppIcon();
  setWindowIcon(icon_);
  // The window's generators, seeded with the calendar time; each run draws on from where the run
  // before left them.
  const std::time_t shuffleSeed = std::time(nullptr);
  const std::time_t positionSeed = std::time(nullptr);
  generators_ = RandomGenerators::Seeded(static_cast<std::uint32_t>(shuffleSeed),
                                         static_cast<std::uint32_t>(positionSeed));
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
        WriteText(ControlNamed<QLineEdit>(row.control),
                  QString::number(settings_.*row.unsignedField));
        break;
      case SettingKind::kSigned:
        WriteText(ControlNamed<QLineEdit>(row.control),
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

bool MainWindow::ReadControls() { return ReadControlsInto(true); }

bool MainWindow::ReadNumberBox(SettingId id, QLineEdit* box, std::uint32_t* value,
                               bool showMessages) {
  if (const std::optional<std::uint32_t> number = ParseIntegerText(box->text().toStdString())) {
    *value = *number;
    return true;
  }
  if (showMessages) {
    QMessageBox message(QMessageBox::Warning, texts::Tr(texts::kProgramName),
                        ToQString(UnreadableNumberMessage(id)), QMessageBox::Ok, this);
    message.exec();
    box->setFocus();
    box->selectAll();
  }
  return false;
}

bool MainWindow::ReadControlsInto(bool showMessages) {
  std::uint32_t number = 0;
  for (const SettingId id : exchangeOrder_) {
    if (id == SettingId::kFit) {
      if (!ReadFitControls(showMessages)) return false;
      continue;
    }
    const SettingRow& row = RowOf(id);
    switch (row.kind) {
      case SettingKind::kText:
        ReadText(ControlNamed<QLineEdit>(row.control), &(settings_.*row.textField));
        break;
      case SettingKind::kUnsigned:
        if (!ReadNumberBox(id, ControlNamed<QLineEdit>(row.control), &number, showMessages)) {
          return false;
        }
        settings_.*row.unsignedField = number;
        break;
      case SettingKind::kSigned:
        if (!ReadNumberBox(id, ControlNamed<QLineEdit>(row.control), &number, showMessages)) {
          return false;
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
  return true;
}

bool MainWindow::ReadFitControls(bool showMessages) {
  if (!fitCheck_->isChecked()) {
    settings_.fitPercent = 0;
    return true;
  }
  std::uint32_t number = 0;
  if (!ReadNumberBox(SettingId::kFit, fitPercentEdit_, &number, showMessages)) return false;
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
  if (!tidyBox) {
    const std::optional<std::uint32_t> shown =
        ParseIntegerText(fitPercentEdit_->text().toStdString());
    if (shown && FitPercentFromControls(true, *shown) == percent) return;
  }
  WriteText(fitPercentEdit_, QString::number(percent));
}

void MainWindow::EnableDependentControls() {
  for (const SettingId id : kDetailedSettingIds) {
    ControlNamed<QLineEdit>(RowOf(id).control)->setEnabled(ControlTakesInput(id, settings_));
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

void MainWindow::BrowseForFolder(std::string* folder) {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, texts::Tr(texts::kChooseFolderTitle), ToQString(*folder), QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return;
  *folder = QDir::toNativeSeparators(chosen).toStdString();
  WriteControls();
  HandOverSettings();
}

void MainWindow::OnExecute() {
  // The button is disabled during a run; this guards against a click already queued.
  if (running_) return;
  ReadControls();
  executeButton_->setEnabled(false);
  WriteControls();
  FolderCheckReport check(*this);
  if (!CheckRunFolders(check, &settings_) || !ResolutionRowSelected()) {
    // A folder the run cannot use has been reported; no resolution row ends it silently.
    executeButton_->setEnabled(true);
    if (closed_) emit sessionEnded();
    return;
  }
  running_ = true;
  lastSaved_.clear();
  runCancelled_ = false;
  RunSetup setup;
  setup.backgroundFolder = location_.backgroundFolder;
  setup.generators = generators_;
  bridge_ = new RunBridge(this);
  // The bridge emits on the run's thread; each report is handled here on the window's.
  connect(bridge_, &RunBridge::sizeRounded, this, &MainWindow::OnRunSizeRounded,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runStarted, this, [this] { progress_.ShowForRun(); },
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runFailed, this, &MainWindow::OnRunFailed, Qt::QueuedConnection);
  connect(bridge_, &RunBridge::progressChanged, this,
          [this](const QString& text) { progress_.SetProgressText(text.toStdString()); },
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::wallpaperWritten, this, &MainWindow::OnWallpaperWritten,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runCancelled, this, [this] { runCancelled_ = true; },
          Qt::QueuedConnection);
  run_ = std::make_unique<WallpaperRun>(*bridge_, settings_, setup);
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
  if (run_ != nullptr) run_->ChangeSettings(settings_);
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
  ShowErrorBox(message.toStdString());
}

void MainWindow::OnWallpaperWritten(const QString& path) {
  // The desktop is given the full path: the current folder is not the desktop's.
  const std::string written = path.toStdString();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(written, error);
  lastSaved_ = error ? written : absolute.string();
}

void MainWindow::OnRunFinished() {
  runThread_->wait();
  delete runThread_;
  runThread_ = nullptr;
  generators_ = runOutcome_.generators;
  // The run's own settings as it ended: the changes it took are the window's already.
  run_.reset();
  bridge_->deleteLater();
  bridge_ = nullptr;
  progress_.HideAfterRun();
  running_ = false;
  executeButton_->setEnabled(true);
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
  ReadControlsInto(false);
  // The progress window stays on screen, alone, until the run ends: it says why.
  if (running_) progress_.ShowFinishingNote();
  // A failed save keeps the window's silence: it is only noted on the error stream.
  Status saved = CreateConfigFolder(location_);
  if (saved.ok()) saved = SaveSettings(location_.savePath, settings_);
  if (!saved.ok()) {
    std::fprintf(stderr, "%s\n", texts::SettingsNotSavedText(location_.savePath).c_str());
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
