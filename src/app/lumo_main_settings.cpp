// The settings window, the help, the update check and the Tools menu as the main window
// reaches them.
#include "app/lumo_main.h"

#include "settings/checkpad4.h"
#include "settings/help_tools.h"
#include "settings/lumo_settings.h"
#include "settings/lumo_utils.h"

#include <QAction>
#include <QMenu>

// The caption and the version text come from the program's version information, which the
// update check reads; before it exists they are the values of a program without any.
QString Tmainform::productName() const {
    return VersionCheck1 ? VersionCheck1->ProductName() : QStringLiteral("Unknown");
}
QString Tmainform::fileVersion() const {
    return VersionCheck1 ? VersionCheck1->FileVersion() : QStringLiteral("0.0.0.0");
}

void Tmainform::setUpUpdateCheck() {
    VersionCheck1 = new TVersionCheck(this);
    VersionCheck1->SetupForLumaport();
    VersionCheck1->DialogOwner = this;
}

void Tmainform::createSettingsWindow() {
    // A child of the main window, so that it stays on top of it and other parts find it.
    settingsform = new Tsettingsform(this, versionText);
}

void Tmainform::buildToolsMenu() {
    for (const CompanionTool& tool : CompanionTools()) {
        QAction* a = Tools1->addAction(tool.caption);
        a->setObjectName(QStringLiteral("Tool_") + tool.name);
        connect(a, &QAction::triggered, this, [tool] { tool.run(); });
        toolsActions.append(a);
    }
}

void Tmainform::startUpdateCheck() {
    // Test seam: suites that open the main window must not reach for the maker's server.
    if (qEnvironmentVariableIsSet("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK"))
        return;
    StartupUpdateCheck(*VersionCheck1, !arguments_.isEmpty(), config.checkupdates);
}

void Tmainform::freeSettingsWindow() {
    delete settingsform;
    settingsform = nullptr;
}

void Tmainform::freeUpdateCheck() {
    // Waits for a running check; its answer is still shown.
    delete VersionCheck1;
    VersionCheck1 = nullptr;
}

void Tmainform::settingsbuttonClick() {
    if (settingsform)
        settingsform->ShowOnGeneralPage();
}

void Tmainform::Contents1Click() {
    ShowHelp(this, QString());
}

void Tmainform::Checkupdates1Click() {
    if (VersionCheck1)
        MenuUpdateCheck(*VersionCheck1);
}
