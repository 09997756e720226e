// SPDX-License-Identifier: GPL-3.0-or-later
// Opening documents, folders and addresses, and starting programs, as the desktop does it.
// Programs are started with an argument list, never through a shell command line. The
// program's AppContext holds the one in use.
//
// Threads: any thread may call; the Qt implementation hands document opening to the UI thread.
#pragma once

#include <QString>
#include <QStringList>

class Shell {
public:
    virtual ~Shell() = default;
    // A file, a folder or an address (https:, mailto:). Returns whether the desktop took it.
    virtual bool openDocument(const QString& target) = 0;
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

// Stands in until the program or a test installs its shell; each call ends the program.
class UnsetShell final : public Shell {
public:
    bool openDocument(const QString& target) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};
