#pragma once
#include <QFont>
#include <QRect>

// The font of the windows' templates, "MS Shell Dlg" 8 point, or the nearest sans face the machine has.
QFont DialogFont();

// Dialog units of a window font, as dialog templates measure their controls: one unit across is a
// quarter of the font's average character width, one unit down an eighth of its height. The average
// width is that of the 52 Latin letters, rounded as the template engine rounds it.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int BaseWidthPx() const { return baseWidthPx; }
    int BaseHeightPx() const { return baseHeightPx; }
    // Pixels of x units across / y units down, rounded to the nearest pixel.
    int ToPixelsX(int x) const;
    int ToPixelsY(int y) const;
    // A template rectangle (left, top, width, height in dialog units) in pixels.
    QRect ToPixels(int x, int y, int width, int height) const;

private:
    int baseWidthPx;
    int baseHeightPx;
};
