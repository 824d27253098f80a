#include "gui/DialogUnits.h"

#include <QFontMetrics>

namespace {
const char kLatinLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// x * numerator / denominator rounded to nearest, for the small positive values of a layout.
int MulDivRounded(int x, int numerator, int denominator)
{
    return (x * numerator + denominator / 2) / denominator;
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Half-up rounding of the width of 26 letters, the way dialog templates derive it.
    baseWidthPx = (metrics.horizontalAdvance(QLatin1String(kLatinLetters)) / 26 + 1) / 2;
    baseHeightPx = metrics.height();
}

int DialogUnits::ToPixelsX(int x) const { return MulDivRounded(x, baseWidthPx, 4); }

int DialogUnits::ToPixelsY(int y) const { return MulDivRounded(y, baseHeightPx, 8); }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    return QRect(left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top);
}
