#include "core/conversion/conversion_worker.h"

#include "core/app/process_state.h"
#include "platform/blocking_call.h"
#include <heifconvert/heifconvert.h>

#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <stdexcept>

#if defined(Q_OS_WIN)
#include <objbase.h>
#elif defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Paths go to the library as UTF-8 on Windows and as the file system's own bytes on Linux,
// where a name need not be valid UTF-8.
QByteArray libraryPath(const QString& path) {
#if defined(Q_OS_WIN)
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace

int niceForPriority(int priority) {
    static const int table[7] = {19, 10, 5, 0, -5, -10, -15};
    return table[qBound(0, priority, 6)];
}

ConversionWorker::ConversionWorker(ConversionRun& run, int index) : workerindex(index), run_(run) {}

template <typename F> void ConversionWorker::synchronize(F&& step) {
    runOnThreadOfAndWait(&run_, std::forward<F>(step));
}

void ConversionWorker::applypriority() {
    const int level = run_.snapshot.priority;
#if defined(Q_OS_WIN)
    static const QThread::Priority table[7] = {
        QThread::IdlePriority,        QThread::LowestPriority, QThread::LowPriority,
        QThread::NormalPriority,      QThread::HighPriority,   QThread::HighestPriority,
        QThread::TimeCriticalPriority};
    setPriority(table[qBound(0, level, 6)]);
#elif defined(Q_OS_LINUX)
    // Per-thread nice value; raising it above normal needs a privilege we may not have, and
    // a refusal leaves the thread at its normal level.
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), niceForPriority(level));
#else
    Q_UNUSED(level);
#endif
}

void ConversionWorker::run() {
    execute();
}

void ConversionWorker::execute() {
    applypriority();
    fileshare = 100.0 / double(qMax(1, int(run_.checkedcount)));
    progressvalue = 0;
    int taken = 0;
#if defined(Q_OS_WIN)
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
#endif
    for (;;) {
        QueuedJob job;
        if (!run_.takejob(job, &lastjob))
            break;
        inputpath = job.filepath;
        node = job.node;
        ++taken;

        status = StatusProcessing;
        updatestatus();

        {
            QMutexLocker planning(&run_.planninglock);
            JobPaths paths{inputpath, {}, {}};
            synchronize([&] { goahead = run_.planjob(paths); });
            outputpath = paths.outputpath;
            outputdir = paths.outputdir;
            if (goahead)
                failed = false;
        }

        if (goahead) {
            try {
                convertfile(taken);
                ++run_.processedcount;
                reportresult();
            } catch (...) {
                releaseoutput();
                handleException(std::current_exception());
            }
        } else {
            status = StatusSkipped;
            ++run_.workerskipped[workerindex];
            updatestatus();
        }
        if (conversionCancelFlag)
            break;
    }
#if defined(Q_OS_WIN)
    if (com)
        CoUninitialize();
#endif
    run_.workerprogress[workerindex] = taken * fileshare;
    if (run_.snapshot.openfolder)
        synchronize([&] { run_.openoutputfolder(); });
}

void ConversionWorker::convertfile(int taken) {
    const QByteArray in = libraryPath(inputpath);
    const QByteArray out = libraryPath(outputpath);
    const int flags = lastjob && run_.workercount > 1 ? HEIFCONVERT_SPARE_CORES : 0;
    const int result =
        run_.convertfn(in.constData(), out.constData(), run_.snapshot.jpgquality, flags, 0);
    failed = result != 0;
    progressvalue = taken * fileshare;
    run_.workerprogress[workerindex] = progressvalue;
}

void ConversionWorker::reportresult() {
    status = StatusDone;
    if (conversionCancelFlag) {
        status = StatusCanceled;
    } else if (failed) {
        status = StatusFailed;
        ++run_.workerfailed[workerindex];
    }
    // The output is on disk (or not) from now on; later plans see it there.
    const NodeId n = node;
    const qint32 s = status;
    synchronize([&] {
        run_.planner.releaseoutput(outputpath);
        run_.updatestatus(n, s);
    });
}

void ConversionWorker::updatestatus() {
    const NodeId n = node;
    const qint32 s = status;
    synchronize([&] { run_.updatestatus(n, s); });
}

void ConversionWorker::releaseoutput() {
    synchronize([&] { run_.planner.releaseoutput(outputpath); });
}

void ConversionWorker::handleException(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("An unexpected error stopped the conversion of ") + inputpath;
    }
    synchronize([&] { run_.showexception(message); });
}

void startRun(ConversionRun& run, std::function<void()> onthread) {
    // A stored value below 1 would start no worker and leave the progress window waiting.
    const int n = qMax(1, run.cfg->threads);
    run.resetstate(n);
    for (int i = 0; i < n; ++i) {
        operationInProgress = true;
        auto* worker = new ConversionWorker(run, i);
        QObject::connect(worker, &QThread::finished, &run, onthread);
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    }
}
