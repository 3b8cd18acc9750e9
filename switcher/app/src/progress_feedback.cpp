#include "progress_feedback.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace lantrix {

ProgressFeedback::ProgressFeedback(QWidget* parent, const QRect& rect) : bar_(new QProgressBar(parent)) {
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setProperty("dialogId", kProgressBarId);
    bar_->setOrientation(Qt::Horizontal);
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setGeometry(rect);
    bar_->show();
    repaintNow(parent);
}

ProgressFeedback::~ProgressFeedback() {
    QWidget* parent = bar_->parentWidget();
    delete bar_;
    if (parent)
        repaintNow(parent);
}

void ProgressFeedback::setRange(int minimum, int maximum) {
    bar_->setRange(minimum, maximum < minimum ? minimum : maximum);
    repaintNow(bar_->window());
}

void ProgressFeedback::setPosition(int position) {
    bar_->setValue(position);
    repaintNow(bar_->window());
}

void ProgressFeedback::repaintNow(QWidget* widget) {
    if (!widget->isVisible())
        return;
    widget->repaint();
    // Expose and paint events of the window system (the window was covered, moved ...) are handled too;
    // clicks and keys wait until the operation is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace lantrix
