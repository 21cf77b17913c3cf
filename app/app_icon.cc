/*
 * Paints the icon in code, afresh for each size, on a grid of 64 by 64 units. DrawIcon scales the
 * painter to that grid, lays the backdrop, then moves and turns the painter for each photograph
 * before DrawPhoto draws it around the origin. Later photographs cover earlier ones, shadows
 * included.
 */
#include "app/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tilora {

namespace {

// One framed photograph, centred at the origin of |painter|, |side| pixels wide.
void DrawPhoto(QPainter& painter, qreal side, const QColor& sky, const QColor& ground) {
  const qreal height = side * 0.75;
  const QRectF outer(-side / 2, -height / 2, side, height);
  // The shadow, falling to the lower right.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 110));
  // The offset follows the painter's axes, so it turns with the photograph: a side of 30 shifts
  // the shadow 1.8 units along each.
  painter.drawRect(outer.translated(side * 0.06, side * 0.06));
  // The white frame.
  painter.setBrush(Qt::white);
  painter.drawRect(outer);
  // The picture: sky, a hill and a sun.
  const qreal border = side * 0.08;
  const QRectF inner = outer.adjusted(border, border, -border, -border);
  QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
  gradient.setColorAt(0, sky.lighter(130));
  gradient.setColorAt(1, sky);
  painter.setBrush(gradient);
  painter.drawRect(inner);
  painter.save();
  painter.setClipRect(inner);
  QPainterPath hill;
  hill.moveTo(inner.left(), inner.bottom());
  hill.lineTo(inner.left(), inner.center().y() + inner.height() * 0.15);
  // The curve does not reach its control point: with ends 0.65 and 0.70 of the height down and the
  // control point at 0.25, its middle lies at about 0.46.
  hill.quadTo(inner.center().x(), inner.top() + inner.height() * 0.25, inner.right(),
              inner.center().y() + inner.height() * 0.2);
  hill.lineTo(inner.right(), inner.bottom());
  hill.closeSubpath();
  painter.setBrush(ground);
  painter.drawPath(hill);
  painter.setBrush(QColor(255, 214, 90));
  const qreal sun = inner.height() * 0.22;
  painter.drawEllipse(QPointF(inner.right() - sun * 1.4, inner.top() + sun * 1.3), sun / 2,
                      sun / 2);
  painter.restore();
}

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's content is undefined, and the corners outside the rounded backdrop are not
  // painted later.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);
  // The dark wallpaper under the stack.
  QLinearGradient backdrop(0, 0, 0, 64);
  backdrop.setColorAt(0, QColor(44, 52, 78));
  backdrop.setColorAt(1, QColor(18, 22, 36));
  painter.setPen(Qt::NoPen);
  painter.setBrush(backdrop);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  // Three photographs, the deepest first.
  struct Photo {
    qreal x, y, angle, side;
    QColor sky, ground;
  };
  const Photo photos[] = {
      {22, 23, -14, 30, QColor(120, 160, 220), QColor(70, 140, 80)},
      {42, 25, 12, 28, QColor(230, 150, 110), QColor(150, 100, 60)},
      {32, 40, -3, 36, QColor(90, 170, 230), QColor(60, 160, 90)},
  };
  for (const Photo& photo : photos) {
    // Moves and turns add up in the painter, so each photograph starts again from the plain grid.
    painter.save();
    painter.translate(photo.x, photo.y);
    painter.rotate(photo.angle);
    DrawPhoto(painter, photo.side, photo.sky, photo.ground);
    painter.restore();
  }
  return pixmap;
}

}  // namespace

QIcon MakeAppIcon() {
  QIcon icon;
  // Drawing each size keeps edges crisper than shrinking one picture would.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace tilora
