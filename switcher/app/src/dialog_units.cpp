/*
 * Measures a font's base units and rescales pixel geometry drawn for the design font to them.
 * fitToFont measures the window's font once and, unless the result equals the design units,
 * replaces the geometry of the containers' direct children. It starts from the current geometry,
 * so a second call on the same widgets would scale them twice.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace lantrix {

BaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits units;
    // 52 letters over 26 is twice the average width, so adding 1 and halving rounds it: 312 pixels
    // give 12, then 13 / 2 = 6.
    units.x = (width / 26 + 1) / 2;
    units.y = metrics.height();
    if (units.x < 1)
        units.x = kDesignBaseUnits.x;
    if (units.y < 1)
        units.y = kDesignBaseUnits.y;
    return units;
}

namespace {
int scale(int pixels, int units, int designUnits) {
    return static_cast<int>(std::lround(static_cast<double>(pixels) * units / designUnits));
}
} // namespace

QRect scaledRect(const QRect& designRect, BaseUnits units) {
    // Scale the edges, not the size, so that neighbouring controls stay flush.
    const int left = scale(designRect.left(), units.x, kDesignBaseUnits.x);
    const int top = scale(designRect.top(), units.y, kDesignBaseUnits.y);
    // With x units of 8, left 7 and width 10 give edges 9 and 23, so a width of 14, where scaling
    // the width alone would give 13.
    const int right = scale(designRect.left() + designRect.width(), units.x, kDesignBaseUnits.x);
    const int bottom = scale(designRect.top() + designRect.height(), units.y, kDesignBaseUnits.y);
    return QRect(left, top, right - left, bottom - top);
}

QSize scaledSize(const QSize& designSize, BaseUnits units) {
    return QSize(scale(designSize.width(), units.x, kDesignBaseUnits.x),
                 scale(designSize.height(), units.y, kDesignBaseUnits.y));
}

BaseUnits fitToFont(QWidget* window, std::initializer_list<QWidget*> containers) {
    const BaseUnits units = dialogBaseUnits(window->font());
    if (units == kDesignBaseUnits)
        return units;
    for (QWidget* container : containers) {
        const auto children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* child : children)
            if (!child->isWindow())
                child->setGeometry(scaledRect(child->geometry(), units));
    }
    return units;
}

} // namespace lantrix
