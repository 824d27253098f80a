#pragma once
#include <QRect>
#include <QScreen>
#include <QWidget>

// The part of the widget's screen that windows may use (without panels); empty without a screen.
inline QRect AvailableScreenArea(const QWidget& widget)
{
    const QScreen* where = widget.screen();
    return where ? where->availableGeometry() : QRect();
}
