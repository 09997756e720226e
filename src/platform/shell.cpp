// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell.h"

#include <QtGlobal>

// Aborts through qFatal with a message naming the request, so neither function needs a return
// statement.
bool UnsetShell::openDocument(const QString&) {
    qFatal("the shell asked to open a document before one was installed");
}

bool UnsetShell::startProgram(const QString&, const QStringList&) {
    qFatal("the shell asked to start a program before one was installed");
}
