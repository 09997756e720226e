// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/help_commands.h"

#include "core/settings/help_tools.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Carries out the help, folder and companion program commands and turns a failure into a message
// box. Each function asks the shell or a core helper first and returns silently on success, so the
// dialogs are used only after a failure. No state is kept between calls.
const QString kAppTitle = QStringLiteral("Lumaport");
}

void showHelp(Dialogs& dialogs, Shell& shell, QWidget* owner, const QString& topic) {
    const HelpOutcome outcome = openHelp(shell, topic);
    if (outcome.opened)
        return;
    // The reason that openHelp gives comes first; the advice below is appended to it.
    QString text = outcome.failure;
    // The file is there, so nothing on the desktop opens web pages.
    if (QFileInfo(helpFilePath()).isFile())
        text += QStringLiteral("\n\n") +
                QCoreApplication::translate(
                    "HelpCommands",
                    "No web browser opened it. Install a web browser (for example Firefox) and "
                    "the xdg-utils package, which hands pages to it.");
    dialogs.messageBox(owner, kAppTitle, text, MsgIcon::Error, MsgOk);
}

void openFolder(Dialogs& dialogs, Shell& shell, QWidget* owner, const QString& folder) {
    if (shell.openDocument(folder))
        return;
    // The path is filled in after the translation, so each language can put %1 where its sentence
    // needs it.
    dialogs.messageBox(
        owner, kAppTitle,
        QCoreApplication::translate(
            "HelpCommands",
            "The folder %1 could not be opened: no file manager took it.\n\nInstall a file "
            "manager (for example Nautilus, Dolphin, Thunar or PCManFM) and the xdg-utils "
            "package, which hands folders to it.")
            .arg(QDir::toNativeSeparators(folder)),
        MsgIcon::Warning, MsgOk);
}

void runCompanionTool(Dialogs& dialogs, Shell& shell, const CompanionTool& tool) {
    // Any outcome but Started, whatever its cause, takes the same way: the box, then the page.
    if (startCompanionProgram(shell, tool.settingsKey(), tool.exe, QString()) ==
        CompanionOutcome::Started)
        return;
    // The box has no owner because the function is given no window.
    dialogs.messageBox(nullptr, kAppTitle, companionNotFoundText(), MsgIcon::None, MsgOk);
    shell.openDocument(tool.page());
}
