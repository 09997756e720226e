// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversion/conversion_run.h"

#include "core/app/process_state.h"
#include "core/conversion/conversion_options.h"
#include "core/conversion/conversion_worker.h"
#include "core/settings/texts.h"
#include "platform/blocking_call.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

ConversionRun::ConversionRun(ProcessState& state, Settings& settings, ConvertFunction convert,
                             QObject* parent)
    : QObject(parent), state_(state), settings_(settings), convert_(std::move(convert)) {}

ConversionRun::~ConversionRun() = default;

PrepareResult ConversionRun::refuse(const QString& caption, const QString& text, MsgIcon icon,
                                    bool ownedByWindow) const {
    return PrepareResult{RunRefusal{caption, text, icon, ownedByWindow}};
}

// The first check that fails ends the call, but what was done before it stays: the output setting
// takes pathText even when a later check refuses. The list checks come after the folder check, so
// an empty list can still leave a newly made folder behind.
PrepareResult ConversionRun::prepare(const QString& pathText, bool keepfoldersTicked,
                                     const WriterInfo& writer) {
    // Comes before everything else because the steps below rewrite the queue, the counts and the
    // planner, which running workers still use.
    if (state_.operationInProgress)
        return refuse(tr("Operation in progress"), tr("Conversion already started"),
                      MsgIcon::Warning, true);
    settings_.output = pathText;
    // A missing output folder is made, as a fresh account's Pictures folder needs to be; only
    // one that cannot be made refuses the run, with the system's reason. A relative path would
    // land wherever the program was started: it must be there already.
    if (!settings_.samefolder && !QFileInfo(settings_.output).isDir()) {
        const QString& output = settings_.output;
        // For a relative path the reason stays empty and nothing is made. The folder itself is
        // then looked at again, so it decides the outcome, not the text of the reason.
        const QString why = QDir::isAbsolutePath(output) ? makeOutputFolder(output) : QString();
        if (!QFileInfo(output).isDir()) {
            QString text = tr("Output folder does not exists! Please select another folder.");
            if (!why.isEmpty())
                text += QStringLiteral("\n\n") +
                        tr("%1 cannot be made: %2.").arg(QDir::toNativeSeparators(output), why);
            return refuse(tr("Error!"), text, MsgIcon::Error);
        }
    }
    if (!list_ || list_->count() == 0)
        return refuse(tr("Warning!"),
                      tr("Conversion list is empty. Please add files before start conversion."),
                      MsgIcon::Warning);
    // Jobs left over from an earlier run must not be converted in this one.
    clearJobs();
    checkedCount_ = 0;
    for (int i = 0; i < list_->count(); ++i) {
        const NodeId node = list_->nodeAt(i);
        if (!list_->isChecked(node))
            continue;
        const FileEntry* it = list_->item(node);
        if (!it)
            continue;
        // Counted together with the enqueue, so the count equals the queue's length here. With
        // rows 0, 2 and 4 ticked out of five, three jobs are queued, each carrying its row.
        ++checkedCount_;
        queue_.enqueue(QueuedJob{it->fullpath, node, i});
    }
    if (checkedCount_ == 0)
        return refuse(tr("Warning!"), tr("Please select at least one file from conversion list."),
                      MsgIcon::Warning);
    if (keepfoldersTicked) {
        basePath_ = basePath(*list_);
        // The box keeps its tick; the flat layout holds until the user ticks it again.
        if (basePath_.isEmpty())
            settings_.keepfolder = false;
    }
    // Done only after the last refusal, so that a refused Convert leaves the collected files for
    // the next attempt. The exchange also empties refused_, so files refused during this run count
    // for the one after.
    runRefused_ = std::exchange(refused_, {});
    // Must follow the keepfolder decision above, because the planner works from the values taken
    // here.
    planner_.startRun(PlanSettings::from(settings_, basePath_, writer));
    // The stored output folder has always ended with the separator once a run kept the
    // structure; it keeps doing so, as the store's bytes stay what they were.
    if (!settings_.samefolder && settings_.keepfolder)
        settings_.output = planner_.settings().output;
    // A result without a refusal tells the caller that the workers may be started.
    return {};
}

void ConversionRun::startWorkers(std::function<void()> onWorkerEnded) {
    // A stored value below 1 would start no worker and leave the progress window waiting.
    const int n = qMax(1, settings_.threads);
    // Sets the full worker count before any worker starts, so workerEnded cannot reach 0 while
    // later workers are still being made.
    resetCounters(n);
    for (int i = 0; i < n; ++i) {
        state_.operationInProgress = true;
        auto* worker = new ConversionWorker(*this, i);
        // With this as the context object, the callback runs in the UI thread although the
        // worker's own thread emits finished.
        connect(worker, &QThread::finished, this, onWorkerEnded);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    }
}

