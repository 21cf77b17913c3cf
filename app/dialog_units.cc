#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

namespace tilora {

namespace {

// units * base / divisor, rounded to the nearest pixel.
int Scale(int units, int base, int divisor) {
  const long long product = static_cast<long long>(units) * base;
  return static_cast<int>((product + (product >= 0 ? divisor / 2 : -divisor / 2)) / divisor);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  const int latinAverage = (letters / 26 + 1) / 2;
  // The window's texts are mostly full-width characters, each sized at six horizontal units in
  // the layout: the average is held to two thirds of a full-width character, or Japanese texts
  // would overrun their boxes in a font whose Latin letters are narrow beside its kana.
  const int fullWidth = metrics.horizontalAdvance(QChar(0x3042));  // HIRAGANA LETTER A
  baseWidth_ = std::max({1, latinAverage, (fullWidth * 2 + 1) / 3});
  baseHeight_ = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const { return Scale(units, baseWidth_, 4); }

int DialogUnits::Y(int units) const { return Scale(units, baseHeight_, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace tilora
