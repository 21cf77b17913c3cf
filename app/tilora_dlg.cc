/*
 * Runs the main window, which keeps one settings record, settings_, in step with its controls. The
 * constructor builds the controls, connects their handlers and loads the configuration, in that
 * order. A handler usually reads the controls into the record, adjusts the record and writes it
 * back with signals blocked, so that writing starts no further handler. Execute hands the same
 * record to the run, which reports through WindowRunReport and lets window events through as it
 * works. Closing the window reads the controls a last time and saves the record.
 */
#include "app/tilora_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <ctime>
#include <utility>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "app/spin_arrows.h"
#include "app/texts.h"
#include "app/window_rules.h"
#include "generate/random.h"
#include "generate/run.h"
#include "settings/config_file.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"

namespace tilora {

namespace {

// The boxes that are clamped on each change. The shrink ratio is left out because it has its own
// pair of handlers, which let a half-typed ratio stand.
constexpr int kNumberBoxes[] = {kIdcCount, kIdcPictureLimit, kIdcHeight,
                                kIdcWidth, kIdcFrameWidth,   kIdcShadowDistance};
constexpr int kDetailedBoxes[] = {kIdcFrameWidth, kIdcShadowDistance, kIdcShrinkRatio,
                                  kIdcPictureLimit};
constexpr int kSpins[] = {kIdcCountSpin, kIdcFrameWidthSpin, kIdcShadowDistanceSpin,
                          kIdcShrinkRatioSpin, kIdcPictureLimitSpin};
// Check boxes whose click only reads the controls back.
constexpr int kPlainCheckBoxes[] = {kIdcWhiteFrame,  kIdcAllowShrink,       kIdcShadow,
                                    kIdcRandomOrder, kIdcIncludeSubfolders, kIdcCentreTop};

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Writes |text| into |edit| unless it shows it already, with no change notification.
void WriteText(QLineEdit* edit, const QString& text) {
  // Leaving an equal text alone keeps the user's cursor where it is, since setText would move it
  // to the end. The blocker below stops textChanged from running the handler that is often the
  // caller of this write.
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

void WriteCheck(QCheckBox* box, std::int32_t flag) {
  // Flags are compared as booleans: a record holding 2 counts as checked and leaves a checked box
  // alone.
  if (box->isChecked() == (flag != 0)) return;
  const QSignalBlocker blocker(box);
  box->setChecked(flag != 0);
}

// A text field keeps its own bytes while its box shows them unchanged, so a stored folder name
// that is not valid UTF-8 survives the round trip through the box.
void ReadText(QLineEdit* edit, std::string* field) {
  // The field is converted just as it was for showing, so a byte that became a replacement
  // character in the box compares equal and the stored bytes stay.
  const QString text = edit->text();
  if (text != ToQString(*field)) *field = text.toStdString();
}

// What a run of the Execute button reports, shown in the window: the progress window while the
// wallpapers are made, a box titled "エラー" for each failure, and the window's events handled
// at each point the run offers, so that it stays responsive and its handlers may change the
// settings record the run reads.
class WindowRunReport : public RunObserver {
 public:
  // Holds a reference only, so the window has to outlive the report; OnExecute keeps the report on
  // its stack for the length of one run.
  explicit WindowRunReport(CTiloraDlg& window) : window_(window) {}

  // The path is not used: the text names the problem alone.
  void FolderCheckFailed(FolderProblem problem, const std::string&) override {
    window_.ShowErrorBox(texts::FolderProblemText(problem));
  }
  // The size boxes show the rounded size at once, before the canvas is made.
  void SizeRounded(std::uint32_t, std::uint32_t) override { window_.UpdateData(false); }
  void RunStarted() override {
    window_.progressDialog().Create();
    progressShown_ = true;
  }
  // The progress window goes before the error box opens, as the box blocks here until it is
  // answered.
  void RunFailed(RunFailure failure, const RunFailureValues& values) override {
    HideProgress();
    // A size from a hand-edited file that no canvas can hold is said, rather than making nothing
    // in silence.
    window_.ShowErrorBox(texts::RunFailureText(failure, values));
  }
  void Searching(std::size_t filesFound) override {
    window_.progressDialog().SetProgressText(texts::SearchingText(filesFound));
  }
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t, std::uint64_t slot,
                   std::uint64_t slotCount) override {
    window_.progressDialog().SetProgressText(texts::DrawingSlotText(wallpaper, slot, slotCount));
  }
  void RunEnded(const RunOutcome&) override { HideProgress(); }
  // User input is handled here too, so a box edited during a run goes through its usual handler
  // and changes the record at this point of the run.
  void HandlePendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void WaitingForDecode() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

 private:
  // The flag makes this harmless when no progress window was opened, or when a failure has already
  // closed it before RunEnded arrives.
  void HideProgress() {
    if (!progressShown_) return;
    window_.progressDialog().DestroyWindow();
    progressShown_ = false;
  }

  CTiloraDlg& window_;
  bool progressShown_ = false;
};

}  // namespace

// The order in the body matters. The font is set first because the layout is measured from it, the
// controls must exist before they are connected, and the handlers are already live when
// OnInitDialog fills the controls, which is why it blocks signals there.
CTiloraDlg::CTiloraDlg(std::string configPath, std::string backgroundFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      configPath_(std::move(configPath)),
      backgroundFolder_(std::move(backgroundFolder)),
      progress_(this) {
  setObjectName(QStringLiteral("CTiloraDlg"));
  setWindowTitle(QString::fromUtf8(texts::kProgramName));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(9);
  setFont(font);
  CreateControls();
  ConnectMessageMap();
  OnInitDialog();
}

CTiloraDlg::~CTiloraDlg() = default;

// Positions and sizes are given in dialog units and turned into pixels from the window's font.
// Controls with an id are entered in controls_, the table GetDlgItem looks in; labels and frames
// are reached by nothing later and get no entry.
void CTiloraDlg::CreateControls() {
  const DialogUnits units(font());
  setFixedSize(units.X(335), units.Y(221));

  // An id of 0 places the widget without registering it. For the others the object name is the id
  // in decimal.
  auto place = [&](QWidget* widget, int id, int x, int y, int width, int height) {
    widget->setGeometry(units.Rect(x, y, width, height));
    if (id != 0) {
      widget->setObjectName(QString::number(id));
      controls_[id] = widget;
    }
  };
  auto label = [&](const char* text, int x, int y, Qt::Alignment align = Qt::AlignLeft) {
    auto* widget = new QLabel(QString::fromUtf8(text), this);
    widget->adjustSize();
    int left = units.X(x);
    // For a centred label x is the middle, not the left edge: a label 10 pixels wide starts 5
    // pixels before it. The width is right only after adjustSize.
    if (align & Qt::AlignHCenter) left -= widget->width() / 2;
    widget->move(left, units.Y(y));
  };
  auto group = [&](const char* text, int x, int y, int width, int height) {
    auto* frame = new QGroupBox(QString::fromUtf8(text), this);
    frame->setGeometry(units.Rect(x, y, width, height));
    frame->setFocusPolicy(Qt::NoFocus);
  };
  auto edit = [&](int id, int x, int y, int width, int height, bool rightAligned) {
    auto* widget = new QLineEdit(this);
    if (rightAligned) widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(widget, id, x, y, width, height);
    return widget;
  };
  auto button = [&](int id, const char* text, int x, int y, int width, int height) {
    auto* widget = new QPushButton(QString::fromUtf8(text), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one.
    widget->setAutoDefault(false);
    widget->setDefault(false);
    place(widget, id, x, y, width, height);
    return widget;
  };
  auto check = [&](int id, const char* text, int x, int y, int width, int height) {
    place(new QCheckBox(QString::fromUtf8(text), this), id, x, y, width, height);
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
  edit(kIdcSourceFolder, 46, 7, 163, 13, false);
  button(kIdcSourceBrowse, texts::kBrowseButton, 212, 7, 24, 13);
  edit(kIdcOutputFolder, 46, 23, 163, 13, false);
  button(kIdcOutputBrowse, texts::kBrowseButton, 212, 23, 24, 13);
  executeButton_ = button(kIdcExecute, texts::kExecuteButton, 267, 11, 61, 22);

  resolutionList_ = new QListWidget(this);
  resolutionList_->setSelectionMode(QAbstractItemView::SingleSelection);
  place(resolutionList_, kIdcResolutionList, 47, 61, 65, 91);
  // Both size boxes start read-only; SetSizeBoxesWritable opens them when the loaded settings or
  // the selected row call for it.
  edit(kIdcWidth, 53, 155, 23, 13, true)->setReadOnly(true);
  edit(kIdcHeight, 84, 155, 21, 13, true)->setReadOnly(true);
  formatList_ = new QComboBox(this);
  place(formatList_, kIdcFormatList, 66, 174, 42, 13);
  edit(kIdcCount, 49, 192, 21, 12, true);

  check(kIdcIncludeSubfolders, texts::kIncludeSubfoldersCheck, 141, 67, 69, 10);
  check(kIdcWhiteFrame, texts::kWhiteFrameCheck, 141, 82, 53, 10);
  check(kIdcShadow, texts::kShadowCheck, 141, 97, 46, 10);
  check(kIdcAllowShrink, texts::kAllowShrinkCheck, 141, 112, 49, 10);
  check(kIdcRandomOrder, texts::kRandomOrderCheck, 141, 127, 71, 10);
  check(kIdcMonochrome, texts::kMonochromeCheck, 141, 142, 42, 10);
  check(kIdcSepia, texts::kSepiaCheck, 141, 157, 39, 10);
  check(kIdcCentreTop, texts::kCentreTopCheck, 141, 170, 79, 14);
  check(kIdcDetailedSettings, texts::kDetailedSettingsCheck, 246, 67, 73, 10);
  // The four detailed boxes start disabled, and OnDetailedSettings sets their state from the
  // record once it is loaded.
  edit(kIdcFrameWidth, 290, 82, 21, 12, true)->setEnabled(false);
  edit(kIdcShadowDistance, 290, 97, 21, 12, true)->setEnabled(false);
  edit(kIdcShrinkRatio, 290, 112, 21, 12, true)->setEnabled(false);
  edit(kIdcPictureLimit, 290, 127, 21, 12, true)->setEnabled(false);

  place(new SpinArrows(this), kIdcCountSpin, 71, 191, 8, 13);
  place(new SpinArrows(this), kIdcFrameWidthSpin, 312, 81, 8, 13);
  place(new SpinArrows(this), kIdcShadowDistanceSpin, 312, 97, 8, 13);
  place(new SpinArrows(this), kIdcShrinkRatioSpin, 312, 112, 8, 13);
  place(new SpinArrows(this), kIdcPictureLimitSpin, 312, 126, 8, 13);
}

// The handler table: every event of the window's controls and the handler it runs.
void CTiloraDlg::ConnectMessageMap() {
  // The casts here are unchecked: the id must belong to a control of exactly the type named, and
  // CreateControls must have registered it.
  connect(static_cast<QPushButton*>(GetDlgItem(kIdcSourceBrowse)), &QPushButton::clicked, this,
          &CTiloraDlg::OnBrowseSource);
  connect(static_cast<QPushButton*>(GetDlgItem(kIdcOutputBrowse)), &QPushButton::clicked, this,
          &CTiloraDlg::OnBrowseOutput);
  connect(executeButton_, &QPushButton::clicked, this, &CTiloraDlg::OnExecute);
  connect(resolutionList_, &QListWidget::currentRowChanged, this,
          &CTiloraDlg::OnResolutionSelected);
  // A click beside the selected row must not leave the list without a selection.
  connect(resolutionList_, &QListWidget::itemSelectionChanged, this, [this] {
    // Qt keeps the current row and the selection apart, so a row can stay current with nothing
    // selected. Selecting it again is done with signals blocked, or this handler would be entered
    // again.
    if (resolutionList_->selectedItems().isEmpty() && resolutionList_->currentItem()) {
      const QSignalBlocker blocker(resolutionList_);
      resolutionList_->currentItem()->setSelected(true);
    }
  });
  for (int spin : kSpins) {
    // The id is captured by value, since the loop variable is gone by the time an arrow is
    // pressed.
    connect(static_cast<SpinArrows*>(GetDlgItem(spin)), &SpinArrows::scrolled, this,
            [this, spin](int scrollCode) { OnVScroll(scrollCode, spin); });
  }
  for (int box : kNumberBoxes) {
    connect(Edit(box), &QLineEdit::textChanged, this, [this, box] { OnNumberBoxChanged(box); });
  }
  // The ratio has two handlers: one follows the typing, the other tidies the text when editing
  // ends.
  connect(Edit(kIdcShrinkRatio), &QLineEdit::textChanged, this, &CTiloraDlg::OnShrinkRatioChanged);
  connect(Edit(kIdcShrinkRatio), &QLineEdit::editingFinished, this,
          &CTiloraDlg::OnShrinkRatioEdited);
  // The check boxes use clicked, which setChecked does not emit, so filling them from the record
  // runs no handler.
  connect(Check(kIdcDetailedSettings), &QCheckBox::clicked, this, &CTiloraDlg::OnDetailedSettings);
  connect(Check(kIdcMonochrome), &QCheckBox::clicked, this, &CTiloraDlg::OnMonochrome);
  connect(Check(kIdcSepia), &QCheckBox::clicked, this, &CTiloraDlg::OnSepia);
  connect(formatList_, &QComboBox::currentIndexChanged, this, &CTiloraDlg::OnSettingChanged);
  connect(Edit(kIdcSourceFolder), &QLineEdit::textChanged, this, &CTiloraDlg::OnSettingChanged);
  connect(Edit(kIdcOutputFolder), &QLineEdit::textChanged, this, &CTiloraDlg::OnSettingChanged);
  for (int box : kPlainCheckBoxes) {
    connect(Check(box), &QCheckBox::clicked, this, &CTiloraDlg::OnSettingChanged);
  }
}

void CTiloraDlg::OnInitDialog() {
  // The controls show the fields as they are before anything is loaded.
  UpdateData(false);
  icon_ = MakeAppIcon();
  setWindowIcon(icon_);
  // Both seeds come from the clock in whole seconds, so programs started within the same second
  // can draw the same sequences.
  const std::time_t shuffleSeed = std::time(nullptr);
  const std::time_t positionSeed = std::time(nullptr);
  SeedGenerators(static_cast<std::uint32_t>(shuffleSeed), static_cast<std::uint32_t>(positionSeed));
  // The size starts from 0, which is what stays in the record if the load sets none.
  settings_.width = 0;
  settings_.height = 0;
  {
    // An empty combo box makes its first added item current and signals it. Unblocked, that would
    // run OnSettingChanged and read half-filled controls into the record.
    const QSignalBlocker listBlocker(resolutionList_);
    const QSignalBlocker formatBlocker(formatList_);
    for (const ResolutionRow& row : ResolutionTable) {
      resolutionList_->addItem(QString::fromUtf8(row.label));
    }
    for (const char* name : FormatTable) formatList_->addItem(QString::fromUtf8(name));
    // Takes back the selection that adding the first item made, so no format is chosen until the
    // record is written to the controls.
    formatList_->setCurrentIndex(-1);
  }
  const LoadSettingsResult loaded = LoadSettings(configPath_, &settings_);
  {
    // Unblocked, setting the row would run OnResolutionSelected, which starts by reading the
    // controls. They still show the values from before the load and would overwrite what was just
    // loaded.
    const QSignalBlocker blocker(resolutionList_);
    resolutionList_->setCurrentRow(loaded.resolutionRow);
  }
  if (loaded.sizeBoxesWritable) SetSizeBoxesWritable(true);
  // The ratio box shows this text rather than the number, so the text has to be made from the
  // loaded ratio before the write below.
  shrinkRatioText_ = FormatShrinkRatio(settings_.shrinkRatio);
  UpdateData(false);
  // Must follow the write above, because it reads the controls back into the record before it
  // enables or disables the boxes.
  OnDetailedSettings();
  // Repeats what a click on a tone box does, as showing the loaded tone emits no click.
  if (settings_.tone == Tone::kGrey) Check(kIdcSepia)->setEnabled(false);
  if (settings_.tone == Tone::kSepia) Check(kIdcMonochrome)->setEnabled(false);
  Edit(kIdcSourceFolder)->setFocus();
}

// Gives null for an id that was never registered. Edit and Check cast the result without testing
// it, so their callers must pass an id of the matching kind.
QWidget* CTiloraDlg::GetDlgItem(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

QLineEdit* CTiloraDlg::Edit(int id) const { return static_cast<QLineEdit*>(GetDlgItem(id)); }

QCheckBox* CTiloraDlg::Check(int id) const { return static_cast<QCheckBox*>(GetDlgItem(id)); }

// True reads the controls into the record and returns false at the first unreadable number; false
// writes the record to the controls and cannot fail.
bool CTiloraDlg::UpdateData(bool saveAndValidate) {
  if (saveAndValidate) return ReadControls(true);
  WriteText(Edit(kIdcSourceFolder), ToQString(settings_.sourceFolder));
  WriteText(Edit(kIdcOutputFolder), ToQString(settings_.outputFolder));
  WriteText(Edit(kIdcCount), QString::number(settings_.count));
  WriteText(Edit(kIdcPictureLimit), QString::number(settings_.pictureLimit));
  if (formatList_->currentIndex() != settings_.formatIndex) {
    const QSignalBlocker blocker(formatList_);
    // An index outside the list shows no format: with three entries, 7 becomes -1. The next read
    // of the controls then stores that -1 in the record.
    const bool inTable = settings_.formatIndex >= 0 && settings_.formatIndex < formatList_->count();
    formatList_->setCurrentIndex(inTable ? settings_.formatIndex : -1);
  }
  WriteText(Edit(kIdcHeight), QString::number(settings_.height));
  WriteText(Edit(kIdcWidth), QString::number(settings_.width));
  WriteCheck(Check(kIdcWhiteFrame), settings_.whiteFrame);
  WriteCheck(Check(kIdcAllowShrink), settings_.allowShrink);
  WriteCheck(Check(kIdcShadow), settings_.shadow);
  WriteCheck(Check(kIdcDetailedSettings), settings_.detailedSettings);
  WriteText(Edit(kIdcFrameWidth), QString::number(settings_.frameWidth));
  WriteText(Edit(kIdcShrinkRatio), ToQString(shrinkRatioText_));
  WriteCheck(Check(kIdcRandomOrder), settings_.randomOrder);
  WriteText(Edit(kIdcShadowDistance), QString::number(settings_.shadowDistance));
  WriteCheck(Check(kIdcIncludeSubfolders), settings_.includeSubfolders);
  // Both tone boxes are drawn from the single tone field, so a write never leaves the two checked
  // together.
  WriteCheck(Check(kIdcMonochrome), settings_.tone == Tone::kGrey);
  WriteCheck(Check(kIdcSepia), settings_.tone == Tone::kSepia);
  WriteCheck(Check(kIdcCentreTop), settings_.centreTop);
  return true;
}

// On an unreadable text *value is left untouched and the result is false, so a caller can stop
// without storing anything. With showMessages a warning comes first, and the call returns only
// after the user has closed it.
bool CTiloraDlg::ReadNumberBox(int boxId, std::uint32_t* value, bool showMessages) {
  QLineEdit* box = Edit(boxId);
  if (const std::optional<std::uint32_t> number = ParseIntegerText(box->text().toStdString())) {
    *value = *number;
    return true;
  }
  if (showMessages) {
    QMessageBox message(QMessageBox::Warning, QString::fromUtf8(texts::kProgramName),
                        ToQString(UnreadableNumberMessage(boxId)), QMessageBox::Ok, this);
    message.exec();
    box->setFocus();
    box->selectAll();
  }
  return false;
}

// Reads the controls in a fixed order and stops at the first unreadable number. Fields before it
// are already stored and those after it keep their old values: with a bad height, the folders,
// count, picture limit and format are taken, but the width and the check boxes are not.
bool CTiloraDlg::ReadControls(bool showMessages) {
  auto isChecked = [this](int id) -> std::int32_t { return Check(id)->isChecked() ? 1 : 0; };
  std::uint32_t number = 0;
  ReadText(Edit(kIdcSourceFolder), &settings_.sourceFolder);
  ReadText(Edit(kIdcOutputFolder), &settings_.outputFolder);
  if (!ReadNumberBox(kIdcCount, &number, showMessages)) return false;
  settings_.count = number;
  if (!ReadNumberBox(kIdcPictureLimit, &number, showMessages)) return false;
  settings_.pictureLimit = number;
  settings_.formatIndex = formatList_->currentIndex();
  if (!ReadNumberBox(kIdcHeight, &number, showMessages)) return false;
  settings_.height = number;
  if (!ReadNumberBox(kIdcWidth, &number, showMessages)) return false;
  settings_.width = number;
  settings_.whiteFrame = isChecked(kIdcWhiteFrame);
  settings_.allowShrink = isChecked(kIdcAllowShrink);
  settings_.shadow = isChecked(kIdcShadow);
  settings_.detailedSettings = isChecked(kIdcDetailedSettings);
  if (!ReadNumberBox(kIdcFrameWidth, &number, showMessages)) return false;
  settings_.frameWidth = number;
  // The ratio has no failure path here: whatever is typed is handed over with the record and the
  // kept text, and reading goes on.
  TakeShrinkRatioText(Edit(kIdcShrinkRatio)->text().toStdString(), &settings_, &shrinkRatioText_);
  settings_.randomOrder = isChecked(kIdcRandomOrder);
  if (!ReadNumberBox(kIdcShadowDistance, &number, showMessages)) return false;
  // The box reader gives unsigned numbers, and the cast brings negative distances back: 4294967293
  // becomes -3.
  settings_.shadowDistance = static_cast<std::int32_t>(number);
  settings_.includeSubfolders = isChecked(kIdcIncludeSubfolders);
  // The two boxes fold into one tone value, the reverse of how UpdateData shows them.
  settings_.tone = ToneFromFlags(isChecked(kIdcMonochrome) != 0, isChecked(kIdcSepia) != 0);
  settings_.centreTop = isChecked(kIdcCentreTop);
  return true;
}

// Read-only rather than disabled, so the size of a fixed resolution can still be selected and
// copied.
void CTiloraDlg::SetSizeBoxesWritable(bool writable) {
  Edit(kIdcWidth)->setReadOnly(!writable);
  Edit(kIdcHeight)->setReadOnly(!writable);
}

// Steps the record, not the box. The record is up to date because edits are read into it as they
// happen, and the write back is silent, so the box's own change handler does not run.
void CTiloraDlg::OnVScroll(int scrollCode, int spinId) {
  StepSpin(spinId, scrollCode, &settings_, &shrinkRatioText_);
  UpdateData(false);
}

// Read, clamp, write back. If the typed text is unreadable, the read warns and leaves this field
// alone: with 12 stored, 12 is what gets clamped and shown again. This is how a number box ends
// each change holding a number.
void CTiloraDlg::OnNumberBoxChanged(int boxId) {
  UpdateData(true);
  ClampNumberBox(boxId, &settings_, &shrinkRatioText_);
  UpdateData(false);
}

// A typed ratio is taken as it is typed (the read clamps it); the box keeps the user's text
// until the editing ends.
void CTiloraDlg::OnShrinkRatioChanged() {
  UpdateData(true);
  UpdateData(false);
}

// When the editing of the ratio ends (Enter, or the focus leaving the box), the box shows the
// ratio taken, with two decimals.
void CTiloraDlg::OnShrinkRatioEdited() {
  UpdateData(true);
  ClampNumberBox(kIdcShrinkRatio, &settings_, &shrinkRatioText_);
  UpdateData(false);
}

// The controls are read first so that the row's size, put into the record next, is not overwritten
// by the old size boxes; the last write shows it. When SelectResolutionRow returns nothing, the
// size boxes stay as writable as they were.
void CTiloraDlg::OnResolutionSelected() {
  UpdateData(true);
  if (const std::optional<bool> writable =
          SelectResolutionRow(resolutionList_->currentRow(), &settings_)) {
    SetSizeBoxesWritable(*writable);
  }
  UpdateData(false);
}

// Serves both a click and the start-up in OnInitDialog, so the record is read here before its flag
// is used.
void CTiloraDlg::OnDetailedSettings() {
  UpdateData(true);
  for (int box : kDetailedBoxes) GetDlgItem(box)->setEnabled(settings_.detailedSettings != 0);
}

// While grey is chosen the sepia box is disabled, so the user has to clear one tone before picking
// the other. OnSepia does the same the other way round.
void CTiloraDlg::OnMonochrome() {
  UpdateData(true);
  if (settings_.tone == Tone::kGrey) {
    Check(kIdcSepia)->setEnabled(false);
  } else {
    Check(kIdcSepia)->setEnabled(true);
  }
}

void CTiloraDlg::OnSepia() {
  UpdateData(true);
  if (settings_.tone == Tone::kSepia) {
    Check(kIdcMonochrome)->setEnabled(false);
  } else {
    Check(kIdcMonochrome)->setEnabled(true);
  }
}

// Reads the whole record, not just the control that changed, so one unreadable number box also
// keeps the fields after it from being taken.
void CTiloraDlg::OnSettingChanged() { UpdateData(true); }

void CTiloraDlg::OnBrowseSource() { BrowseForFolder(&settings_.sourceFolder); }

void CTiloraDlg::OnBrowseOutput() { BrowseForFolder(&settings_.outputFolder); }

// The pointer must lead into settings_, since the write at the end shows the new folder from
// there. The dialog opens at the folder stored now.
void CTiloraDlg::BrowseForFolder(std::string* folder) {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QString::fromUtf8(texts::kChooseFolderTitle),
                                        ToQString(*folder), QFileDialog::ShowDirsOnly);
  // An empty answer means the user cancelled, and the stored folder stays.
  if (chosen.isEmpty()) return;
  *folder = QDir::toNativeSeparators(chosen).toStdString();
  UpdateData(false);
}

// One run from start to end, on the window's own thread. The controls are read into the record,
// the folders checked and the wallpapers made, while window events keep arriving through the
// report.
void CTiloraDlg::OnExecute() {
  // The button is disabled during a run; this guards against a click already queued.
  if (running_) return;
  // Set before the read below, which may open a warning box that handles events of its own.
  running_ = true;
  UpdateData(true);
  executeButton_->setEnabled(false);
  UpdateData(false);
  WindowRunReport report(*this);
  // The folders are checked first, so a folder problem is reported even when no resolution row is
  // selected.
  if (CheckRunFolders(report, &settings_) && ResolutionRowSelected()) {
    RunSetup setup;
    setup.backgroundFolder = backgroundFolder_;
    // The run works on the window's own record, not a copy, so edits made while it handles events
    // reach it.
    MakeWallpapers(report, settings_, setup);
    executeButton_->setEnabled(true);
    UpdateData(false);  // the record as the run left it: the rounded size, the tidied folders
  } else {
    // A folder the run cannot use has been reported; no resolution row ends it silently.
    executeButton_->setEnabled(true);
  }
  // Cleared last, after the button is enabled again, so that OnExecute cannot be entered twice at
  // once.
  running_ = false;
}

void CTiloraDlg::OnSysCommand(unsigned id) {
  // Drops the low four bits before comparing, as Windows does for system commands: 0x0013 is taken
  // as 0x0010. kIdmAboutBox therefore has to have those bits clear to match.
  if ((id & 0xFFF0u) != kIdmAboutBox) return;
  CAboutDlg about(this);
  about.exec();
}

// The flag lets the save and done() happen once, even if another close arrives later. Saving comes
// before done(), which ends the window's exec().
void CTiloraDlg::OnClose() {
  if (closed_) return;
  closed_ = true;
  // Every box holds a number by now (its handler puts one back at once), so a failed read
  // would only skip the fields after it; it shows nothing as the window goes.
  ReadControls(false);
  SaveSettings(configPath_, settings_);  // a failed save is not reported
  done(QDialog::Rejected);
}

// Replaces QDialog's own handling, which would reject the dialog; OnClose has already ended it
// after saving.
void CTiloraDlg::closeEvent(QCloseEvent* event) {
  OnClose();
  event->accept();
}

// Enter and Esc reach their control as ordinary keys: Enter presses no button and Esc does not
// close the window.
void CTiloraDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Accepting the event without passing it on keeps QDialog from seeing these keys. A line
      // edit has handled Enter by then, so the ratio box still gets its end of editing.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Window managers own the window menu, so the about item sits in the background's context menu.
void CTiloraDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* about = menu.addAction(QString::fromUtf8(texts::kAboutMenuItem));
  // A menu dismissed without a choice returns null, which does not equal the item, so nothing
  // opens.
  if (menu.exec(event->globalPos()) == about) OnSysCommand(kIdmAboutBox);
}

// A caller may pass the window's own record just to refresh the controls, and the copy is then
// skipped. The resolution list's row is not touched, since UpdateData leaves it alone.
void CTiloraDlg::WriteSettings(const WallpaperSettings& settings) {
  if (&settings != &settings_) settings_ = settings;
  UpdateData(false);
}

bool CTiloraDlg::ResolutionRowSelected() const {
  // Both tests are needed: a row can be current without being selected, and a list with no current
  // row reports -1.
  return resolutionList_->currentRow() >= 0 && !resolutionList_->selectedItems().isEmpty();
}

// Returns only after the user closes the box, so a run that reports a failure waits here.
void CTiloraDlg::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(texts::kErrorTitle), ToQString(message),
                  QMessageBox::Ok, this);
  box.exec();
}

}  // namespace tilora
