#include "core/conversion/output_planner.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QChar sep() {
    return QDir::separator();
}

// The prefix of p up to and including its j-th separator; a path with fewer separators gives
// its whole text less its last character, so that it never equals a real prefix.
QString levelPrefix(const QString& p, int j) {
    int seen = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p.at(i) == sep() && ++seen == j)
            return p.left(i + 1);
    }
    return p.left(p.size() - 1);
}

bool isFile(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

// Outputs are compared as the file system compares names.
QString outputKey(const QString& path) {
#if defined(Q_OS_WIN)
    return path.toCaseFolded();
#else
    return path;
#endif
}

QString fileNameOf(const QString& path) {
    const qsizetype i = path.lastIndexOf(sep());
    return i < 0 ? path : path.mid(i + 1);
}

} // namespace

QString basePath(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    const QString& p = paths.first();
    const int n = int(p.left(p.size() - 1).count(sep()));
    QString result;
    for (int j = 1; j <= n; ++j) {
        const QString prefix = levelPrefix(p, j);
        for (qsizetype k = 1; k < paths.size(); ++k) {
            if (levelPrefix(paths.at(k), j) != prefix)
                return result;
        }
        result = prefix;
    }
    return result;
}

QString basePath(const FileList& list) {
    QStringList paths;
    paths.reserve(list.count());
    for (int i = 0; i < list.count(); ++i) {
        const NodeId node = list.nodeAt(i);
        // item() is non-const in the interface; reading a path does not change the list.
        if (const FileEntry* it = const_cast<FileList&>(list).item(node))
            paths.append(it->fullpath);
    }
    return basePath(paths);
}

QString folderOf(const QString& path) {
    const qsizetype i = path.lastIndexOf(sep());
    return i < 0 ? QString() : path.left(i + 1);
}

QString changeExtension(const QString& path, const QString& ext) {
    const qsizetype slash = path.lastIndexOf(sep());
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString stem = dot > slash ? path.left(dot) : path;
    return stem + u'.' + ext;
}

bool outputExists(const QString& outputpath, const QString& ext) {
    if (isFile(outputpath))
        return true;
    const QString name = fileNameOf(outputpath);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot >= 0 ? name.left(dot) : name;
    return isFile(folderOf(outputpath) + stem + QStringLiteral("-1.") + ext);
}

TaskDialogSpec overwriteQuestion() {
    TaskDialogSpec spec;
    spec.caption = QCoreApplication::translate("OutputPlanner", "Output file already exists");
    spec.title = QCoreApplication::translate(
        "OutputPlanner", "Output file already exists. Would you like to overwrite it?");
    spec.footer = QCoreApplication::translate(
        "OutputPlanner", "You can change the default action in program settings.");
    spec.verificationText =
        QCoreApplication::translate("OutputPlanner", "Apply action to the all files");
    spec.icon = MsgIcon::Warning;
    spec.buttons = {
        {ButtonYes, QCoreApplication::translate("OutputPlanner", "Yes")},
        {ButtonNo, QCoreApplication::translate("OutputPlanner", "No")},
        {ButtonNewName, QCoreApplication::translate("OutputPlanner", "Enter new name")}};
    return spec;
}

void OutputPlanner::resetanswer() {
    overwriteanswer = AnswerNone;
    applytoall = false;
    inflight_.clear();
}

void OutputPlanner::releaseoutput(const QString& outputpath) {
    inflight_.remove(outputKey(outputpath));
}

bool OutputPlanner::inflight(const QString& outputpath) const {
    return inflight_.contains(outputKey(outputpath));
}

bool OutputPlanner::taken(const QString& outputpath) const {
    return inflight(outputpath) || outputExists(outputpath, writer.extension);
}

bool OutputPlanner::goahead(const JobPaths& job) {
    inflight_.insert(outputKey(job.outputpath));
    return true;
}

bool OutputPlanner::planoutput(JobPaths& job, Settings& cfg) {
    const QString& s = job.inputpath;
    QString o;
    if (cfg.samefolder) {
        job.outputdir = folderOf(s);
        o = s;
    } else if (cfg.keepfolder) {
        if (!cfg.output.endsWith(sep()))
            cfg.output += sep();
        o = s;
        const qsizetype at = o.indexOf(basepath, 0, Qt::CaseInsensitive);
        if (at >= 0 && !basepath.isEmpty())
            o.replace(at, basepath.size(), cfg.output);
        job.outputdir = folderOf(o);
        // A folder that cannot be made shows up as a failed conversion.
        if (!job.outputdir.isEmpty() && !QFileInfo(job.outputdir).isDir())
            QDir().mkpath(job.outputdir);
    } else {
        // A separator left by an earlier keep-structure run is not doubled.
        job.outputdir = cfg.output;
        o = cfg.output.endsWith(sep()) ? cfg.output + fileNameOf(s)
                                       : cfg.output + sep() + fileNameOf(s);
    }
    job.outputpath = changeExtension(o, writer.extension);

    if (!taken(job.outputpath))
        return goahead(job);
    switch (cfg.overwrite) {
    case 1:
        return false;
    case 2:
        break;
    case 3:
        renameoutput(job);
        return goahead(job);
    default:
        return goahead(job);
    }

    if (!applytoall) {
        bool box = applytoall;
        const int pressed = dialogs->taskDialog(dialogowner, overwriteQuestion(), &box);
        applytoall = box;
        switch (pressed) {
        case ButtonYes:
            overwriteanswer = AnswerOverwrite;
            break;
        case ButtonNo:
            overwriteanswer = AnswerSkip;
            break;
        case ButtonNewName:
            overwriteanswer = AnswerNewName;
            break;
        default:
            // The question closes only through its buttons; anything else keeps the file.
            overwriteanswer = AnswerSkip;
            break;
        }
    }
    return actonanswer(job);
}

bool OutputPlanner::actonanswer(JobPaths& job) {
    switch (overwriteanswer) {
    case AnswerSkip:
        return false;
    case AnswerNewName:
        return asknewname(job) && goahead(job);
    case AnswerOverwrite:
    case AnswerNone:
        break;
    }
    return goahead(job);
}

void OutputPlanner::renameoutput(JobPaths& job) const {
    const QString base = changeExtension(job.outputpath, QString()).chopped(1);
    for (int i = 1;; ++i) {
        const QString candidate = base + u'_' + QString::number(i) + u'.' + writer.extension;
        // A multi-image source writes candidate's stem-1, -2, ...: those count too, or a
        // second renamed run of the same file would replace the first one's outputs.
        if (!taken(candidate)) {
            job.outputpath = candidate;
            return;
        }
    }
}

bool OutputPlanner::asknewname(JobPaths& job) {
    const QString picked = dialogs->getSaveFileName(
        dialogowner, QCoreApplication::translate("OutputPlanner", "Save As"), job.outputdir,
        writer.saveFilter, writer.extension);
    if (picked.isEmpty())
        return false;
    job.outputpath = QDir::toNativeSeparators(picked);
    return true;
}
