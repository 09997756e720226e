// SPDX-License-Identifier: GPL-3.0-or-later
// The Shell implementation the program installs: the desktop's handlers through
// QDesktopServices, programs through QProcess::startDetached with an argument list.
#pragma once

#include "platform/shell.h"

class QtShell : public Shell {
public:
    bool openDocument(const QString& target) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};
