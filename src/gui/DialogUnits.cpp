#include "gui/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace {
// After the template's own face, sans faces a Linux machine may have, in order of closeness: the
// dialog units derive from the face found, and these keep the update window near the template's
// 970 x 613 pixels at 96 dots per inch (a face with a taller line, such as Nimbus Sans, would
// stretch it by a fifth).
const QStringList kDialogFontFamilies = {"MS Shell Dlg", "Microsoft Sans Serif", "Liberation Sans", "Arial",
                                         "DejaVu Sans Condensed", "DejaVu Sans"};
constexpr int kDialogFontPointSize = 8;

const char kLatinLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// x * numerator / denominator rounded to nearest, for the small positive values of a layout.
int MulDivRounded(int x, int numerator, int denominator)
{
    return (x * numerator + denominator / 2) / denominator;
}
}  // namespace

QFont DialogFont()
{
    QFont font;
    font.setFamilies(kDialogFontFamilies);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kDialogFontPointSize);
    return font;
}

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
