// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/helper_pool.h"

#include <QMutexLocker>
#include <algorithm>
#include <thread>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

HelperPool::HelperPool(QString program, QStringList arguments, QList<QByteArray> environment)
    : program_(std::move(program)), arguments_(std::move(arguments)),
      environment_(std::move(environment)) {}

void HelperPool::prestart(int count) {
    for (;;) {
        {
            QMutexLocker locker(&lock_);
            if (int(idle_.size()) >= count)
                return;
        }
        QString failure;
        std::unique_ptr<HelperProcess> helper = take(&failure, currentThreadPriority(), true);
        if (!helper)
            return; // the first request will say why
        giveBack(std::move(helper));
    }
}

HelperPool::~HelperPool() = default;

std::unique_ptr<HelperProcess> HelperPool::take(QString* failure, int priority, bool fresh) {
    while (!fresh) {
        std::unique_ptr<HelperProcess> helper;
        {
            QMutexLocker locker(&lock_);
            if (idle_.empty())
                break;
            helper = std::move(idle_.back());
            idle_.pop_back();
        }
        if (helper->priority() == priority || helper->setPriority(priority))
            return helper;
        // Left lower than asked (a nice value does not go down without privilege): a new
        // helper starts at its caller's level. This one goes.
    }
    QString error;
    std::unique_ptr<HelperProcess> helper =
        HelperProcess::start(program_, arguments_, environment_, &error);
    if (!helper) {
        if (failure)
            *failure = QStringLiteral("the helper process could not start (%1)").arg(error);
        return nullptr;
    }
    // From the caller's level; a refused raise above it is ignored, as for the caller's thread.
    helper->setPriority(priority);
    QMutexLocker locker(&lock_);
    ++started_;
    return helper;
}

void HelperPool::giveBack(std::unique_ptr<HelperProcess> helper) {
    QMutexLocker locker(&lock_);
    idle_.push_back(std::move(helper));
}

static QString stoppedUnexpectedly(const HelperProcess& helper) {
    return QStringLiteral("the helper process stopped unexpectedly (%1)")
        .arg(helper.endDescription());
}

std::optional<QByteArray> HelperPool::call(const QByteArray& request, QString* failure,
                                           qint64* processId) {
    if (processId)
        *processId = 0;
    std::unique_ptr<HelperProcess> helper = take(failure, currentThreadPriority());
    if (!helper)
        return std::nullopt;
    if (processId)
        *processId = helper->processId();
    const qint64 pid = helper->processId();
    {
        QMutexLocker locker(&lock_);
        busy_.push_back(pid);
    }
    std::optional<QByteArray> reply = helper->call(request);
    {
        QMutexLocker locker(&lock_);
        std::erase(busy_, pid);
    }
    if (!reply) {
        if (failure)
            *failure = stoppedUnexpectedly(*helper);
        return std::nullopt;
    }
    giveBack(std::move(helper));
    return reply;
}

void HelperPool::runLane(const std::vector<QByteArray>& requests, std::size_t begin,
                         std::size_t end, int priority,
                         std::vector<std::optional<QByteArray>>& replies,
                         std::vector<QString>& failures) {
    std::size_t next = begin;
    while (next < end) {
        QString failure;
        std::unique_ptr<HelperProcess> helper = take(&failure, priority);
        if (!helper) { // nothing can start: every request left fails the same way
            for (; next < end; ++next)
                failures[next] = failure;
            break;
        }
        next = helper->callPipelined(requests, next, end, replies);
        if (next < end) {
            failures[next] = stoppedUnexpectedly(*helper);
            ++next; // the request the helper died on is not tried again
        } else {
            giveBack(std::move(helper));
        }
    }
}

std::vector<std::optional<QByteArray>> HelperPool::callMany(const std::vector<QByteArray>& requests,
                                                            int lanes,
                                                            std::vector<QString>* failures) {
    std::vector<std::optional<QByteArray>> replies(requests.size());
    std::vector<QString> why(requests.size());
    const std::size_t n = requests.size();
    const std::size_t laneCount =
        std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(std::max(lanes, 1)), n));
    // Lane 0 runs on the calling thread, the others on threads of their own, all at the
    // caller's priority.
    const int priority = currentThreadPriority();
    auto lane = [&](std::size_t k) {
        runLane(requests, n * k / laneCount, n * (k + 1) / laneCount, priority, replies, why);
    };
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < laneCount; ++k)
        others.emplace_back(lane, k);
    lane(0);
    for (std::thread& t : others)
        t.join();
    if (failures)
        *failures = std::move(why);
    return replies;
}

void HelperPool::endBusy() {
    QMutexLocker locker(&lock_);
#ifndef Q_OS_WIN
    // A call reaps its helper only after this lock has let it leave busy_, or a moment before:
    // the id is not given to another process in that moment.
    for (const qint64 pid : busy_)
        ::kill(pid_t(pid), SIGKILL);
#endif
}

int HelperPool::startedCount() const {
    QMutexLocker locker(&lock_);
    return started_;
}
