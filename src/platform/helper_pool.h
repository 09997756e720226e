// SPDX-License-Identifier: GPL-3.0-or-later
// A pool of helper processes (helper_process.h) that any number of threads use at once: each
// call takes an idle helper, or starts one, for its whole exchange and gives it back after.
//
// Threads: any thread; the idle list is guarded by the pool's lock.
#pragma once

#include "platform/helper_process.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class HelperPool {
public:
    // `environment`: NAME=value entries for the helpers (see HelperProcess::start).
    HelperPool(QString program, QStringList arguments, QList<QByteArray> environment = {});
    ~HelperPool();

    // Starts helpers until `count` are idle, without waiting for them to be ready: they load
    // while the caller goes on, and the first requests find them started.
    void prestart(int count);

    // Runs one request on an idle helper, starting one when none is idle. A helper that dies is
    // dropped; the next call starts a new one. Empty on a dead helper or when none can start;
    // `failure` (may be null) then says why. `processId` (may be null) gets the id of the
    // helper that took the request (0 when none started).
    // Every call here and in callMany runs at the calling thread's priority: a helper that
    // cannot be given it is replaced by a new one.
    std::optional<QByteArray> call(const QByteArray& request, QString* failure = nullptr,
                                   qint64* processId = nullptr);

    // Runs many requests, the replies in the requests' order, on up to `lanes` helpers at once,
    // each fed several requests ahead: for work made of many small requests (reading a folder of
    // files), where waiting for each answer before sending the next would cost more than the
    // work. A request whose helper dies has no reply, with its failure (as call's) in
    // `failures`; the requests after it go on in a new helper.
    std::vector<std::optional<QByteArray>> callMany(const std::vector<QByteArray>& requests,
                                                    int lanes, std::vector<QString>* failures);

    // Ends every helper busy with a call now (a stop that cannot wait for the file in hand):
    // each such call comes back empty, as for a helper that died.
    void endBusy();

    // Helpers started since the pool was made (for tests and measurements).
    int startedCount() const;
    const QString& program() const { return program_; }

private:
    // An idle helper (unless `fresh`), or a new one, at `priority`; null with `failure` set
    // when none can start.
    std::unique_ptr<HelperProcess> take(QString* failure, int priority, bool fresh = false);
    void giveBack(std::unique_ptr<HelperProcess> helper);
    // callMany's work for requests[begin, end) on one helper at a time.
    void runLane(const std::vector<QByteArray>& requests, std::size_t begin, std::size_t end,
                 int priority, std::vector<std::optional<QByteArray>>& replies,
                 std::vector<QString>& failures);

    QString program_;
    QStringList arguments_;
    QList<QByteArray> environment_;
    mutable QMutex lock_;
    std::vector<std::unique_ptr<HelperProcess>> idle_;
    std::vector<qint64> busy_; // the process ids of the helpers in call(), not yet reaped
    int started_ = 0;
};
