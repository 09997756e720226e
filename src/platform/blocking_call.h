// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a step on the thread of a Qt object and waits for it: how a worker thread hands the UI
// thread what only the UI may do (a status, a question, a message box).
//
// The hand-over goes through a mutex of ours rather than only through Qt's blocking connection,
// so that the data the step reads and writes visibly passes between the two threads for a
// thread checker, which cannot see inside a Qt not built for it. The wait ends when the step
// has run, or when Qt drops it unrun (its receiver gone).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace blocking_call_detail {

// Held while a step is being posted, and taken by the step before it touches anything: Qt's
// event queue orders the two already, but a thread checker cannot see inside it.
inline std::mutex& postingLock() {
    static std::mutex lock;
    return lock;
}

struct HandOver {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
};

// Ends the wait when the last copy of the queued step goes, run or not.
struct FinishOnDestruction {
    explicit FinishOnDestruction(std::shared_ptr<HandOver> h) : handOver(std::move(h)) {}
    FinishOnDestruction(const FinishOnDestruction&) = delete;
    FinishOnDestruction& operator=(const FinishOnDestruction&) = delete;
    ~FinishOnDestruction() {
        {
            std::lock_guard<std::mutex> hold(handOver->lock);
            handOver->finished = true;
        }
        handOver->changed.notify_all();
    }
    std::shared_ptr<HandOver> handOver;
};

} // namespace blocking_call_detail

template <class F> void runOnThreadOfAndWait(QObject* context, F&& step) {
    if (context->thread() == QThread::currentThread()) {
        step();
        return;
    }
    using namespace blocking_call_detail;
    auto handOver = std::make_shared<HandOver>();
    auto finish = std::make_shared<FinishOnDestruction>(handOver);
    std::unique_lock<std::mutex> hold(handOver->lock); // released by the wait below
    std::unique_lock<std::mutex> posting(postingLock());
    QMetaObject::invokeMethod(
        context,
        [&step, handOver, finish = std::move(finish)]() mutable {
            { std::lock_guard<std::mutex> posted(postingLock()); }
            {
                std::lock_guard<std::mutex> inStep(handOver->lock);
                step();
            }
            finish.reset();
        },
        Qt::QueuedConnection);
    posting.unlock();
    handOver->changed.wait(hold, [&] { return handOver->finished; });
}
