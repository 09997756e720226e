// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion worker: takes jobs from its host (the run), has the UI thread plan each output,
// calls the conversion library and has the UI thread publish the entry's status.
//
// Threads: made and started on the UI thread. Its body runs on its own thread and reaches the
// rest of the program only through the WorkerHost, whose calls hand the UI thread's part over
// and wait for it. The fields below belong to the worker's thread.
#pragma once

#include "core/conversion/worker_host.h"

#include <QThread>
#include <exception>

class ConversionWorker : public QThread {
    Q_OBJECT
public:
    // index: the worker's slot in the host's per-worker counters.
    ConversionWorker(WorkerHost& host, int index);

protected:
    void run() override;
    virtual void execute();
    // Has the UI thread tell the user of a job's exception; the worker then goes on.
    virtual void handleException(std::exception_ptr error);

private:
    void convertFile(int taken);
    void reportResult();
    void publish(const FileStatus& status, const QString& outputPath = {});
    void applyPriority();

    WorkerHost& host_;
    const qint32 index_;
    double fileShare_ = 0;
    QString inputPath_;
    QString outputPath_;
    NodeId node_ = 0;
    ConvertOutcome outcome_; // what the conversion library said of the file in hand
    // The job is the run's last: the other workers are ending, and it may use their cores.
    bool lastJob_ = false;
};

// Thread priority levels 0..6 (idle .. time-critical) as nice values on Linux.
int niceForPriority(int priority);
