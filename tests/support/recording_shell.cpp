#include "support/recording_shell.h"

#include <QMutex>

namespace {
QMutex g_callsLock; // workers open the output folder from their own threads
}

RecordingShell::RecordingShell() {
    Shell::setInstance(this);
}
RecordingShell::~RecordingShell() {
    Shell::setInstance(nullptr);
}

bool RecordingShell::openDocument(const QString& target) {
    QMutexLocker lock(&g_callsLock);
    calls.append({QStringLiteral("open"), target, {}});
    return result;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments) {
    QMutexLocker lock(&g_callsLock);
    calls.append({QStringLiteral("start"), program, arguments});
    return result;
}
