#include "app/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/number_spin_box.h"
#include "app/settings_store.h"
#include "app/texts.h"
#include "settings/integer_text.h"

namespace tilora {

namespace {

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

}  // namespace

SettingsPanel::SettingsPanel(QWidget* window) : QObject(window), window_(window) {
  CreateControls();
  ConnectControls();
}

SettingsPanel::~SettingsPanel() {
  for (QLineEdit* box : boxes_) box->disconnect(this);
}

void SettingsPanel::CreateControls() {
  // Each control is made in the tab order: top to bottom, and left to right within a row.
  auto name = [](QWidget* widget, const char* objectName) {
    widget->setObjectName(QString::fromLatin1(objectName));
  };
  // A label that reads out and gives the Alt key of |buddy|.
  auto label = [&](const char* text, char mnemonic, QWidget* buddy) {
    auto* widget = new QLabel(texts::WithMnemonic(text, mnemonic), window_);
    widget->setBuddy(buddy);
    buddy->setAccessibleName(texts::WithoutMnemonic(widget->text()));
    if (auto* spinBox = qobject_cast<NumberSpinBox*>(buddy)) {
      spinBox->lineEdit()->setAccessibleName(buddy->accessibleName());
    }
    return widget;
  };
  // A box for the setting of |id|, named as its table row says.
  auto edit = [&](SettingId id, bool rightAligned) {
    auto* widget = new QLineEdit(window_);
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
    auto* widget = new NumberSpinBox(box, window_);
    name(widget, spinName);
    spins_.push_back({id, widget});
    tabOrder_.push_back(widget);
    return box;
  };
  auto button = [&](const char* objectName, const char* text) {
    auto* widget = new QPushButton(texts::Tr(text), window_);
    widget->setAutoDefault(false);
    widget->setDefault(false);
    name(widget, objectName);
    tabOrder_.push_back(widget);
    return widget;
  };
  auto check = [&](const char* objectName, const char* text, char mnemonic) {
    auto* widget = new QCheckBox(texts::WithMnemonic(text, mnemonic), window_);
    name(widget, objectName);
    widget->setAccessibleName(texts::WithoutMnemonic(widget->text()));
    tabOrder_.push_back(widget);
    checks_.push_back(widget);
    return widget;
  };
  auto group = [&](const char* text) {
    auto* frame = new QGroupBox(texts::Tr(text), window_);
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
  };

  // The folders, beside which the window puts its Execute button.
  folderGrid_ = new QGridLayout;
  sourceFolderEdit_ = edit(SettingId::kSourceFolder, false);
  tabOrder_.push_back(sourceFolderEdit_);
  sourceBrowseButton_ = button("sourceBrowseButton", texts::kBrowseButton);
  outputFolderEdit_ = edit(SettingId::kOutputFolder, false);
  tabOrder_.push_back(outputFolderEdit_);
  outputBrowseButton_ = button("outputBrowseButton", texts::kBrowseButton);
  for (QLineEdit* folderEdit : {sourceFolderEdit_, outputFolderEdit_}) {
    folderEdit->setValidator(new FirstLineValidator(folderEdit));
  }
  folderGrid_->addWidget(label(texts::kSourceFolderLabel, 'P', sourceFolderEdit_), 0, 0);
  folderGrid_->addWidget(sourceFolderEdit_, 0, 1);
  folderGrid_->addWidget(sourceBrowseButton_, 0, 2);
  folderGrid_->addWidget(label(texts::kOutputFolderLabel, 'V', outputFolderEdit_), 1, 0);
  folderGrid_->addWidget(outputFolderEdit_, 1, 1);
  folderGrid_->addWidget(outputBrowseButton_, 1, 2);
  folderGrid_->setColumnStretch(1, 1);
  for (auto [browse, folderText] : {std::pair{sourceBrowseButton_, texts::kSourceFolderLabel},
                                    std::pair{outputBrowseButton_, texts::kOutputFolderLabel}}) {
    browse->setAccessibleName(texts::Tr(folderText) + QLatin1Char(' ') +
                              texts::Tr(texts::kBrowseButton));
  }

  // The output file's group: resolution list, size boxes, format and count.
  QGroupBox* fileGroup = group(texts::kFileGroup);
  auto* fileGrid = new QGridLayout(fileGroup);
  resolutionList_ = new QListWidget(window_);
  name(resolutionList_, "resolutionList");
  resolutionList_->setSelectionMode(QAbstractItemView::SingleSelection);
  resolutionList_->setMinimumHeight(resolutionList_->fontMetrics().height() * 4);
  tabOrder_.push_back(resolutionList_);
  widthEdit_ = edit(SettingId::kWidth, true);
  heightEdit_ = edit(SettingId::kHeight, true);
  widthEdit_->setAccessibleName(texts::Tr(texts::kWidthName));
  heightEdit_->setAccessibleName(texts::Tr(texts::kHeightName));
  tabOrder_.push_back(widthEdit_);
  tabOrder_.push_back(heightEdit_);
  for (QLineEdit* size : {widthEdit_, heightEdit_}) {
    size->setMinimumWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    SetReadOnlyLook(size, true);
  }
  formatList_ = new QComboBox(window_);
  name(formatList_, RowOf(SettingId::kFormat).control);
  tabOrder_.push_back(formatList_);
  QLineEdit* countEdit = spin(SettingId::kCount, "countSpin");
  fileGrid->addWidget(label(texts::kResolutionLabel, 'Z', resolutionList_), 0, 0, Qt::AlignTop);
  fileGrid->addWidget(resolutionList_, 0, 1, 1, 3);
  fileGrid->addWidget(widthEdit_, 1, 1);
  fileGrid->addWidget(new QLabel(QString::fromLatin1(texts::kSizeSeparatorLabel), window_), 1, 2);
  fileGrid->addWidget(heightEdit_, 1, 3);
  fileGrid->addWidget(label(texts::kFormatLabel, 'O', formatList_), 2, 0);
  fileGrid->addWidget(formatList_, 2, 1, 1, 3);
  fileGrid->addWidget(label(texts::kCountLabel, 'C', countEdit->parentWidget()), 3, 0);
  fileGrid->addWidget(countEdit->parentWidget(), 3, 1, 1, 3);
  fileGrid->setRowStretch(0, 1);

  // The basic settings: a column of check boxes.
  QGroupBox* basicGroup = group(texts::kBasicGroup);
  auto* basicColumn = new QVBoxLayout(basicGroup);
  // Check boxes sit close, as in a list: the column is the window's tallest.
  basicColumn->setSpacing(basicColumn->spacing() / 2);
  const SettingRow& tone = RowOf(SettingId::kTone);
  basicColumn->addWidget(
      check(RowOf(SettingId::kIncludeSubfolders).control, texts::kIncludeSubfoldersCheck, 'I'));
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
  basicColumn->addWidget(check(RowOf(SettingId::kCentreTop).control, texts::kCentreTopCheck, 'T'));
  basicColumn->addStretch(1);

  // The detailed settings: their switch, four number boxes and the fit.
  QGroupBox* detailGroup = group(texts::kDetailGroup);
  auto* detailGrid = new QGridLayout(detailGroup);
  detailGrid->addWidget(
      check(RowOf(SettingId::kDetailedSettings).control, texts::kDetailedSettingsCheck, 'U'), 0, 0,
      1, 3);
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
  tabOrder_.push_back(fitPercentEdit_);
  detailGrid->addWidget(fitCheck_, detailRow, 0);
  detailGrid->addWidget(fitPercentEdit_, detailRow, 1);
  detailGrid->addWidget(new QLabel(QString::fromLatin1(texts::kPercentLabel), window_), detailRow,
                        2);
  detailGrid->setRowStretch(detailRow + 1, 1);
  detailGrid->setColumnStretch(1, 1);
  groups_ = {fileGroup, basicGroup, detailGroup};

  // Below the groups, beside the actions on the wallpaper shown.
  setWallpaperCheck_ =
      check(RowOf(SettingId::kSetWallpaper).control, texts::kSetWallpaperCheck, 'B');
}

template <typename Control>
Control* SettingsPanel::ControlNamed(const char* name) const {
  if (name == nullptr) return nullptr;
  return window_->findChild<Control*>(QString::fromLatin1(name));
}

// Every user edit and the handler it runs. The settings' own controls are connected from the
// table by the kind of value they show.
void SettingsPanel::ConnectControls() {
  connect(sourceBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.sourceFolder, QStandardPaths::PicturesLocation); });
  connect(outputBrowseButton_, &QPushButton::clicked, this,
          [this] { BrowseForFolder(&settings_.outputFolder, QStandardPaths::HomeLocation); });
  connect(resolutionList_, &QListWidget::currentRowChanged, this,
          &SettingsPanel::OnResolutionSelected);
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
      connect(fitCheck_, &QCheckBox::toggled, this, &SettingsPanel::OnFitToggled);
      connect(fitPercentEdit_, &QLineEdit::textChanged, this, &SettingsPanel::OnFitPercentChanged);
      connect(fitPercentEdit_, &QLineEdit::editingFinished, this,
              &SettingsPanel::OnFitPercentEdited);
      continue;
    }
    switch (row.kind) {
      case SettingKind::kText:
        connect(ControlNamed<QLineEdit>(row.control), &QLineEdit::textChanged, this,
                &SettingsPanel::OnSettingChanged);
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
        connect(box, &QLineEdit::textChanged, this, &SettingsPanel::OnShrinkRatioChanged);
        connect(box, &QLineEdit::editingFinished, this, &SettingsPanel::OnShrinkRatioEdited);
        break;
      }
      case SettingKind::kFlag:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::toggled, this,
                id == SettingId::kDetailedSettings ? &SettingsPanel::OnDetailedSettingsToggled
                                                   : &SettingsPanel::OnSettingChanged);
        break;
      case SettingKind::kFormatName:
        connect(ControlNamed<QComboBox>(row.control), &QComboBox::currentIndexChanged, this,
                &SettingsPanel::OnSettingChanged);
        break;
      case SettingKind::kTone:
        connect(ControlNamed<QCheckBox>(row.control), &QCheckBox::toggled, this,
                &SettingsPanel::OnMonochromeToggled);
        connect(ControlNamed<QCheckBox>(row.sepiaControl), &QCheckBox::toggled, this,
                &SettingsPanel::OnSepiaToggled);
        break;
    }
  }
  // Every edit is told once its handler has read it into the record (connections of one signal
  // run in the order they were made).
  for (QLineEdit* edit : boxes_) {
    connect(edit, &QLineEdit::textChanged, this, &SettingsPanel::settingsEdited);
    connect(edit, &QLineEdit::editingFinished, this, &SettingsPanel::settingsEdited);
  }
  for (QCheckBox* box : checks_) {
    connect(box, &QCheckBox::toggled, this, &SettingsPanel::settingsEdited);
  }
  connect(formatList_, &QComboBox::currentIndexChanged, this, &SettingsPanel::settingsEdited);
  connect(resolutionList_, &QListWidget::currentRowChanged, this, &SettingsPanel::settingsEdited);
  for (const Spin& spin : spins_) {
    connect(spin.box, &NumberSpinBox::stepped, this, &SettingsPanel::settingsEdited);
  }
}

