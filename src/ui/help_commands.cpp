#include "ui/help_commands.h"

#include "core/settings/help_tools.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace {
const QString kAppTitle = QStringLiteral("Lumaport");
}

void showHelp(Dialogs& dialogs, Shell& shell, QWidget* owner, const QString& topic) {
    const HelpOutcome outcome = openHelp(shell, topic);
    if (!outcome.opened)
        dialogs.messageBox(owner, kAppTitle, outcome.failure, MsgIcon::Error, MsgOk);
}

void runCompanionTool(Dialogs& dialogs, Shell& shell, const CompanionTool& tool) {
    if (startCompanionProgram(shell, tool.settingsKey(), tool.exe, QString()) ==
        CompanionOutcome::Started)
        return;
    dialogs.messageBox(nullptr, kAppTitle, companionNotFoundText(), MsgIcon::None, MsgOk);
    shell.openDocument(tool.page());
}
