/*
 * Shows a wallpaper preview scaled into a sunken frame, with a caption of up to two lines below
 * it. ShowWallpaper keeps the whole record in shown_, then passes its parts to SetImage and
 * SetCaption, which fill the image_ and caption_ that paintEvent draws. MarkSaved goes back
 * through ShowWallpaper, so it brings back shown_'s picture even if SetImage has since set
 * another.
 */
#include "app/preview_image.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <filesystem>

#include "app/texts.h"

namespace tilora {

namespace {

// The caption's lines are at most this many; the area keeps room for them.
constexpr int kCaptionLines = 2;

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PreviewImage::ShowWallpaper(const ShownWallpaper& wallpaper) {
  if (&wallpaper != &shown_) shown_ = wallpaper;
  SetImage(shown_.image);
  if (shown_.image.isNull()) {
    SetCaption(QString());
    return;
  }
  // The name is the last part of the path, so "/a/b/x.png" gives "x.png"; the newline after it
  // makes the split that paintEvent draws as two lines.
  const QString name =
      shown_.path.empty()
          ? texts::Tr(texts::kPreviewNotSaved)
          : QString::fromStdString(std::filesystem::path(shown_.path).filename().string());
  SetCaption(name + QLatin1Char('\n') +
             texts::WallpaperCaption(shown_.width, shown_.height, shown_.seed, shown_.serial));
}

// Edits a copy that ShowWallpaper then assigns over shown_, so shown_ loses its pixels too while
// its image stays on view. imageChanged is emitted again although the picture is the same.
void PreviewImage::MarkSaved(const std::string& path) {
  ShownWallpaper saved = shown_;
  saved.path = path;
  saved.pixels.reset();
  ShowWallpaper(saved);
}

void PreviewImage::SetImage(const QImage& image) {
  image_ = image;
  update();
  emit imageChanged();
}

void PreviewImage::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleDescription(caption);
  setToolTip(caption);
  update();
}

QSize PreviewImage::sizeHint() const {
  const int lines = fontMetrics().lineSpacing() * kCaptionLines;
  return QSize(fontMetrics().averageCharWidth() * 40,
               fontMetrics().averageCharWidth() * 22 + lines);
}

QSize PreviewImage::minimumSizeHint() const {
  return QSize(fontMetrics().averageCharWidth() * 4,
               fontMetrics().averageCharWidth() * 3 + fontMetrics().lineSpacing() * kCaptionLines);
}

void PreviewImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int lineHeight = fontMetrics().lineSpacing();
  QRect area = rect();
  // With a height of 200 and 16-pixel lines, bottom goes from 199 to 167, and the caption rows
  // start at 168 and 184.
  area.setBottom(area.bottom() - lineHeight * kCaptionLines);
  // A sunken frame around the picture's area, as around a list.
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = area;
  frame.frameShape = QFrame::StyledPanel;
  frame.state |= QStyle::State_Sunken;
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  painter.fillRect(area, palette().color(QPalette::Base));
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
  const QRect inside =
      area.adjusted(frame.lineWidth, frame.lineWidth, -frame.lineWidth, -frame.lineWidth);
  if (!image_.isNull() && inside.width() > 0 && inside.height() > 0) {
    // Scaled in device pixels, so a scaled screen shows it sharp.
    const qreal ratio = devicePixelRatioF();
    // At ratio 2, a square picture in a 300x150 space is scaled to 300x300 device pixels, shown as
    // 150x150 and placed 75 in from the left.
    QImage scaled =
        image_.scaled(inside.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    const QSize shown = scaled.size() / ratio;
    const QPoint at(inside.x() + (inside.width() - shown.width()) / 2,
                    inside.y() + (inside.height() - shown.height()) / 2);
    painter.drawImage(at, scaled);
  }
  const QStringList lines = caption_.split(QLatin1Char('\n'));
  for (int i = 0; i < std::min<int>(kCaptionLines, lines.size()); ++i) {
    const QRect line(0, area.bottom() + 1 + i * lineHeight, width(), lineHeight);
    // Eliding in the middle keeps both ends of a long file name, its extension included.
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(lines[i], Qt::ElideMiddle, width()));
  }
}

}  // namespace tilora
