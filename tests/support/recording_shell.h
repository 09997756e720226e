// A Shell for tests: records every call instead of opening or starting anything.
#pragma once

#include "platform/shell.h"

#include <QList>

struct ShellCall {
    QString kind; // "open" or "start"
    QString target;
    QStringList arguments;
};

class RecordingShell : public Shell {
public:
    RecordingShell(); // installs itself
    ~RecordingShell() override;

    bool openDocument(const QString& target) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    QList<ShellCall> calls;
    bool result = true;
};
