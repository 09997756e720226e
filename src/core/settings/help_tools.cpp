// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/help_tools.h"

#include "core/app/install_layout.h"
#include "core/settings/settings.h"
#include "platform/settings_store.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

// Callers append a file name directly, so the result ends with a separator on both paths.
// cleanPath drops a trailing slash from the override: "/tmp/help/" and "/tmp/help" give the same
// folder.
QString helpFolder() {
    const QString overridden = qEnvironmentVariable("LUMAPORT_HELP_DIR");
    if (!overridden.isEmpty())
        return QDir::toNativeSeparators(QDir::cleanPath(overridden)) + QDir::separator();
    return installedPartPath(InstalledPart::Help) + QDir::separator();
}

QString helpFilePath() {
    return helpFolder() + QStringLiteral("index.html");
}

HelpOutcome openHelpFile(Shell& shell, const QString& file, const QString& topic) {
    const QFileInfo info(file);
    if (info.isFile()) {
        // The absolute path is needed because a relative one would make a relative URL.
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (!topic.isEmpty())
            url.setFragment(topic);
        // Full encoding keeps spaces and non-ASCII letters of the path valid in the URL, for
        // example "My Help" becomes "My%20Help".
        if (shell.openDocument(url.toString(QUrl::FullyEncoded)))
            return {true, {}};
    }
    // Reached both when the file is missing and when the shell refuses the URL; the text names the
    // absolute path in either case.
    return {false, QCoreApplication::translate("HelpTools", "Unable to open help file ") +
                       QDir::toNativeSeparators(info.absoluteFilePath())};
}

HelpOutcome openHelp(Shell& shell, const QString& topic) {
    return openHelpFile(shell, helpFilePath(), topic);
}

QString companionProgramPath(const QString& key, const QString& exe) {
    // Installed for everybody, or for this user: the user's own installation wins.
    QString folder;
    // The order decides who wins: the loop does not stop at the first hit, so a path read from the
    // user's root replaces the machine's. Only the path that is left is then tested for the
    // executable.
    for (RootKey root : {RootKey::LocalMachine, RootKey::CurrentUser}) {
        SettingsStore reg(root);
        if (!reg.openKey(key, false))
            continue;
        // A key without a "path" value leaves the folder found in the earlier root.
        if (auto path = reg.readString(QStringLiteral("path")))
            folder = *path;
        reg.closeKey();
    }
    // The stored folder ends with a separator, as the program's own "path" value does.
    const QString program = folder + exe;
    // The empty folder is ruled out first, as the bare executable name would otherwise be looked
    // up in the current directory.
    if (folder.isEmpty() || !QFileInfo(program).isFile())
        return QString();
    return program;
}

CompanionOutcome startCompanionProgram(Shell& shell, const QString& key, const QString& exe,
                                       const QString& argument) {
    const QString program = companionProgramPath(key, exe);
    if (program.isEmpty())
        return CompanionOutcome::NotInstalled;
    shell.startProgram(program, {argument});
    return CompanionOutcome::Started;
}

QList<CompanionTool> menuCompanionTools(bool hasMakerServer) {
    if (hasMakerServer)
        return companionTools();
    QList<CompanionTool> installed;
    // Each entry costs a settings lookup and a file check, made anew on every call, so a program
    // installed meanwhile appears the next time.
    for (const CompanionTool& tool : companionTools())
        if (!companionProgramPath(tool.settingsKey(), tool.exe).isEmpty())
            installed.append(tool);
    return installed;
}

QString companionNotFoundText() {
    return QCoreApplication::translate("HelpTools",
                                       "Component not found\r\n"
                                       "Please download and install it from our site.");
}

QString CompanionTool::settingsKey() const {
    return QStringLiteral("Software\\Tarnwick\\") + name + QStringLiteral("\\Settings");
}

QString CompanionTool::page() const {
    // On the maker's web site, which a build has even when it has no update server.
    QString site = QStringLiteral(LUMAPORT_WEBSITE);
    // The configured address may come with or without its closing slash; exactly this check keeps
    // the folder name from running into the host name.
    if (!site.endsWith(u'/'))
        site += u'/';
    return site + folder + QStringLiteral("/index.shtml?ref=lumaport");
}