// Replaces the arrays and runSettings_ without a lock, so no worker of an earlier run may still be
// alive. Prepare must have run first, as the number of jobs comes from checkedCount_.
void ConversionRun::resetCounters(int n) {
    state_.conversionCancelRequested = false;
    processed_ = 0;
    converted_ = 0;
    activeWorkers_ = n;
    workerCount_ = n;
    // Atomics can be neither copied nor moved, so each run gets new arrays instead of resized
    // ones.
    workerProgress_ = std::make_unique<std::atomic<double>[]>(size_t(n));
    workerSkipped_ = std::make_unique<std::atomic<qint32>[]>(size_t(n));
    workerFailed_ = std::make_unique<std::atomic<qint32>[]>(size_t(n));
    for (int i = 0; i < n; ++i) {
        workerProgress_[i] = 0.0;
        workerSkipped_[i] = 0;
        workerFailed_[i] = 0;
    }
    runSettings_.options = conversionOptions(settings_);
    runSettings_.openfolder = settings_.openfolder;
    runSettings_.output = settings_.output;
    runSettings_.priority = qint32(settings_.priority);
    runSettings_.threads = n;
    runSettings_.jobs = checkedCount_;
    runSettings_.convert = convert_;
}

// With three workers the calls return false, false and true; the true one is the moment to finish
// the run. The test above 0 keeps a surplus call from taking the count negative.
bool ConversionRun::workerEnded() {
    QMutexLocker lock(&completionLock_);
    if (activeWorkers_ > 0)
        --activeWorkers_;
    if (activeWorkers_ != 0)
        return false;
    state_.operationInProgress = false;
    return true;
}

// Only raises the flag; the jobs still waiting stay in the queue.
void ConversionRun::requestCancel() {
    state_.conversionCancelRequested = true;
}

bool ConversionRun::cancelRequested() const {
    return state_.conversionCancelRequested;
}

void ConversionRun::clearJobs() {
    QMutexLocker lock(&queueLock_);
    queue_.clear();
}

// Returns a copy made under the lock, so the caller can walk it while workers go on taking jobs.
QList<QueuedJob> ConversionRun::waitingJobs() const {
    QMutexLocker lock(&queueLock_);
    return QList<QueuedJob>(queue_.begin(), queue_.end());
}

RunProgress ConversionRun::progress() const {
    RunProgress p;
    for (int i = 0; i < workerCount_; ++i) {
        p.percent += workerProgress_[i];
        p.skipped += workerSkipped_[i];
        p.failed += workerFailed_[i];
    }
    // Refused files count as processed and failed from the start: with two of them and no file
    // converted yet, both numbers are already 2.
    p.processed = processed_ + qint32(runRefused_.size());
    p.failed += qint32(runRefused_.size());
    p.converted = converted_;
    return p;
}

// With five files checked, four converted and one skipped give true. Four converted and one
// failed, canceled or never taken give 4, not 5, and so false.
bool ConversionRun::convertedOrSkippedAll() const {
    const RunProgress p = progress();
    return runRefused_.isEmpty() && p.converted + p.skipped == checkedCount_;
}

void ConversionRun::addRefusedFiles(const QList<RefusedFile>& files) {
    for (const RefusedFile& file : files) {
        // Compares names only, and only with files not yet taken over by a run.
        const bool told = std::any_of(refused_.cbegin(), refused_.cend(),
                                      [&](const RefusedFile& r) { return r.name == file.name; });
        if (!told)
            refused_.append(file);
    }
}

// Leaves runRefused_ filled, since progress, fileCount and convertedOrSkippedAll go on counting
// it.
void ConversionRun::logRefusedFiles() {
    for (const RefusedFile& file : std::as_const(runRefused_))
        emit logLine(refusalLine(file));
}

// ---- what the workers ask ----

bool ConversionRun::takeJob(QueuedJob& job, bool* last) {
    // The empty test and the dequeue share one lock, so two workers cannot take the same job. On
    // an empty queue neither job nor last is written.
    QMutexLocker lock(&queueLock_);
    if (queue_.isEmpty())
        return false;
    job = queue_.dequeue();
    // With two jobs waiting, the first call sets last to false and the second to true; last may be
    // null.
    if (last)
        *last = queue_.isEmpty();
    return true;
}

