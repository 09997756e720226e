// The settings window, the help, the update check and the Tools menu as the main window
// reaches them.
#include "app/lumo_main.h"

QString Tmainform::productName() const {
    return QStringLiteral("Lumaport");
}
QString Tmainform::fileVersion() const {
    return QStringLiteral(LUMAPORT_VERSION);
}

void Tmainform::setUpUpdateCheck() {}
void Tmainform::createSettingsWindow() {}
void Tmainform::buildToolsMenu() {}
void Tmainform::startUpdateCheck() {}
void Tmainform::freeSettingsWindow() {}
void Tmainform::freeUpdateCheck() {}

void Tmainform::settingsbuttonClick() {}
void Tmainform::Contents1Click() {}
void Tmainform::Checkupdates1Click() {}
