/*
 * Supplies the version text, font and icon that the program's windows share. The icon is painted
 * anew on each call.
 */
#include "ostrel_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#ifndef OSTREL_VERSION
// Used when the build sets no version; it must be a string literal for QStringLiteral.
#define OSTREL_VERSION "0.0.0"
#endif

namespace ostrel {

QString programVersion() {
    return QStringLiteral(OSTREL_VERSION);
}

QFont dialogFont() {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Tried in order, so a system without the first family still gets a CJK font if it has one of
    // the next two.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
    font.setPixelSize(12);
    return font;
}

namespace {

// A legion's shield: dark red with a bronze rim and boss.
QPixmap shieldPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates are fractions of the side, so one outline serves all sizes.
    const qreal s = size;
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.04);
    shield.cubicTo(s * 0.75, s * 0.12, s * 0.9, s * 0.12, s * 0.92, s * 0.14);
    shield.cubicTo(s * 0.94, s * 0.55, s * 0.78, s * 0.82, s * 0.5, s * 0.96);
    shield.cubicTo(s * 0.22, s * 0.82, s * 0.06, s * 0.55, s * 0.08, s * 0.14);
    shield.cubicTo(s * 0.1, s * 0.12, s * 0.25, s * 0.12, s * 0.5, s * 0.04);
    // The rim is 1, 2 and 3 pixels wide at 16, 32 and 48, and never thinner than 1.
    painter.setPen(QPen(QColor(0xb0, 0x8d, 0x3c), qMax(1.0, s / 16)));
    painter.setBrush(QColor(0x8b, 0x1a, 0x1a));
    painter.drawPath(shield);
    painter.setBrush(QColor(0xd4, 0xaf, 0x37));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.45), s * 0.13, s * 0.13);
    return pixmap;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        icon.addPixmap(shieldPixmap(size));
    }
    return icon;
}

} // namespace ostrel
