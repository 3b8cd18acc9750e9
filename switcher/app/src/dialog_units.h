#pragma once
// The switcher's windows are laid out in dialog units, as dialog templates are: a horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of its height. The forms
// hold pixel rectangles for the standard dialog font ("MS Shell Dlg" 8 point at 96 dpi, base units 6 x 13,
// so 1.5 px per horizontal and 1.625 px per vertical unit); a window whose font measures differently scales
// them to its own base units, so that no text is clipped and the proportions stay.

#include <QFont>
#include <QRect>
#include <QSize>

#include <initializer_list>

class QWidget;

namespace lantrix {

struct BaseUnits {
    int x = 6;
    int y = 13;
    bool operator==(const BaseUnits&) const = default;
};

inline constexpr BaseUnits kDesignBaseUnits{6, 13};

// The base units of a font, measured the way dialog templates do: the average width of the 52 letters of
// the alphabet (rounded), and the font's line height.
BaseUnits dialogBaseUnits(const QFont& font);

// A rectangle of the forms (pixels at the design base units) in pixels at `units`.
QRect scaledRect(const QRect& designRect, BaseUnits units);
QSize scaledSize(const QSize& designSize, BaseUnits units);

// Scales the geometry of every child widget of each container from the design base units to the base
// units of `window`'s font. Returns the units used.
BaseUnits fitToFont(QWidget* window, std::initializer_list<QWidget*> containers);

} // namespace lantrix
