// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_shell.h"

// Each call appends its arguments to `calls` under the lock and returns the preset `result`, so a
// test picks success or failure beforehand.
bool RecordingShell::openDocument(const QString& target) {
    QMutexLocker lock(&callsLock_);
    calls.append({QStringLiteral("open"), target, {}});
    return result;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments) {
    QMutexLocker lock(&callsLock_);
    calls.append({QStringLiteral("start"), program, arguments});
    return result;
}
