// SPDX-License-Identifier: GPL-3.0-or-later
// What a conversion worker sees of the run it works for: the run's fixed settings, the next job,
// the planning of its output, the publication of its status, and the errors and requests that
// only the UI thread may show or carry out.
//
// Threads: every function is called on a worker's thread and is safe to call from several
// workers at once. Those that reach the list, a question, an error or the output folder wait
// until the UI thread has done their part, which it does while modal windows are open.
#pragma once

#include "core/conversion/convert_call.h"
#include "core/conversion/output_planner.h"

// What the workers read of the run, copied from the settings when it starts.
struct RunSettings {
    // The library's options for every file (conversionOptions of the settings).
    heifconvert_options options = heifconvert::defaultOptions();
    bool openfolder = false;
    QString output;
    qint32 priority = 3;
    qint32 threads = 1; // the number of workers
    qint32 jobs = 0;    // the number of files queued at the start
    ConvertFunction convert = nullptr;
};

// The outcome of a step of one job, passed as a value from a worker to the UI thread.
struct JobStatus {
    NodeId node = 0;
    FileStatus status{StatusKind::processing, {}};
    // The output the job went ahead with and has now finished writing; empty when the job
    // never went ahead (it was skipped) or is still under way.
    QString outputPath;
};

class WorkerHost {
public:
    // Unchanged from the start of the run until its last worker has ended.
    virtual const RunSettings& settings() const = 0;
    // The user asked the run to stop: a worker ends after the job in hand.
    virtual bool cancelRequested() const = 0;
    // The oldest waiting job, false when none is left. last: it was the last one waiting.
    virtual bool takeJob(QueuedJob& job, bool* last) = 0;
    // Fills the job's output path and folder; false to skip it. One plan at a time, since a
    // plan may need the user to answer the overwrite question or pick a new name.
    virtual bool planOutput(JobPaths& job) = 0;
    // Shows the status on the entry and tallies a finished job (a skip, or a conversion that
    // succeeded, failed or was canceled) against the worker.
    virtual void publishStatus(int worker, const JobStatus& status) = 0;
    // The worker's share of the overall progress, 0 to 100.
    virtual void setProgress(int worker, double percent) = 0;
    // A job ended in an error that escaped the conversion: its output is given up and the
    // message goes to the user; the entry keeps its status.
    virtual void reportError(const QString& outputPath, const QString& message) = 0;
    // Asks the shell to open the run's output folder.
    virtual void openOutputFolder() = 0;

protected:
    ~WorkerHost() = default;
};
