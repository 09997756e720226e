// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/machine.h"

#include "core/settings/texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {
// Zero or less means no override. It is a plain int without a lock, so it must be set before other
// threads read it.
int g_processorOverride = 0;
} // namespace

int processorCount() {
    if (g_processorOverride > 0)
        return g_processorOverride;
    // At least 1, since this is also the default of the "threads" setting, whose range starts
    // there.
    return qMax(1, QThread::idealThreadCount());
}

void setProcessorCountForTesting(int count) {
    g_processorOverride = count;
}

QString picturesFolder() {
    QString dir = trimControls(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dir = QDir::toNativeSeparators(dir);
    // The size check keeps a lone "/" from being cut to an empty string.
    while (dir.size() > 1 && dir.endsWith(QDir::separator()))
        dir.chop(1);
    return dir;
}

// Canonical paths are compared, so a symbolic link or the trailing separator of executableFolder
// does not hide a match.
QString dialogStartFolder(const QString& recent) {
    // The stored default is the program's own folder: no photos there.
    if (!recent.isEmpty() && QFileInfo(recent).isDir() &&
        QFileInfo(recent).canonicalFilePath() != QFileInfo(executableFolder()).canonicalFilePath())
        return recent;
    const QString pictures = picturesFolder();
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString executableFolder() {
    // applicationDirPath needs an application object; without one the current folder stands in.
    QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}
