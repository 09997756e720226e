// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks of the machine it runs on: processors, the Pictures folder, its own
// folder.
//
// Threads: any thread; setProcessorCountForTesting only before any thread asks.
#pragma once

#include <QString>

int processorCount();
// Tests pretend another machine; 0 restores the real count.
void setProcessorCountForTesting(int count);
QString picturesFolder();
// Where a file dialog opens: `recent` when it is a folder that exists, else the Pictures folder,
// else the home folder (never the program's own folder, /usr/bin once installed).
QString dialogStartFolder(const QString& recent);
// The folder of the running executable with a trailing separator.
QString executableFolder();
