// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversion/conversion_worker.h"

#include <conversion_library.h>
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFile>

#if defined(Q_OS_WIN)
#include <objbase.h>
#elif defined(Q_OS_LINUX)
#include <QCoreApplication>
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

// A path the library gave back, as the detail text carries it (UTF-8).
QString pathFromLibrary(const QString& detail) {
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(detail);
#else
    return QFile::decodeName(detail.toUtf8());
#endif
}

// The library's words for a result code. A failure is rare, so the library is loaded for its
// words only then (a run through helper processes has not loaded it).
QString resultText(int code) {
    const heifconvert::ConversionEntries& library = heifconvert::conversionLibrary();
    if (!library.loaded())
        return QString::fromStdString(library.error);
    return QString::fromUtf8(library.resultText(code));
}

// What went wrong, as lumaport-convert puts it on one line: the library's words for the result,
// then its explanation (the file's own or the system's reason), when one came back.
QString failureReason(const ConvertOutcome& outcome) {
    const QString what = resultText(outcome.code);
    return outcome.detail.isEmpty() ? what : what + QStringLiteral(": ") + outcome.detail;
}

} // namespace

int niceForPriority(int priority) {
    static const int table[7] = {19, 10, 5, 0, -5, -10, -15};
    return table[qBound(0, priority, 6)];
}

ConversionWorker::ConversionWorker(WorkerHost& host, int index) : host_(host), index_(index) {}

void ConversionWorker::applyPriority() {
    const int level = host_.settings().priority;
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
    applyPriority();
    fileShare_ = 100.0 / double(qMax(1, int(host_.settings().jobs)));
    int taken = 0;
#if defined(Q_OS_WIN)
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
#endif
    for (;;) {
        QueuedJob job;
        if (!host_.takeJob(job, &lastJob_))
            break;
        inputPath_ = job.filepath;
        node_ = job.node;
        ++taken;

        publish({StatusKind::processing, {}});

        JobPaths paths{inputPath_, {}, {}};
        const bool goAhead = host_.planOutput(paths);
        outputPath_ = paths.outputpath;
        if (goAhead) {
            outcome_ = {};
            try {
                convertFile(taken);
                reportResult();
            } catch (...) {
                handleException(std::current_exception());
            }
        } else {
            publish({StatusKind::skipped, {}});
        }
        if (host_.cancelRequested())
            break;
    }
#if defined(Q_OS_WIN)
    if (com)
        CoUninitialize();
#endif
    host_.setProgress(index_, taken * fileShare_);
    if (host_.settings().openfolder)
        host_.openOutputFolder();
}

void ConversionWorker::convertFile(int taken) {
    const QByteArray in = libraryPath(inputPath_);
    const QByteArray out = libraryPath(outputPath_);
    const RunSettings& settings = host_.settings();
    ConvertCall call{in, out, settings.options};
    if (lastJob_ && settings.threads > 1)
        call.options.flags |= HEIFCONVERT_SPARE_CORES;
    outcome_ = settings.convert(call);
    host_.setProgress(index_, taken * fileShare_);
}

void ConversionWorker::reportResult() {
    FileStatus status{StatusKind::done, {}};
    if (host_.cancelRequested())
        status.kind = StatusKind::canceled;
    else if (outcome_.code == HEIFCONVERT_OUTPUT_EXISTS) {
        // Another program wrote the output while this one converted: the skip rule leaves it.
        publish({StatusKind::skipped, {}});
        return;
    } else if (outcome_.code != HEIFCONVERT_OK)
        status = FileStatus{StatusKind::failed, failureReason(outcome_)};
    // The rename rule: where the planned name was taken meanwhile, the library wrote under the
    // next free one and said which.
    if (outcome_.code == HEIFCONVERT_OK &&
        (host_.settings().options.flags & HEIFCONVERT_RENAME_IF_TAKEN) &&
        !outcome_.detail.isEmpty())
        outputPath_ = pathFromLibrary(outcome_.detail);
    // The output is on disk (or not) from now on; later plans see it there.
    publish(status, outputPath_);
}

void ConversionWorker::publish(const FileStatus& status, const QString& outputPath) {
    host_.publishStatus(index_, JobStatus{node_, status, outputPath});
}

void ConversionWorker::handleException(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QCoreApplication::translate("ConversionWorker",
                                              "An unexpected error stopped the conversion of ") +
                  inputPath_;
    }
    host_.reportError(outputPath_, message);
}
