#include "gui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kIconSizesPx[] = {16, 24, 32, 48, 64, 128, 256};

// Draws on a 64 x 64 canvas scaled to the pixmap's size.
QPixmap DrawIcon(int sizePx)
{
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(sizePx / 64.0, sizePx / 64.0);

    // The device: a dark red box with two rows of keys.
    painter.setPen(QPen(QColor(90, 0, 0), 2));
    painter.setBrush(QColor(192, 0, 0));
    painter.drawRoundedRect(QRectF(3, 26, 58, 33), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 235, 235));
    for (int row = 0; row < 2; ++row)
        for (int key = 0; key < 5; ++key)
            painter.drawRoundedRect(QRectF(9 + key * 10.2, 32 + row * 10, 7, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(16, 52, 32, 4), 1.5, 1.5);

    // The update: a green arrow pointing down into the device.
    QPainterPath arrow;
    arrow.moveTo(25, 2);
    arrow.lineTo(39, 2);
    arrow.lineTo(39, 14);
    arrow.lineTo(48, 14);
    arrow.lineTo(32, 30);
    arrow.lineTo(16, 14);
    arrow.lineTo(25, 14);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0, 80, 0), 2));
    painter.setBrush(QColor(40, 170, 60));
    painter.drawPath(arrow);
    return pixmap;
}
}  // namespace

QIcon MakeAppIcon()
{
    QIcon icon;
    for (int sizePx : kIconSizesPx) icon.addPixmap(DrawIcon(sizePx));
    return icon;
}

QIcon AppIcon()
{
    return QIcon::fromTheme("pellacore-update", MakeAppIcon());
}
