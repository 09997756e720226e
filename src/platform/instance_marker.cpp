// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instance_marker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Records that an instance of the program is running and notes whether the marker was already
// there. On Windows the marker is a named mutex, opened if it exists and created otherwise;
// elsewhere it is a file to which an instance appends its process id. The destructor gives up only
// this instance's share, so the marker outlasts it while others hold it.
InstanceMarker::InstanceMarker(const QString& name) {
#ifdef Q_OS_WIN
    handle_ = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
    existed_ = handle_ != nullptr;
    if (!handle_)
        handle_ = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(name.utf16()));
    path_ = name;
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    path_ = dir + u'/' + name;
    // Must come before the append below, which creates the file and would make a first instance
    // look like a second.
    existed_ = QFile::exists(path_);
    // One line per running instance; a stale line from a crash does no harm.
    QFile f(path_);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
#endif
}

InstanceMarker::~InstanceMarker() {
#ifdef Q_OS_WIN
    if (handle_) {
        ReleaseMutex(handle_);
        CloseHandle(handle_);
    }
#else
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    QList<QByteArray> keep;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && line.trimmed() != me)
            keep << line.trimmed();
    f.close();
    // With 120 and 245 listed, the exit of 120 leaves 245 in the file; the exit of 245 then
    // removes it.
    if (keep.isEmpty()) {
        QFile::remove(path_);
    } else if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        f.write(keep.join('\n') + '\n');
    }
#endif
}
