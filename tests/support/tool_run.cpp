// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tool_run.h"

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

// Runs a built program to its end, and prepares and lists the folders such runs work on. The
// result is filled in only after a normal exit; a failed start, a timeout or a crash leaves both
// texts empty.
ToolRun runTool(const QStringList& args, const QString& workDir, const QByteArray& input,
                const QString& tool) {
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(binPath(tool), args);
    ToolRun r;
    if (!p.waitForStarted(60000))
        return r;
    p.write(input);
    // Signals end of input; without it a program that reads standard input to its end would wait
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// QFile::copy does not overwrite, so an existing target gives false.
bool copyFixture(const QString& fixture, const QString& target) {
    QDir().mkpath(QFileInfo(target).path());
    return QFile::copy(fixturePath(fixture), target);
}

QStringList filesUnder(const QString& dir) {
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}
