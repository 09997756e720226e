// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversion/output_planner.h"

#include <output_rules.h>

#include <QDir>
#include <QFile>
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

// Paths go to the shared rules as the file system's bytes (UTF-8 on Windows).
std::string systemPath(const QString& path) {
#if defined(Q_OS_WIN)
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString fromSystemPath(const std::string& path) {
#if defined(Q_OS_WIN)
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

PlanStep step(PlanStep::Kind kind) {
    return PlanStep{kind, {}};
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

QString makeOutputFolder(const QString& folder) {
    const std::optional<std::string> why = heifconvert::makeOutputFolder(systemPath(folder));
    // The reason comes from the system in its locale's bytes.
    return why ? QString::fromLocal8Bit(QByteArray::fromStdString(*why)) : QString();
}

bool outputExists(const QString& outputpath) {
    return heifconvert::outputExists(systemPath(outputpath));
}

PlanSettings PlanSettings::from(const Settings& settings, const QString& basePath,
                                const WriterInfo& writer) {
    PlanSettings plan;
    plan.sameFolder = settings.samefolder;
    plan.keepStructure = settings.keepfolder;
    plan.output = settings.output;
    plan.overwrite = settings.overwrite;
    plan.basePath = basePath;
    plan.writer = writer;
    // The kept structure puts the source's path below the base folder after the output folder.
    if (!plan.sameFolder && plan.keepStructure && !plan.output.endsWith(sep()))
        plan.output += sep();
    return plan;
}

void OutputPlanner::startRun(const PlanSettings& settings) {
    settings_ = settings;
    choice_ = OverwriteChoice::none;
    applyToAll_ = false;
    inFlight_.clear();
    renamed_.clear();
}

void OutputPlanner::releaseOutput(const QString& outputpath) {
    inFlight_.remove(outputKey(outputpath));
    renamed_.remove(outputKey(outputpath));
}

bool OutputPlanner::renamed(const QString& outputpath) const {
    return renamed_.contains(outputKey(outputpath));
}

bool OutputPlanner::inFlight(const QString& outputpath) const {
    return inFlight_.contains(outputKey(outputpath));
}

bool OutputPlanner::taken(const QString& outputpath) const {
    return inFlight(outputpath) || outputExists(outputpath);
}

PlanStep OutputPlanner::goAhead(const JobPaths& job, bool renamed) {
    inFlight_.insert(outputKey(job.outputpath));
    if (renamed)
        renamed_.insert(outputKey(job.outputpath));
    return step(PlanStep::Kind::goAhead);
}

void OutputPlanner::placeOutput(JobPaths& job) const {
    const QString& s = job.inputpath;
    const QString& output = settings_.output;
    QString o;
    if (settings_.sameFolder) {
        job.outputdir = folderOf(s);
        o = s;
    } else if (settings_.keepStructure) {
        o = s;
        const QString& base = settings_.basePath;
        const qsizetype at = o.indexOf(base, 0, Qt::CaseInsensitive);
        if (at >= 0 && !base.isEmpty())
            o.replace(at, base.size(), output);
        job.outputdir = folderOf(o);
        // A folder that cannot be made shows up as a failed conversion.
        if (!job.outputdir.isEmpty())
            makeOutputFolder(job.outputdir);
    } else {
        // A separator left by an earlier keep-structure run is not doubled.
        job.outputdir = output;
        o = output.endsWith(sep()) ? output + fileNameOf(s) : output + sep() + fileNameOf(s);
    }
    job.outputpath = changeExtension(o, settings_.writer.extension);
}

PlanStep OutputPlanner::planOutput(JobPaths& job) {
    placeOutput(job);
    if (!taken(job.outputpath))
        return goAhead(job);
    switch (heifconvert::actionForTaken(settings_.overwrite)) {
    case heifconvert::TakenOutput::skip:
        return step(PlanStep::Kind::skip);
    case heifconvert::TakenOutput::rename:
        renameOutput(job);
        return goAhead(job, true);
    case heifconvert::TakenOutput::write:
        return goAhead(job);
    case heifconvert::TakenOutput::ask:
        break;
    }
    if (applyToAll_)
        return actOnChoice(job);
    PlanQuestion question;
    question.kind = PlanQuestion::Kind::overwrite;
    question.outputPath = job.outputpath;
    question.sourcePath = job.inputpath;
    return PlanStep{PlanStep::Kind::ask, question};
}

PlanStep OutputPlanner::answer(JobPaths& job, const PlanQuestion& asked, const PlanAnswer& reply) {
    if (asked.kind == PlanQuestion::Kind::saveAs) {
        if (reply.path.isEmpty())
            return step(PlanStep::Kind::skip);
        const QString picked = QDir::toNativeSeparators(reply.path);
        const bool renamed = outputKey(picked) != outputKey(job.outputpath);
        job.outputpath = picked;
        return goAhead(job, renamed);
    }
    applyToAll_ = reply.applyToAll;
    // The question closes only through its buttons; anything else keeps the file.
    choice_ = reply.choice == OverwriteChoice::none ? OverwriteChoice::skip : reply.choice;
    return actOnChoice(job);
}

PlanStep OutputPlanner::actOnChoice(JobPaths& job) {
    switch (choice_) {
    case OverwriteChoice::skip:
        return step(PlanStep::Kind::skip);
    case OverwriteChoice::newName: {
        PlanQuestion saveAs;
        saveAs.kind = PlanQuestion::Kind::saveAs;
        saveAs.folder = job.outputdir;
        saveAs.filter = settings_.writer.saveFilter;
        saveAs.extension = settings_.writer.extension;
        return PlanStep{PlanStep::Kind::ask, saveAs};
    }
    case OverwriteChoice::overwrite:
    case OverwriteChoice::none:
        break;
    }
    return goAhead(job);
}

void OutputPlanner::renameOutput(JobPaths& job) const {
    // A multi-image source writes the candidate's stem-1, -2, ...: those count too (taken asks
    // outputExists), or a second renamed run of the same file would replace the first one's.
    job.outputpath = fromSystemPath(heifconvert::renamedOutput(
        systemPath(job.outputpath),
        [this](const std::string& candidate) { return taken(fromSystemPath(candidate)); }));
}
