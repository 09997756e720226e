// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Loads Qt's translation and then the program's own, keeping each translator only if its load
// succeeds. A missing Qt translation does not change the result.
bool installTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder) {
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Qt asks the translator installed last first, so ours takes precedence over Qt's.
    auto* ours = new QTranslator(&app);
    if (ours->load(locale, QStringLiteral("lumaport"), QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(ours);
        return true;
    }
    delete ours;
    return false;
}
