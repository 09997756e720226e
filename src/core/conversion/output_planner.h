// SPDX-License-Identifier: GPL-3.0-or-later
// Planning a conversion run: the job record and queue, the common base folder of the list,
// and the per-file decision where an output goes and what to do when it is there already (the
// rules of output_rules.h, shared with lumaport-convert). A plan that needs the user returns a
// question; the caller has it answered and hands the answer back.
//
// Threads: UI thread only. Workers reach planOutput through a blocking call to the UI thread
// while they hold the run's planning lock, so at most one plan (and one question) is open at a
// time.
#pragma once

#include "core/conversion/plan_question.h"
#include "core/list/file_list.h"
#include "core/settings/settings.h"

#include <existing_output.h>

#include <QSet>
#include <QString>
#include <QStringList>

// One conversion job.
struct QueuedJob {
    QString filepath; // the entry's fullpath
    NodeId node = 0;  // the entry, so that the worker can publish its status
    qint32 index = 0; // the entry's 0-based position, unchecked entries counted
};

// What the selected output format contributes to planning.
struct WriterInfo {
    QString extension;  // without the dot: "jpg", "png"
    QString saveFilter; // the save dialog's filter, "Description|*.ext"
};

// The paths of the job a worker has in hand; planning fills the two outputs.
struct JobPaths {
    QString inputpath;
    QString outputpath;
    QString outputdir;
};

// What planning takes of the settings when a run starts; the settings record itself is never
// changed by planning.
struct PlanSettings {
    bool sameFolder = false;
    bool keepStructure = false;
    QString output; // the output folder; ends with the separator when the structure is kept
    heifconvert::ExistingOutput overwrite = heifconvert::ExistingOutput::overwrite;
    QString basePath; // the list's common folder, which the kept structure starts below
    WriterInfo writer;

    static PlanSettings from(const Settings& settings, const QString& basePath,
                             const WriterInfo& writer);
};

// One step of planning a job's output.
struct PlanStep {
    enum class Kind { goAhead, skip, ask };
    Kind kind = Kind::skip;
    PlanQuestion question; // ask: what the user must answer
};

// The deepest folder shared by all the paths, ending with the separator, or empty when even
// the first level differs or the first path holds no separator.
QString basePath(const QStringList& paths);
QString basePath(const FileList& list);

// The folder part of a path including its trailing separator ("" when there is none).
QString folderOf(const QString& path);
// The path with its file extension replaced by "." + ext (appended when the name has none).
QString changeExtension(const QString& path, const QString& ext);
// heifconvert::makeOutputFolder for a path of ours: empty when the folder is there now, else
// the system's reason.
QString makeOutputFolder(const QString& folder);
// heifconvert::outputExists for a path of ours.
bool outputExists(const QString& outputpath);

// The per-run planning state and the planning steps. One object serves the whole process.
class OutputPlanner {
public:
    // Called at the start of each run: takes the run's settings, forgets the remembered
    // answer, unticks the box and forgets the outputs in flight.
    void startRun(const PlanSettings& settings);
    const PlanSettings& settings() const { return settings_; }
    OverwriteChoice rememberedChoice() const { return choice_; }
    bool appliesToAll() const { return applyToAll_; }

    // Sets job.outputpath and job.outputdir from job.inputpath and decides: go ahead, skip, or
    // ask (the overwrite question). May create the output folder (kept structure).
    PlanStep planOutput(JobPaths& job);
    // The user's answer to the question of the job's last step; the next step follows.
    PlanStep answer(JobPaths& job, const PlanQuestion& asked, const PlanAnswer& reply);

    // A worker has finished with an output that planning let go ahead.
    void releaseOutput(const QString& outputpath);
    bool inFlight(const QString& outputpath) const;
    // Whether an output in flight got another name than its source's (the rename setting or
    // a name the user picked), which the run's log tells.
    bool renamed(const QString& outputpath) const;

private:
    void placeOutput(JobPaths& job) const;
    PlanStep actOnChoice(JobPaths& job);
    bool taken(const QString& outputpath) const;
    void renameOutput(JobPaths& job) const;
    PlanStep goAhead(const JobPaths& job, bool renamed = false);

    PlanSettings settings_;                          // set by startRun
    OverwriteChoice choice_ = OverwriteChoice::none; // the last answer to the question
    bool applyToAll_ = false; // the question's box: the answer holds for the rest of the run
    // Outputs that workers are writing now. Two sources with one file name (flat layout) can
    // be planned before the first output is on disk; without this the second would replace
    // the first whatever the overwrite setting says.
    QSet<QString> inFlight_;
    QSet<QString> renamed_; // of inFlight_, those that were renamed
};
