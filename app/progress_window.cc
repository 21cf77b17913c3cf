#include "app/progress_window.h"

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/texts.h"

namespace tilora {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Asks an X11 window manager to leave |window| out of the task bar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, added to the shown window's state). Does nothing
// on another platform.
void SkipTaskBar(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr || window->windowHandle() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskBar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t skipPager = InternAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
  if (state == XCB_ATOM_NONE || skipTaskBar == XCB_ATOM_NONE) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_client_message_event_t event = {};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = state;
  event.data.data32[0] = 1;  // _NET_WM_STATE_ADD
  event.data.data32[1] = skipTaskBar;
  event.data.data32[2] = skipPager;
  event.data.data32[3] = 1;  // a normal application
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

}  // namespace

// Where a window of |size| goes beside |owner| (its frame) inside |area|: to the right, the left,
// below or above, the first side with room, level with the owner's top or left edge as far as
// the area allows. With no room on any side, the bottom-right corner of the area.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& area) {
  const int gap = 8;
  auto fitsAt = [&](QPoint place) { return area.contains(QRect(place, size)); };
  auto clampY = [&](int y) { return std::clamp(y, area.top(), area.bottom() + 1 - size.height()); };
  auto clampX = [&](int x) { return std::clamp(x, area.left(), area.right() + 1 - size.width()); };
  const QPoint sides[] = {
      {owner.right() + 1 + gap, clampY(owner.top())},
      {owner.left() - gap - size.width(), clampY(owner.top())},
      {clampX(owner.left()), owner.bottom() + 1 + gap},
      {clampX(owner.left()), owner.top() - gap - size.height()},
  };
  for (const QPoint& place : sides) {
    if (fitsAt(place)) return place;
  }
  return QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
}

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      text_(new QLabel(this)),
      wallpaperBar_(new QProgressBar(this)),
      pictureBar_(new QProgressBar(this)),
      cancel_(new QPushButton(texts::Tr(texts::kCancelRunButton), this)) {
  setObjectName(QStringLiteral("ProgressWindow"));
  setWindowTitle(texts::Tr(texts::kProgramName));
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setText(texts::Tr(texts::kProgressStart));
  // Room for a long progress line, so the window keeps its width as the line changes.
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(
      QString::fromStdString(texts::DrawingSlotText(100, 1000, 1000))));
  wallpaperBar_->setObjectName(QStringLiteral("wallpaperBar"));
  wallpaperBar_->setAccessibleName(texts::Tr(texts::kWallpaperBarName));
  pictureBar_->setObjectName(QStringLiteral("pictureBar"));
  pictureBar_->setAccessibleName(texts::Tr(texts::kPictureBarName));
  for (QProgressBar* bar : {wallpaperBar_, pictureBar_}) {
    // Room for the counts of a long run, as "100 / 1000".
    bar->setMinimumWidth(bar->fontMetrics().horizontalAdvance(QStringLiteral("0000 / 0000")) +
                         bar->fontMetrics().averageCharWidth() * 4);
    bar->setFormat(QStringLiteral("%v / %m"));
    bar->setRange(0, 1);
    bar->setValue(0);
  }
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::RequestCancel);

  // Compact, to sit in a row of the main window: the line above the two bars, Cancel beside.
  auto* grid = new QGridLayout(this);
  grid->addWidget(text_, 0, 0, 1, 2);
  grid->addWidget(wallpaperBar_, 1, 0);
  grid->addWidget(pictureBar_, 1, 1);
  grid->addWidget(cancel_, 0, 2, 2, 1, Qt::AlignVCenter);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  setModal(false);
}

void ProgressWindow::Embed() {
  setWindowFlags(Qt::Widget);
  layout()->setContentsMargins(0, 0, 0, 0);
  layout()->setSpacing(layout()->spacing() / 2);
  embedded_ = true;
  hide();
}

void ProgressWindow::RequestCancel() {
  if (!cancel_->isEnabled()) return;
  cancel_->setEnabled(false);
  progressText_ = texts::Tr(texts::kCancellingRun).toStdString();
  ShowText();
  emit cancelRequested();
}

void ProgressWindow::ShowForRun() {
  // The line shows the last text set, which may be that of the run before.
  cancel_->setEnabled(true);
  ShowText();
  // Busy bars until the first picture is drawn: the search counts no total.
  for (QProgressBar* bar : {wallpaperBar_, pictureBar_}) bar->setRange(0, 0);
  if (embedded_) {
    show();
    return;
  }
  adjustSize();
  QWidget* owner = parentWidget();
  if (owner != nullptr && owner->isVisible() && owner->screen() != nullptr) {
    move(PlaceBeside(owner->frameGeometry(), frameSize(), owner->screen()->availableGeometry()));
  }
  show();
  // A tool window owned by the main window stays out of most task bars already; the state says
  // so to every window manager.
  SkipTaskBar(this);
}

void ProgressWindow::HideAfterRun() { hide(); }

void ProgressWindow::SetProgressText(const std::string& text) {
  if (!cancel_->isEnabled() && isVisible()) return;  // "cancelling" stays until the run ends
  progressText_ = text;
  ShowText();
  if (isVisible()) text_->repaint();
}

void ProgressWindow::SetCounts(std::uint64_t wallpaper, std::uint64_t wallpapers,
                               std::uint64_t slot, std::uint64_t slotCount) {
  auto fill = [](QProgressBar* bar, std::uint64_t value, std::uint64_t maximum) {
    constexpr std::uint64_t kLargest = std::numeric_limits<int>::max();
    bar->setRange(0, static_cast<int>(std::min(std::max<std::uint64_t>(maximum, 1), kLargest)));
    bar->setValue(static_cast<int>(std::min(value, kLargest)));
  };
  fill(wallpaperBar_, wallpaper, wallpapers);
  fill(pictureBar_, slot, slotCount);
}

void ProgressWindow::ShowFinishingNote() {
  note_ = texts::Tr(texts::kFinishingAfterClose);
  text_->setWordWrap(true);
  ShowText();
  if (embedded_) {
    // The main window goes: the progress leaves it for a window of its own where it was.
    const bool shown = isVisible();
    QWidget* owner = parentWidget();
    const QPoint place = owner != nullptr ? owner->mapToGlobal(QPoint(0, 0)) : QPoint();
    embedded_ = false;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    layout()->setContentsMargins(-1, -1, -1, -1);
    adjustSize();
    move(place);
    if (shown) {
      show();
      SkipTaskBar(this);
    }
  }
  if (isVisible()) repaint();
}

void ProgressWindow::ShowText() {
  const QString progress = QString::fromStdString(progressText_);
  if (note_.isEmpty()) {
    text_->setText(progress);
    return;
  }
  text_->setText(note_ + QLatin1Char('\n') + progress);
  // The window grows to the wrapped lines at once.
  layout()->activate();
}

// No key closes the window: it goes when the run ends. Esc asks for the run to stop.
void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) RequestCancel();
  event->accept();
}

void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace tilora