void SettingsPanel::Load(const SettingsStore& store) {
  // The controls show the fields as they are before anything is loaded.
  WriteControls();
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
  const LoadSettingsResult loaded = store.Load(&settings_);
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

void SettingsPanel::WriteControls() {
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

bool SettingsPanel::ReadNumberBox(QLineEdit* box, std::uint32_t* value) {
  const std::optional<std::uint32_t> number = ParseIntegerText(box->text().toStdString());
  if (number) *value = *number;
  return number.has_value();
}

bool SettingsPanel::ReadControls() {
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

bool SettingsPanel::ReadFitControls() {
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

void SettingsPanel::WriteFitControls(bool tidyBox) {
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

void SettingsPanel::EnableDependentControls() {
  for (const SettingId id : kDetailedSettingIds) {
    BoxOrSpin(ControlNamed<QLineEdit>(RowOf(id).control))
        ->setEnabled(ControlTakesInput(id, settings_));
  }
  ControlNamed<QCheckBox>(RowOf(SettingId::kAllowShrink).control)
      ->setEnabled(ControlTakesInput(SettingId::kAllowShrink, settings_));
  fitPercentEdit_->setEnabled(ControlTakesInput(SettingId::kFit, settings_));
}

void SettingsPanel::SetSizeBoxesWritable(bool writable) {
  SetReadOnlyLook(widthEdit_, !writable);
  SetReadOnlyLook(heightEdit_, !writable);
}

void SettingsPanel::OnSpinStepped(SettingId id, int direction) {
  StepSetting(id, direction, &settings_, &shrinkRatioText_);
  WriteControls();
}

bool SettingsPanel::EditedWithoutNumber(const QLineEdit* box) const {
  return !tidyingBoxes_ && box->hasFocus() && !ParseIntegerText(box->text().toStdString());
}

void SettingsPanel::WriteNumberBox(QLineEdit* box, const QString& text) {
  if (!EditedWithoutNumber(box)) WriteText(box, text);
}

// Leaving a box (or Enter) puts the value taken back into it, a text that holds no number
// included: the correction is silent.
void SettingsPanel::OnNumberBoxEdited(SettingId id) {
  ReadControls();
  ClampSetting(id, &settings_, &shrinkRatioText_);
  tidyingBoxes_ = true;
  WriteControls();
  tidyingBoxes_ = false;
}

void SettingsPanel::OnNumberBoxChanged(SettingId id) {
  ReadControls();
  ClampSetting(id, &settings_, &shrinkRatioText_);
  WriteControls();
}

// A typed ratio is taken as it is typed (the read clamps it); the box keeps the user's text
// until the editing ends.
void SettingsPanel::OnShrinkRatioChanged() {
  ReadControls();
  WriteControls();
}

// When the editing of the ratio ends (Enter, or the focus leaving the box), the box shows the
// ratio taken, with two decimals.
void SettingsPanel::OnShrinkRatioEdited() {
  ReadControls();
  ClampSetting(SettingId::kShrinkRatio, &settings_, &shrinkRatioText_);
  WriteControls();
}

void SettingsPanel::OnResolutionSelected() {
  ReadControls();
  if (const std::optional<bool> writable =
          SelectResolutionRow(resolutionList_->currentRow(), &settings_)) {
    SetSizeBoxesWritable(*writable);
  }
  WriteControls();
}

void SettingsPanel::OnDetailedSettingsToggled() {
  ReadControls();
  EnableDependentControls();
}

// Fit on greys the shrink controls, whose place it takes, and opens its box at the last percent
// of the session; fit off greys the box, which keeps that percent.
void SettingsPanel::OnFitToggled() {
  ReadControls();
  WriteFitControls(true);
  EnableDependentControls();
}

// A typed percent is taken at once, kept in range; the box keeps the user's text (a "2" on the
// way to "25" is not yet raised to 5) until the editing ends.
void SettingsPanel::OnFitPercentChanged() {
  ReadControls();
  WriteControls();
}

// When the editing of the percent ends, the box shows the percent taken.
void SettingsPanel::OnFitPercentEdited() {
  ReadControls();
  WriteFitControls(true);
}

// Grey and sepia exclude each other: while one is on, the other cannot be switched on.
void SettingsPanel::OnMonochromeToggled() {
  ReadControls();
  sepiaCheck_->setEnabled(settings_.tone != Tone::kGrey);
}

void SettingsPanel::OnSepiaToggled() {
  ReadControls();
  monochromeCheck_->setEnabled(settings_.tone != Tone::kSepia);
}

void SettingsPanel::OnSettingChanged() { ReadControls(); }

void SettingsPanel::BrowseForFolder(std::string* folder,
                                    QStandardPaths::StandardLocation whenEmpty) {
  QString start = ToQString(*folder);
  if (start.isEmpty()) {
    start = QStandardPaths::writableLocation(whenEmpty);
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  }
  const QString chosen = QFileDialog::getExistingDirectory(
      window_, texts::Tr(texts::kChooseFolderTitle), start, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return;
  *folder = QDir::toNativeSeparators(chosen).toStdString();
  WriteControls();
  emit settingsEdited();
}

void SettingsPanel::UseScreenSize() {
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

void SettingsPanel::WriteSettings(const WallpaperSettings& settings) {
  if (&settings != &settings_) settings_ = settings;
  WriteControls();
  EnableDependentControls();
}

void SettingsPanel::ShowRunSize(std::uint32_t width, std::uint32_t height) {
  settings_.width = width;
  settings_.height = height;
  WriteControls();
}

bool SettingsPanel::ResolutionRowSelected() const {
  return resolutionList_->currentRow() >= 0 && !resolutionList_->selectedItems().isEmpty();
}

}  // namespace tilora
