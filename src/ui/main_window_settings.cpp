// The settings window, the help, the update check and the Tools menu as the main window
// reaches them.
#include "ui/main_window.h"

#include "core/app/app_context.h"
#include "core/settings/help_tools.h"
#include "core/update/update_check.h"
#include "ui/settings_window.h"

#include <QAction>
#include <QMenu>

// The caption and the version text come from the program's version information, which the
// update check reads; before it exists they are the values of a program without any.
QString MainWindow::productName() const {
    return updateCheck_ ? updateCheck_->productName() : QStringLiteral("Unknown");
}
QString MainWindow::fileVersion() const {
    return updateCheck_ ? updateCheck_->fileVersion() : QStringLiteral("0.0.0.0");
}

void MainWindow::setUpUpdateCheck() {
    updateCheck_ = new UpdateCheck(this);
    updateCheck_->setUpForLumaport();
    updateCheck_->dialogOwner = this;
}

void MainWindow::createSettingsWindow() {
    // A child of the main window, so that it stays on top of it and other parts find it.
    settingsWindow_ = new SettingsWindow(context_.settings(), this, versionText_);
}

void MainWindow::buildToolsMenu() {
    for (const CompanionTool& tool : companionTools()) {
        QAction* a = toolsMenu_->addAction(tool.caption);
        a->setObjectName(QStringLiteral("Tool_") + tool.name);
        connect(a, &QAction::triggered, this, [tool] { tool.run(); });
        toolsActions_.append(a);
    }
}

void MainWindow::startUpdateCheck() {
    // Test seam: suites that open the main window must not reach for the maker's server.
    if (qEnvironmentVariableIsSet("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK"))
        return;
    startupUpdateCheck(*updateCheck_, !arguments_.isEmpty(), settings_.checkupdates);
}

void MainWindow::freeSettingsWindow() {
    delete settingsWindow_;
    settingsWindow_ = nullptr;
}

void MainWindow::freeUpdateCheck() {
    // Waits for a running check; its answer is still shown.
    delete updateCheck_;
    updateCheck_ = nullptr;
}

void MainWindow::showSettings() {
    if (settingsWindow_)
        settingsWindow_->showOnGeneralPage();
}

void MainWindow::showHelpContents() {
    showHelp(this, QString());
}

void MainWindow::checkForUpdates() {
    if (updateCheck_)
        menuUpdateCheck(*updateCheck_);
}
