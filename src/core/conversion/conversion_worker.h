// The conversion workers: each takes jobs from the run's queue, has the UI thread plan the
// output, calls the conversion library and has the UI thread publish the entry's status.
//
// Threads: startRun runs in the UI thread. A ConversionWorker's body runs in its own thread;
// everything it does to the list, the log, dialogs or the shell goes through blocking queued calls
// to the ConversionRun object in the UI thread, which keeps serving them while modal windows are
// open. The fields below belong to the worker's thread.
#pragma once

#include "core/conversion/conversion_run.h"

#include <QThread>
#include <exception>
#include <functional>

class ConversionWorker : public QThread {
    Q_OBJECT
public:
    ConversionWorker(ConversionRun& run, int index);

    qint32 workerindex;
    double fileshare = 0;
    double progressvalue = 0;
    QString inputpath;
    QString outputpath;
    QString outputdir;
    NodeId node = 0;
    qint32 status = StatusProcessing;
    bool failed = false;
    bool goahead = false;
    // The job is the run's last: the other workers are ending, and it may use their cores.
    bool lastjob = false;

protected:
    void run() override;
    virtual void execute();
    // Shows a job's exception in the UI thread; the worker then goes on.
    virtual void handleException(std::exception_ptr error);

private:
    void convertfile(int taken);
    void reportresult();
    void updatestatus();
    void releaseoutput();
    void applypriority();
    template <typename F> void synchronize(F&& step);

    ConversionRun& run_;
};

// Thread priority levels 0..6 (idle .. time-critical) as nice values on Linux.
int niceForPriority(int priority);

// Starts the run's workers (config.threads, at least one) on the filled queue. onthread runs
// in the UI thread each time a worker has ended; the workers delete themselves afterwards.
void startRun(ConversionRun& run, std::function<void()> onthread);
