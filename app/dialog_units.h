// Dialog units: positions and sizes given in units of the window font, turned into pixels.
#pragma once

#include <QFont>
#include <QRect>

namespace tilora {

// Converts dialog units to pixels for one font: a horizontal unit is a quarter of the font's
// average character width (taken over the Latin letters, and at least two thirds of a
// full-width character), a vertical unit an eighth of its character height, so a layout keeps
// its proportions with any font and screen resolution.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const;
  int Y(int units) const;
  // The pixel rectangle of a control placed at x, y with size width x height, all in units.
  QRect Rect(int x, int y, int width, int height) const;

  int baseWidth() const { return baseWidth_; }
  int baseHeight() const { return baseHeight_; }

 private:
  int baseWidth_;   // average character width in pixels
  int baseHeight_;  // character height in pixels
};

}  // namespace tilora