// The worker holds the planning lock while it waits for the UI thread, so code in the UI thread
// must not take that lock, or both would wait forever. The lambda may capture locals by reference
// only because the call waits.
bool ConversionRun::planOutput(JobPaths& job) {
    QMutexLocker planning(&planningLock_);
    bool goAhead = false;
    runOnThreadOfAndWait(this, [&] { goAhead = planWithAnswers(job); });
    return goAhead;
}

bool ConversionRun::planWithAnswers(JobPaths& job) {
    PlanStep step = planner_.planOutput(job);
    // An answer can lead to another question, so this goes on until the planner settles the file
    // one way or the other.
    while (step.kind == PlanStep::Kind::ask) {
        const PlanAnswer reply = askUser_ ? askUser_(step.question) : PlanAnswer{};
        step = planner_.answer(job, step.question, reply);
    }
    return step.kind == PlanStep::Kind::goAhead;
}

// Skipped files are left out of processed_: two done, one failed and one skipped give processed 3,
// converted 2, failed 1 and skipped 1. Processing and ready are not final and change nothing.
void ConversionRun::tally(int worker, StatusKind status) {
    switch (status) {
    case StatusKind::skipped:
        ++workerSkipped_[worker];
        break;
    case StatusKind::failed:
        ++workerFailed_[worker];
        ++processed_;
        break;
    case StatusKind::done:
        ++converted_;
        ++processed_;
        break;
    // Counted as processed but neither converted nor skipped, which makes convertedOrSkippedAll
    // false.
    case StatusKind::canceled:
        ++processed_;
        break;
    case StatusKind::processing:
    case StatusKind::ready:
        break;
    }
}

void ConversionRun::publishStatus(int worker, const JobStatus& status) {
    // Counted before the UI thread shows it, as the progress timer may read the counters at
    // any moment.
    tally(worker, status.status.kind);
    runOnThreadOfAndWait(this, [&] {
        // Asked before the release below, while the planner still holds this output.
        const bool renamed = planner_.renamed(status.outputPath);
        if (!status.outputPath.isEmpty())
            planner_.releaseOutput(status.outputPath);
        // A file written under another name than its source's would otherwise be found only
        // by looking in the folder.
        const FileEntry* entry = list_ ? list_->item(status.node) : nullptr;
        if (renamed && entry && status.status.kind == StatusKind::done)
            emit logLine(tr("%1 saved as %2")
                             .arg(entry->fullpath, QDir::toNativeSeparators(status.outputPath)));
        showStatus(status.node, status.status);
    });
}

void ConversionRun::setProgress(int worker, double percent) {
    // Replaces the worker's share instead of adding to it; progress sums the shares, so percent is
    // this worker's part of the whole run.
    workerProgress_[worker] = percent;
}

// Touches no counter; the tally is made only in publishStatus.
void ConversionRun::reportError(const QString& outputPath, const QString& message) {
    runOnThreadOfAndWait(this, [&] {
        planner_.releaseOutput(outputPath);
        emit jobError(message);
    });
}

void ConversionRun::openOutputFolder() {
    // Uses the folder copied at the start of the run, so a change of the setting meanwhile does
    // not redirect it.
    runOnThreadOfAndWait(this, [&] { emit outputFolderRequested(runSettings_.output); });
}

void ConversionRun::showStatus(NodeId node, const FileStatus& status) {
    // The entry may have been removed after a stop while its worker was converting.
    if (!list_ || list_->positionOf(node) == -1)
        return;
    list_->setStatus(node, status);
    if (status.kind == StatusKind::processing)
        return;
    // Every status but processing removes the tick, a failure too, so the next prepare queues only
    // entries still ticked, such as those never taken after a stop.
    list_->setChecked(node, false);
    const FileEntry* it = list_->item(node);
    // Escaped: a line break in a name would otherwise forge a line of the log.
    const QString path = it ? printableName(it->fullpath) : QString();
    switch (status.kind) {
    case StatusKind::failed:
        emit logLine(
            tr("Conversion failed for: ") + path +
            (status.message.isEmpty() ? QString() : QStringLiteral(" (") + status.message + u')'));
        break;
    case StatusKind::skipped:
        emit logLine(tr("Conversion skipped for: ") + path);
        break;
    case StatusKind::canceled:
        emit logLine(tr("Conversion canceled for: ") + path);
        break;
    case StatusKind::processing:
    // A finished file gets no line here; publishStatus logs it only when it was saved under
    // another name.
    case StatusKind::done:
    case StatusKind::ready:
        break;
    }
}
