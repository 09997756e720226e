// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts in the user's language: our own translation (built into the program
// from src/ui/translations/*.ts) and Qt's, for the standard buttons and dialogs. English is the
// source language, so an English desktop, or one we have no translation for, loads nothing.
//
// Threads: UI thread, before the windows are made.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// Installs the translations for `locale` on the application (which owns them). `folder` holds
// our .qm files; by default the ones built into the program. Returns whether ours was found.
bool installTranslations(QCoreApplication& app, const QLocale& locale,
                         const QString& folder = QStringLiteral(":/i18n"));
