// A conversion run: the Convert command's checks and job queue, the workers it starts, and the
// UI thread's side of what the workers ask (plans, statuses, errors, the output folder).
//
// Threads: the object lives in the UI thread, and everything public except the WorkerHost
// functions runs there. Workers see the run only as a WorkerHost: takeJob takes the queue lock;
// planOutput takes the planning lock, so at most one plan (and one question) is open at a time,
// then hands the plan to the UI thread and waits; publishStatus, reportError and
// openOutputFolder hand their part to the UI thread and wait. The counters are atomics: a
// worker's entries are written only by that worker and read by progress() in the UI thread.
// Workers never read the settings record: startWorkers copies what they need.
#pragma once

#include "core/conversion/worker_host.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <atomic>
#include <functional>
#include <memory>

class QWidget;
class Dialogs;
class Shell;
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
    // The dialogs and shell of the context that owns the run (not owned).
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    void setShell(Shell* shell) { shell_ = shell; }
    // The planning state (base folder, remembered answer, writer); UI thread only.
    OutputPlanner& planner() { return planner_; }

    // The Convert command up to the start of the workers: the four refusals (each shows its
    // message box and returns false), the job queue, the base folder and the answer reset.
    // In automation mode a missing output folder is made first; only one that cannot be made
    // is refused.
    // pathText is the output folder edit's text; keepfoldersTicked the box's state.
    bool prepare(QWidget* owner, const QString& pathText, bool keepfoldersTicked,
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

    // The files checked when the run was prepared.
    qint32 checkedCount() const { return checkedCount_; }
    // The jobs still waiting, oldest first.
    QList<QueuedJob> waitingJobs() const;
    RunProgress progress() const;
    // After the run: true when every checked file was converted or skipped by the overwrite
    // rule; false when one failed, was canceled or was never taken after a stop.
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

private:
    // UI thread: the entry's status, its tick and its log line.
    void showStatus(NodeId node, qint32 status);
    void tally(int worker, qint32 status);

    ProcessState& state_;
    Settings& settings_;
    FileList* list_ = nullptr;
    Dialogs* dialogs_ = nullptr;
    Shell* shell_ = nullptr;
    OutputPlanner planner_;
    ConvertFunction convert_;
    qint32 checkedCount_ = 0;
    RunSettings runSettings_;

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
