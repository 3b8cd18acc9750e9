/*
 * Shifts and stretches widgets as their parent grows beyond the size recorded for it. Each pass
 * starts from the recorded geometry, not the present one, so repeated calls to apply do not add
 * up.
 */
#include "brennor/growing_form.h"

#include <algorithm>
#include <cmath>

namespace brennor {

void GrowingForm::add(QWidget* widget, double moveX, double moveY, double growX, double growY) {
    if (!widget)
        return;
    if (QWidget* container = widget->parentWidget(); container && !designedSizes_.contains(container))
        designedSizes_.insert(container, container->size());
    designedSizes_.insert(widget, widget->size());
    entries_.push_back({widget, widget->geometry(), moveX, moveY, growX, growY});
}

void GrowingForm::apply() {
    // Entries run in the order added: a nested container added before its children has its new
    // size when they are placed.
    for (const Entry& entry : entries_) {
        QWidget* widget = entry.widget;
        if (!widget || !widget->parentWidget())
            continue;
        const QSize designed = designedSizes_.value(widget->parentWidget(), widget->parentWidget()->size());
        // A parent smaller than designed counts as unchanged. One designed 400 wide and now 500
        // gives 100, of which a moveX of 0.25 shifts by 25.
        const int wider = std::max(0, widget->parentWidget()->width() - designed.width());
        const int taller = std::max(0, widget->parentWidget()->height() - designed.height());
        const auto share = [](int growth, double part) {
            return static_cast<int>(std::lround(growth * part));
        };
        widget->setGeometry(entry.designed.x() + share(wider, entry.moveX),
                            entry.designed.y() + share(taller, entry.moveY),
                            entry.designed.width() + share(wider, entry.growX),
                            entry.designed.height() + share(taller, entry.growY));
    }
}

} // namespace brennor
