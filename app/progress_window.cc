#include "app/progress_window.h"

#include <qdrawutil.h>
#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/dialog_units.h"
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

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint),
      text_(new QLabel(this)),
      cancel_(new QPushButton(texts::Tr(texts::kCancelRunButton), this)) {
  setObjectName(QStringLiteral("ProgressWindow"));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(8);
  setFont(font);
  const DialogUnits units(font);
  setFixedSize(units.X(142), units.Y(38));
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setGeometry(units.Rect(7, 7, 128, 8));
  text_->setText(texts::Tr(texts::kProgressStart));
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  cancel_->setGeometry(units.Rect(92, 19, 43, 14));
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::RequestCancel);
  setModal(false);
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
  if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(QPoint(0, 0)));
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

void ProgressWindow::ShowFinishingNote() {
  note_ = texts::Tr(texts::kFinishingAfterClose);
  text_->setWordWrap(true);
  ShowText();
  if (isVisible()) repaint();
}

void ProgressWindow::ShowText() {
  const QString progress = QString::fromStdString(progressText_);
  if (note_.isEmpty()) {
    text_->setText(progress);
    return;
  }
  text_->setText(note_ + QLatin1Char('\n') + progress);
  // The margin above the text is kept below it too.
  const int margin = text_->y();
  const int textHeight = text_->heightForWidth(text_->width());
  text_->resize(text_->width(), textHeight);
  cancel_->move(cancel_->x(), margin + textHeight + margin / 2);
  setFixedSize(width(), cancel_->geometry().bottom() + 1 + margin);
}

void ProgressWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The dialog frame a caption-less window keeps.
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

// No key closes the window: it goes when the run ends. Esc asks for the run to stop.
void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) RequestCancel();
  event->accept();
}

void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace tilora
