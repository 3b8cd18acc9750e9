#pragma once
// Shows an engine operation's progress on a window while it runs on the window's own thread: a progress bar
// child of the window (created for the operation and destroyed after it), and the window repainted at every
// step so the bar moves and the status text shows. User input is not processed meanwhile.

#include "lantrix/progress.h"

#include <QElapsedTimer>
#include <QRect>

class QProgressBar;
class QWidget;

namespace lantrix {

// The control id the switcher has always given its progress bars.
inline constexpr int kProgressBarId = 22;

class ProgressFeedback : public Progress {
public:
    // `rect`: the bar's place in `parent`'s client pixels.
    ProgressFeedback(QWidget* parent, const QRect& rect);
    ~ProgressFeedback() override;
    ProgressFeedback(const ProgressFeedback&) = delete;
    ProgressFeedback& operator=(const ProgressFeedback&) = delete;

    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;

    QProgressBar* bar() const { return bar_; }

    // Paints what changed on the window now, without handling user input.
    static void repaintNow(QWidget* widget);

private:
    void paintSoon();

    QProgressBar* bar_;
    QElapsedTimer sincePaint_;
};

} // namespace lantrix
