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
    // Qt draws a bar whose minimum equals its maximum as a busy indicator; an empty range (a package of no
    // records) is an empty bar.
    bar_->setRange(minimum, maximum <= minimum ? minimum + 1 : maximum);
    bar_->setValue(minimum);
    paintSoon();
}

void ProgressFeedback::setPosition(int position) {
    bar_->setValue(position);
    paintSoon();
}

void ProgressFeedback::paintSoon() {
    // A package of thousands of small files moves the bar thousands of times: paint at most every 30 ms,
    // and always the last step.
    if (sincePaint_.isValid() && sincePaint_.elapsed() < 30 && bar_->value() < bar_->maximum())
        return;
    repaintNow(bar_);
    sincePaint_.restart();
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
