#pragma once
// Dialog units: positions and sizes of a window template are given in units of the window's
// font, so the window keeps its proportions whatever font it is shown with. A horizontal unit is
// a quarter of the font's average character width, a vertical unit an eighth of its height.
#include <QRect>

class QFontMetrics;

namespace tarvos::qt {

struct DialogBaseUnits {
  int averageCharWidth;  // pixels
  int charHeight;        // pixels
};

// The average width is taken over the 52 letters A to Z and a to z, rounded to the nearest pixel.
DialogBaseUnits baseUnitsOf(const QFontMetrics& metrics);

// value * numerator / denominator, rounded to the nearest integer (halves away from zero).
int mulDiv(int value, int numerator, int denominator);

int unitsToPixelsX(const DialogBaseUnits& base, int units);
int unitsToPixelsY(const DialogBaseUnits& base, int units);
QRect unitsToPixels(const DialogBaseUnits& base, int x, int y, int width, int height);

}  // namespace tarvos::qt
