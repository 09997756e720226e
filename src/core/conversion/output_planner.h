// Planning a conversion run: the job record and queue, the common base folder of the list,
// and the per-file decision where an output goes and what to do when it already exists.
//
// Threads: UI thread only. Workers reach planoutput through a blocking call to the UI thread
// while they hold the planning lock, so at most one plan (and one question) is open at a time.
#pragma once

#include "core/list/file_list.h"
#include "core/settings/settings.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
struct TaskDialogSpec;
class Dialogs;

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

// The paths of the job a worker has in hand; planoutput fills the two outputs.
struct JobPaths {
    QString inputpath;
    QString outputpath;
    QString outputdir;
};

enum OverwriteAnswer : qint32 {
    AnswerNone = 0,
    AnswerOverwrite = 1,
    AnswerSkip = 2,
    AnswerNewName = 3
};

// Result ids of the buttons of the overwrite question.
enum OverwriteButton : int { ButtonYes = 106, ButtonNo = 107, ButtonNewName = 102 };

// The deepest folder shared by all the paths, ending with the separator, or empty when even
// the first level differs or the first path holds no separator.
QString basePath(const QStringList& paths);
QString basePath(const FileList& list);

// The folder part of a path including its trailing separator ("" when there is none).
QString folderOf(const QString& path);
// The path with its file extension replaced by "." + ext (appended when the name has none).
QString changeExtension(const QString& path, const QString& ext);
// An output counts as existing when the file is there or the first output of a multi-image
// input (stem + "-1." + ext beside it) is.
bool outputExists(const QString& outputpath, const QString& ext);

// The overwrite question as it is shown.
TaskDialogSpec overwriteQuestion();

// The per-run planning state and the planning steps. One object serves the whole process.
class OutputPlanner {
public:
    QString basepath;
    OverwriteAnswer overwriteanswer = AnswerNone;
    bool applytoall = false; // the question's "Apply action to the all files" box
    WriterInfo writer;       // the selected writer, taken when the run starts
    QWidget* dialogowner = nullptr;
    Dialogs* dialogs = nullptr; // asks the questions (not owned)

    // Called at the start of each run: forget the remembered answer, untick the box and the
    // outputs in flight.
    void resetanswer();
    // A worker has finished with an output that planoutput let go ahead.
    void releaseoutput(const QString& outputpath);
    bool inflight(const QString& outputpath) const;
    // Sets job.outputpath and job.outputdir from job.inputpath; true to go ahead, false to
    // skip. May append a separator to cfg.output (keep-structure layout), create the output
    // folder, ask the overwrite question and show the save dialog.
    bool planoutput(JobPaths& job, Settings& cfg);
    // Replaces the output with the first free name stem_1.ext, stem_2.ext, ... A name is free
    // when neither it nor its first multi-image output exists and no worker is writing it.
    void renameoutput(JobPaths& job) const;
    // Lets the user pick the output in a save dialog; false when cancelled.
    bool asknewname(JobPaths& job);

private:
    bool actonanswer(JobPaths& job);
    bool taken(const QString& outputpath) const;
    bool goahead(const JobPaths& job);

    // Outputs that workers are writing now. Two sources with one file name (flat layout) can
    // be planned before the first output is on disk; without this the second would replace
    // the first whatever the overwrite setting says.
    QSet<QString> inflight_;
};
