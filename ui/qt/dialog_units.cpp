/*
 * Turns dialog units into pixels for a given font: horizontally a unit is a quarter of the average
 * character width, vertically an eighth of the character height. Both directions round through
 * mulDiv.
 */
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace tarvos::qt {

DialogBaseUnits baseUnitsOf(const QFontMetrics& metrics) {
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // (letters / 26 + 1) / 2 is letters / 52 rounded to the nearest pixel.
  const int width = (letters / 26 + 1) / 2;
  // At least 1 each, so that units never all collapse to zero pixels.
  return DialogBaseUnits{width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1};
}

int mulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  // Adding half the denominator rounds to nearest, halves away from zero: -3 * 6 / 4 gives (18 +
  // 2) / 4 = 5, returned as -5.
  const std::int64_t half = std::abs(static_cast<std::int64_t>(denominator)) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude =
      (std::abs(product) + half) / std::abs(static_cast<std::int64_t>(denominator));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int unitsToPixelsX(const DialogBaseUnits& base, int units) { return mulDiv(units, base.averageCharWidth, 4); }

int unitsToPixelsY(const DialogBaseUnits& base, int units) { return mulDiv(units, base.charHeight, 8); }

QRect unitsToPixels(const DialogBaseUnits& base, int x, int y, int width, int height) {
  // Edges are converted, not sizes, so that controls that meet in units meet in pixels too.
  const int left = unitsToPixelsX(base, x);
  const int top = unitsToPixelsY(base, y);
  const int right = unitsToPixelsX(base, x + width);
  const int bottom = unitsToPixelsY(base, y + height);
  // A size may differ by a pixel from its own conversion: at character width 7, x 115 and width 23
  // give 242 - 201 = 41, not 40.
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace tarvos::qt
