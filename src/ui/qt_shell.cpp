// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

// Hands documents and programs to the desktop: targets with a scheme separator or a mailto prefix
// open as URLs, others as local paths, and programs start detached from this process.
bool QtShell::openDocument(const QString& target) {
    QUrl url;
    if (target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:")))
        url = QUrl(target);
    else
        url = QUrl::fromLocalFile(QDir::fromNativeSeparators(target));
    return QDesktopServices::openUrl(url);
}

bool QtShell::startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}
