// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_identity.h"

#include "ui/icons/icons.h"

#include <QApplication>

void applyProgramIdentity() {
    QApplication::setApplicationName(QStringLiteral("Lumaport"));
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMAPORT_DESKTOP_ID));
    // On the application rather than on each window, so that a window added later and every
    // message box carry it too.
    QApplication::setWindowIcon(programIcon());
}
