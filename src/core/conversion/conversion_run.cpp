#include "core/conversion/conversion_run.h"

#include "core/app/process_state.h"
#include "core/readers/heif_helpers.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

ConversionRun::ConversionRun(QObject* parent)
    : QObject(parent), cfg(&config), convertfn(&convertimageIsolated) {}

ConversionRun::~ConversionRun() = default;

bool ConversionRun::prepare(QWidget* owner, const QString& pathText, bool keepfoldersTicked,
                            const WriterInfo& writer) {
    Dialogs& dialogs = Dialogs::instance();
    if (operationInProgress) {
        dialogs.messageBox(owner, QStringLiteral("Operation in progress"),
                           QStringLiteral("Conversion already started"), MsgIcon::Warning, MsgOk);
        return false;
    }
    cfg->output = pathText;
    if (!cfg->samefolder && !QFileInfo(cfg->output).isDir()) {
        dialogs.messageBox(nullptr, QStringLiteral("Error!"),
                           QStringLiteral("Output folder does not exists! Please select another "
                                          "folder."),
                           MsgIcon::Error, MsgOk);
        return false;
    }
    if (!list || list->count() == 0) {
        dialogs.messageBox(nullptr, QStringLiteral("Warning!"),
                           QStringLiteral("Conversion list is empty. Please add files before "
                                          "start conversion."),
                           MsgIcon::Warning, MsgOk);
        return false;
    }
    jobqueue.clear();
    checkedcount = 0;
    for (int i = 0; i < list->count(); ++i) {
        const NodeId node = list->nodeAt(i);
        if (!list->isChecked(node))
            continue;
        const FileEntry* it = list->item(node);
        if (!it)
            continue;
        ++checkedcount;
        jobqueue.enqueue(QueuedJob{it->fullpath, node, i});
    }
    if (checkedcount == 0) {
        dialogs.messageBox(nullptr, QStringLiteral("Warning!"),
                           QStringLiteral("Please select at least one file from conversion list."),
                           MsgIcon::Warning, MsgOk);
        return false;
    }
    if (keepfoldersTicked) {
        planner.basepath = basePath(*list);
        // The box keeps its tick; the flat layout holds until the user ticks it again.
        if (planner.basepath.isEmpty())
            cfg->keepfolder = false;
    }
    planner.resetanswer();
    planner.writer = writer;
    planner.dialogowner = owner;
    return true;
}

void ConversionRun::resetstate(int n) {
    conversionCancelFlag = false;
    processedcount = 0;
    activeworkers = n;
    workercount = n;
    workerprogress = std::make_unique<std::atomic<double>[]>(size_t(n));
    workerskipped = std::make_unique<std::atomic<qint32>[]>(size_t(n));
    workerfailed = std::make_unique<std::atomic<qint32>[]>(size_t(n));
    for (int i = 0; i < n; ++i) {
        workerprogress[i] = 0.0;
        workerskipped[i] = 0;
        workerfailed[i] = 0;
    }
    snapshot.jpgquality = cfg->jpgquality;
    snapshot.openfolder = cfg->openfolder;
    snapshot.output = cfg->output;
    snapshot.priority = cfg->priority;
    snapshot.threads = n;
}

bool ConversionRun::takejob(QueuedJob& job, bool* last) {
    QMutexLocker lock(&queuelock);
    if (jobqueue.isEmpty())
        return false;
    job = jobqueue.dequeue();
    if (last)
        *last = jobqueue.isEmpty();
    return true;
}

void ConversionRun::updatestatus(NodeId node, qint32 status) {
    // The entry may have been removed after a stop while its worker was converting.
    if (!list || list->positionOf(node) == -1)
        return;
    list->setStatus(node, status);
    if (status == StatusProcessing)
        return;
    list->setChecked(node, false);
    const FileEntry* it = list->item(node);
    const QString path = it ? it->fullpath : QString();
    switch (status) {
    case StatusFailed:
        emit logline(QStringLiteral("Conversion failed for: ") + path);
        break;
    case StatusSkipped:
        emit logline(QStringLiteral("Conversion skipped for: ") + path);
        break;
    case StatusCanceled:
        emit logline(QStringLiteral("Conversion canceled for: ") + path);
        break;
    default:
        break;
    }
}

bool ConversionRun::planjob(JobPaths& job) {
    return planner.planoutput(job, *cfg);
}

void ConversionRun::showexception(const QString& message) {
    // The application's standard error box: its title as caption.
    Dialogs::instance().messageBox(nullptr, QStringLiteral("Lumaport"), message, MsgIcon::Error,
                                   MsgOk);
}

void ConversionRun::openoutputfolder() {
    Shell::instance().openDocument(snapshot.output);
}

bool ConversionRun::workerended() {
    QMutexLocker lock(&completionlock);
    if (activeworkers > 0)
        --activeworkers;
    if (activeworkers != 0)
        return false;
    operationInProgress = false;
    return true;
}

double ConversionRun::progresssum() const {
    double sum = 0;
    for (int i = 0; i < workercount; ++i)
        sum += workerprogress[i];
    return sum;
}

qint32 ConversionRun::skippedsum() const {
    qint32 sum = 0;
    for (int i = 0; i < workercount; ++i)
        sum += workerskipped[i];
    return sum;
}

qint32 ConversionRun::failedsum() const {
    qint32 sum = 0;
    for (int i = 0; i < workercount; ++i)
        sum += workerfailed[i];
    return sum;
}

ConversionRun& conversionRun() {
    static ConversionRun run;
    return run;
}
