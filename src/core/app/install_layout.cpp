// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/install_layout.h"
#include "core/settings/machine.h"

#include "core/settings/settings.h"

#include <QDir>
#include <QFileInfo>

// The parts' places relative to the folder of the installed executables; the build computes
// them from its install folders, so a distribution's choice of folders carries over.
#ifndef LUMAPORT_HEIFHOST_FROM_BINDIR
#define LUMAPORT_HEIFHOST_FROM_BINDIR "lumaport-heifhost"
#endif
#ifndef LUMAPORT_HELP_FROM_BINDIR
#define LUMAPORT_HELP_FROM_BINDIR "help"
#endif

Q_LOGGING_CATEGORY(lcInstallLayout, "lumaport.install", QtWarningMsg)

namespace {

// Both paths are relative to the executable's folder; installedPartPath looks at installed first,
// then at beside.
struct PartPlaces {
    QString installed;
    QString beside;
};

PartPlaces placesOf(InstalledPart part) {
    switch (part) {
    case InstalledPart::HeifHost: {
#ifdef Q_OS_WIN
        const QString exe = QStringLiteral(".exe");
#else
        const QString exe;
#endif
        // Without a path from the build, both places are the same name, and the second look finds
        // nothing the first did not.
        return {QStringLiteral(LUMAPORT_HEIFHOST_FROM_BINDIR) + exe,
                QStringLiteral("lumaport-heifhost") + exe};
    }
    case InstalledPart::Help:
        return {QStringLiteral(LUMAPORT_HELP_FROM_BINDIR), QStringLiteral("help")};
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace

QString installedPartPath(InstalledPart part, const QString& executableFolder) {
    const QDir folder(executableFolder);
    const PartPlaces places = placesOf(part);
    // cleanPath folds the steps upward: from /opt/x/bin, a place ../share/help gives
    // /opt/x/share/help.
    const QString installed = QDir::cleanPath(folder.absoluteFilePath(places.installed));
    if (QFileInfo::exists(installed))
        return QDir::toNativeSeparators(installed);
    const QString beside = QDir::cleanPath(folder.absoluteFilePath(places.beside));
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    // Callers get a path even when nothing exists there, so they must check it before use.
    return QDir::toNativeSeparators(installed);
}

QString installedPartPath(InstalledPart part) {
    return installedPartPath(part, executableFolder());
}
