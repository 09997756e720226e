// SPDX-License-Identifier: GPL-3.0-or-later
// A Shell for tests: records every call instead of opening or starting anything. A test gives
// it to the context it makes (AppContext::setShell).
#pragma once

#include "platform/shell.h"

#include <QList>
#include <QMutex>

struct ShellCall {
    QString kind; // "open" or "start"
    QString target;
    QStringList arguments;
};

class RecordingShell : public Shell {
public:
    bool openDocument(const QString& target) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    QList<ShellCall> calls;
    bool result = true;

private:
    QMutex callsLock_; // workers open the output folder from their own threads
};
