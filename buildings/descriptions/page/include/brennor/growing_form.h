#pragma once

// Keeps the controls of a form laid out at fixed positions (the form's designed layout) in their places when
// the window grows: each control named here moves and grows by given shares of the growth of the container
// it lies in; every other control keeps its designed geometry. The window never gets smaller than designed.

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace brennor {

class GrowingForm {
public:
    // Shares of the container's growth, 0 to 1: the left edge moves by moveX of the growth in width, the
    // width grows by growX of it, and the same for the top and the height. The geometry the widget and its
    // container have now is the designed one. A container's own entry goes before those of its controls.
    void add(QWidget* widget, double moveX, double moveY, double growX, double growY);
    // Places every control for the present size of its container.
    void apply();

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect designed;
        double moveX, moveY, growX, growY;
    };
    std::vector<Entry> entries_;
    QHash<const QWidget*, QSize> designedSizes_;
};

} // namespace brennor
