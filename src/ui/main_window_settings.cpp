// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window, the help, the update check and the Tools menu as the main window
// reaches them.
#include "ui/main_window.h"

#include "core/app/app_context.h"
#include "core/settings/help_tools.h"
#include "core/update/update_check.h"
#include "ui/help_commands.h"
#include "ui/settings_window.h"

#include <QAction>
#include <QMenu>

void MainWindow::buildToolsMenu() {
    // A build without the maker's server (the packages) has no page to send the user to.
    const bool server = !UpdateServer::fromBuildAndEnvironment().host.isEmpty();
    const QList<CompanionTool> tools = menuCompanionTools(server);
    toolsMenu_->menuAction()->setVisible(!tools.isEmpty());
    for (const CompanionTool& tool : tools) {
        QAction* a = toolsMenu_->addAction(tool.caption);
        a->setObjectName(QStringLiteral("Tool_") + tool.name);
        connect(a, &QAction::triggered, this,
                [this, tool] { runCompanionTool(context_.dialogs(), context_.shell(), tool); });
        toolsActions_.append(a);
    }
}

void MainWindow::startUpdateCheck() {
    // Test seam: suites that open the main window must not reach for the maker's server.
    if (qEnvironmentVariableIsSet("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK"))
        return;
    startupUpdateCheck(*updateCheck_, !arguments_.isEmpty(), settings_.checkupdates);
}

void MainWindow::showSettings() {
    if (settingsWindow_)
        settingsWindow_->showOnGeneralPage();
}

void MainWindow::showHelpContents() {
    showHelp(context_.dialogs(), context_.shell(), this, QString());
}

void MainWindow::checkForUpdates() {
    if (updateCheck_)
        menuUpdateCheck(*updateCheck_);
}
