// The state of a conversion run shared by the Convert command, the workers, the progress
// window and the main window's end-of-worker handler, and the steps that the workers hand to
// the UI thread.
//
// Threads: the object lives in the UI thread. prepare, updatestatus, planjob, showexception,
// openoutputfolder and workerended run there only; workers call them through blocking queued
// calls. takejob runs in workers under queuelock. The counters and per-worker arrays are
// atomics: entry i of an array is written only by worker i and read by the progress timer.
// Workers never read the settings record: startRun copies what they need into snapshot.
#pragma once

#include "core/conversion/output_planner.h"

#include <QMutex>
#include <QObject>
#include <QQueue>
#include <atomic>
#include <memory>

class QWidget;

// The call that converts one file; convertimage unless a test puts another in.
using ConvertFunction = int (*)(const char* input, const char* output, int quality, int reserved1,
                                int reserved2);

// What the workers read of the settings, copied when the run starts.
struct RunSettings {
    qint32 jpgquality = 100;
    bool openfolder = false;
    QString output;
    qint32 priority = 3;
    qint32 threads = 1;
};

class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(QObject* parent = nullptr);
    ~ConversionRun() override;

    // Where the jobs come from and where their statuses go; must outlive the run.
    FileList* list = nullptr;
    // The settings record the UI thread plans with (the process-wide config by default).
    Settings* cfg;
    OutputPlanner planner;
    ConvertFunction convertfn;

    QQueue<QueuedJob> jobqueue;
    std::atomic<qint32> checkedcount{0};
    std::atomic<qint32> activeworkers{0};
    std::atomic<qint32> processedcount{0};
    // Sized to the number of workers at each run's start, while no worker runs.
    int workercount = 0;
    std::unique_ptr<std::atomic<double>[]> workerprogress;
    std::unique_ptr<std::atomic<qint32>[]> workerskipped;
    std::unique_ptr<std::atomic<qint32>[]> workerfailed;

    QMutex queuelock;      // taking a job
    QMutex planninglock;   // one plan (and so one question) at a time
    QMutex completionlock; // counting workers down

    RunSettings snapshot;

    // The Convert command up to the start of the workers: the four refusals (each shows its
    // message box and returns false), the job queue, the base folder and the answer reset.
    // pathText is the output folder edit's text; keepfoldersTicked the box's state.
    bool prepare(QWidget* owner, const QString& pathText, bool keepfoldersTicked,
                 const WriterInfo& writer);
    // Resets the counters and arrays for n workers and copies the workers' settings.
    void resetstate(int n);

    // Worker side, under queuelock: the oldest job, false when the queue is empty. `last`
    // (when given) tells whether it was the last job waiting.
    bool takejob(QueuedJob& job, bool* last = nullptr);

    // UI thread steps.
    void updatestatus(NodeId node, qint32 status);
    bool planjob(JobPaths& job);
    void showexception(const QString& message);
    void openoutputfolder();
    // A worker has ended: counts it down under completionlock; at 0 the run is over, the
    // operation-in-progress flag is cleared and true is returned.
    bool workerended();

    // Sums for the progress window.
    double progresssum() const;
    qint32 skippedsum() const;
    qint32 failedsum() const;

signals:
    // A line for the conversion log (failed, skipped or canceled file).
    void logline(const QString& line);
};

// The one run object of the program.
ConversionRun& conversionRun();
