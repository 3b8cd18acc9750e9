#pragma once
// Runs an engine operation (install, uninstall, a plan, a verification) on a thread of its own while the
// window's event loop goes on: the window paints, its progress bar moves, and a click on a control the
// window has disabled is dropped by Qt as it comes in (not queued and replayed when the work is done).
// The engine's progress calls come from that thread; WorkerProgress hands them to the progress bar on the
// window's thread and answers the engine's question whether to stop.

#include "lantrix/progress.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace lantrix {

class WorkerProgress : public Progress {
public:
    explicit WorkerProgress(QProgressBar* bar) : bar_(bar) {}

    void setRange(int minimum, int maximum) override {
        // Qt draws a bar whose minimum equals its maximum as a busy indicator; an empty range (a package of
        // no records) is an empty bar.
        const int top = maximum <= minimum ? minimum + 1 : maximum;
        QMetaObject::invokeMethod(
            bar_, [bar = bar_, minimum, top] { bar->setRange(minimum, top), bar->setValue(minimum); },
            Qt::QueuedConnection);
    }
    void setPosition(int position) override {
        // Thousands of small files move the bar thousands of times: one update waits at a time, showing the
        // latest position.
        shown_->position.store(position);
        if (shown_->pending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            bar_,
            [shown = shown_, bar = bar_] {
                shown->pending.store(false);
                bar->setValue(shown->position.load());
            },
            Qt::QueuedConnection);
    }
    bool stopRequested() const override { return stop_.load(); }

    // The user's Cancel: the engine stops before its next change and undoes what it did.
    void requestStop() { stop_.store(true); }

private:
    // Shared with the updates on their way to the bar, which may arrive after the operation has ended.
    struct Shown {
        std::atomic<int> position{0};
        std::atomic<bool> pending{false};
    };
    QProgressBar* bar_;
    std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
    std::atomic<bool> stop_{false};
};

// Runs `work` on a new thread and returns its result once it is done, handling the window's events
// meanwhile. The caller keeps every control that could start more work disabled while this runs.
template <typename Work> auto runOffThread(Work&& work) -> decltype(work()) {
    using Result = decltype(work());
    std::optional<Result> result;
    QEventLoop loop;
    QThread* thread = QThread::create([&] { result.emplace(work()); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
    return std::move(*result);
}

} // namespace lantrix
