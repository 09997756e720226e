// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion run: the Convert command's checks and job queue, the workers it starts, and the
// UI thread's side of what the workers ask (plans, statuses, errors, the output folder). What
// needs the user or the desktop goes out as a value: a refusal from prepare, a question to the
// question handler, an error or a folder to open as a signal; the window shows them.
//
// Threads: the object lives in the UI thread, and everything public except the WorkerHost
// functions runs there. Workers see the run only as a WorkerHost: takeJob takes the queue lock;
// planOutput takes the planning lock, so at most one plan (and one question) is open at a time,
// then hands the plan to the UI thread and waits, also while the question handler asks the
// user; publishStatus, reportError and openOutputFolder hand their part to the UI thread and
// wait, so the signals they emit are delivered there, the worker waiting until their receivers
// return. The counters are atomics: a worker's entries are written only by that worker and
// read by progress() in the UI thread. Workers never read the settings record: startWorkers
// copies what they need, and prepare gives the planner its own copy.
#pragma once

#include "core/conversion/run_refusal.h"
#include "core/conversion/worker_host.h"
#include "core/list/refused_file.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <atomic>
#include <functional>
#include <memory>

struct ProcessState;

// The counters of a run as the progress window shows them, read together and handed over as a
// value (each counter may move on while the others are read).
struct RunProgress {
    double percent = 0; // the workers' shares summed, 0 to 100
    qint32 processed = 0;
    qint32 skipped = 0;
    qint32 failed = 0;
    qint32 converted = 0; // finished "Done!"
};

class ConversionRun : public QObject, public WorkerHost {
    Q_OBJECT
public:
    // state: the operation-in-progress and cancel flags; settings: the record the UI thread
    // plans with. Both must outlive the run. convert: what converts each file (none: the run
    // only plans).
    ConversionRun(ProcessState& state, Settings& settings, ConvertFunction convert = {},
                  QObject* parent = nullptr);
    ~ConversionRun() override;

    // Where the jobs come from and where their statuses go; null when no list is joined.
    void setList(FileList* list) { list_ = list; }
    void setConvertFunction(ConvertFunction convert) { convert_ = convert; }
    // The planning state (its settings, remembered answer, outputs in flight); UI thread only.
    OutputPlanner& planner() { return planner_; }
    // Answers the questions of planning (the overwrite question, the save dialog) in the UI
    // thread while the worker waits. Without one, a question is answered as if closed: the
    // file is skipped.
    using QuestionHandler = std::function<PlanAnswer(const PlanQuestion&)>;
    void setQuestionHandler(QuestionHandler handler) { askUser_ = std::move(handler); }

    // The Convert command up to the start of the workers: the four refusals (each returned for
    // the window to show), the job queue, the base folder and the planner's start.
    // In automation mode a missing output folder is made first; only one that cannot be made
    // is refused.
    // pathText is the output folder edit's text; keepfoldersTicked the box's state.
    PrepareResult prepare(const QString& pathText, bool keepfoldersTicked,
                          const WriterInfo& writer);
    // Starts the workers (the settings' threads, at least one) on the prepared queue.
    // onWorkerEnded runs in the UI thread each time a worker has ended; the workers delete
    // themselves afterwards.
    void startWorkers(std::function<void()> onWorkerEnded);
    // Resets the counters for n workers and copies the workers' settings (startWorkers does
    // it before the first worker starts).
    void resetCounters(int workers);
    // A worker has ended: counts it down; at 0 the run is over, the operation-in-progress flag
    // is cleared and true is returned.
    bool workerEnded();
    // The Cancel button: the workers stop after the file in hand.
    void requestCancel();
    // Forgets the jobs still waiting.
    void clearJobs();

    // Files named or found but not added since the last run was prepared. The next prepared
    // run takes them over: its log names them and its counts take them as failed, so that
    // every file the user gave is accounted for.
    // A file named and also found in a folder named is told once.
    void addRefusedFiles(const QList<RefusedFile>& files);
    const QList<RefusedFile>& refusedFiles() const { return refused_; }
    void clearRefusedFiles() { refused_.clear(); }
    // The log lines of the files the prepared run took over, emitted as logLine (the log is
    // cleared when the progress window is prepared, so this comes after it).
    void logRefusedFiles();

    // The files checked when the run was prepared.
    qint32 checkedCount() const { return checkedCount_; }
    // Every file of the run: the checked ones and the refused ones it took over.
    qint32 fileCount() const { return checkedCount_ + qint32(runRefused_.size()); }
    // The jobs still waiting, oldest first.
    QList<QueuedJob> waitingJobs() const;
    RunProgress progress() const;
    // After the run: true when every checked file was converted or skipped by the overwrite
    // rule and none was refused at adding; false when one failed, was canceled or was never
    // taken after a stop.
    bool convertedOrSkippedAll() const;

    // WorkerHost: see worker_host.h.
    const RunSettings& settings() const override { return runSettings_; }
    bool cancelRequested() const override;
    bool takeJob(QueuedJob& job, bool* last) override;
    bool planOutput(JobPaths& job) override;
    void publishStatus(int worker, const JobStatus& status) override;
    void setProgress(int worker, double percent) override;
    void reportError(const QString& outputPath, const QString& message) override;
    void openOutputFolder() override;

signals:
    // A line for the conversion log (failed, skipped or canceled file).
    void logLine(const QString& line);
    // A job ended in an error that escaped the conversion; the message is for the user.
    void jobError(const QString& message);
    // A worker has ended and the settings ask for the output folder to be opened.
    void outputFolderRequested(const QString& folder);

private:
    // UI thread: the entry's status, its tick and its log line.
    void showStatus(NodeId node, const FileStatus& status);
    void tally(int worker, StatusKind status);
    PrepareResult refuse(const QString& caption, const QString& text, MsgIcon icon,
                         bool ownedByWindow = false) const;
    // UI thread: a plan with its questions answered.
    bool planWithAnswers(JobPaths& job);

    ProcessState& state_;
    Settings& settings_;
    FileList* list_ = nullptr;
    OutputPlanner planner_;
    QString basePath_; // the list's common folder when the structure box was last ticked
    QuestionHandler askUser_;
    ConvertFunction convert_;
    qint32 checkedCount_ = 0;
    RunSettings runSettings_;
    QList<RefusedFile> refused_;    // not yet taken over by a run
    QList<RefusedFile> runRefused_; // taken over by the prepared run, counted as failed

    mutable QMutex queueLock_; // taking a job
    QQueue<QueuedJob> queue_;
    QMutex planningLock_;   // one plan (and so one question) at a time
    QMutex completionLock_; // counting workers down
    qint32 activeWorkers_ = 0;

    // Sized at each run's start, while no worker runs.
    int workerCount_ = 0;
    std::atomic<qint32> processed_{0};
    std::atomic<qint32> converted_{0};
    std::unique_ptr<std::atomic<double>[]> workerProgress_;
    std::unique_ptr<std::atomic<qint32>[]> workerSkipped_;
    std::unique_ptr<std::atomic<qint32>[]> workerFailed_;
};
