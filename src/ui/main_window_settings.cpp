// The settings window, the help, the update check and the Tools menu as the main window
// reaches them.
#include "ui/main_window.h"

#include "core/settings/help_tools.h"
#include "core/settings/settings.h"
#include "core/update/update_check.h"
#include "ui/settings_window.h"

#include <QAction>
#include <QMenu>

// The caption and the version text come from the program's version information, which the
// update check reads; before it exists they are the values of a program without any.
QString MainWindow::productName() const {
    return VersionCheck1 ? VersionCheck1->productName() : QStringLiteral("Unknown");
}
QString MainWindow::fileVersion() const {
    return VersionCheck1 ? VersionCheck1->fileVersion() : QStringLiteral("0.0.0.0");
}

void MainWindow::setUpUpdateCheck() {
    VersionCheck1 = new UpdateCheck(this);
    VersionCheck1->setUpForLumaport();
    VersionCheck1->DialogOwner = this;
}

void MainWindow::createSettingsWindow() {
    // A child of the main window, so that it stays on top of it and other parts find it.
    settingsform = new SettingsWindow(this, versionText);
}

void MainWindow::buildToolsMenu() {
    for (const CompanionTool& tool : companionTools()) {
        QAction* a = Tools1->addAction(tool.caption);
        a->setObjectName(QStringLiteral("Tool_") + tool.name);
        connect(a, &QAction::triggered, this, [tool] { tool.run(); });
        toolsActions.append(a);
    }
}

void MainWindow::startUpdateCheck() {
    // Test seam: suites that open the main window must not reach for the maker's server.
    if (qEnvironmentVariableIsSet("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK"))
        return;
    startupUpdateCheck(*VersionCheck1, !arguments_.isEmpty(), config.checkupdates);
}

void MainWindow::freeSettingsWindow() {
    delete settingsform;
    settingsform = nullptr;
}

void MainWindow::freeUpdateCheck() {
    // Waits for a running check; its answer is still shown.
    delete VersionCheck1;
    VersionCheck1 = nullptr;
}

void MainWindow::settingsbuttonClick() {
    if (settingsform)
        settingsform->showOnGeneralPage();
}

void MainWindow::Contents1Click() {
    showHelp(this, QString());
}

void MainWindow::Checkupdates1Click() {
    if (VersionCheck1)
        menuUpdateCheck(*VersionCheck1);
}
