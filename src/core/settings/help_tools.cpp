#include "core/settings/help_tools.h"

#include "core/app/install_layout.h"
#include "core/settings/settings.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

namespace {
const QString kAppTitle = QStringLiteral("Lumaport");
}

QString helpFolder() {
    const QString overridden = qEnvironmentVariable("LUMAPORT_HELP_DIR");
    if (!overridden.isEmpty())
        return QDir::toNativeSeparators(QDir::cleanPath(overridden)) + QDir::separator();
    return installedPartPath(InstalledPart::Help) + QDir::separator();
}

QString helpFilePath() {
    return helpFolder() + QStringLiteral("index.html");
}

void openHelpFile(const QString& file, const QString& topic) {
    const QFileInfo info(file);
    bool opened = false;
    if (info.isFile()) {
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (!topic.isEmpty())
            url.setFragment(topic);
        opened = Shell::instance().openDocument(url.toString(QUrl::FullyEncoded));
    }
    if (!opened)
        throw std::runtime_error(
            (QCoreApplication::translate("HelpTools", "Unable to open help file ") +
             QDir::toNativeSeparators(info.absoluteFilePath()))
                .toStdString());
}

void showHelp(QWidget* owner, const QString& topic) {
    try {
        openHelpFile(helpFilePath(), topic);
    } catch (const std::exception& e) {
        Dialogs::instance().messageBox(owner, kAppTitle, QString::fromUtf8(e.what()),
                                       MsgIcon::Error, MsgOk);
    }
}

void runCompanionProgram(const QString& key, const QString& exe, const QString& argument,
                         const QString& page) {
    // Installed for everybody, or for this user: the user's own installation wins.
    QString folder;
    for (RootKey root : {RootKey::LocalMachine, RootKey::CurrentUser}) {
        SettingsStore reg(root);
        if (!reg.openKey(key, false))
            continue;
        if (auto path = reg.readString(QStringLiteral("path")))
            folder = *path;
        reg.closeKey();
    }
    // The stored folder ends with a separator, as the program's own "path" value does.
    const QString program = folder + exe;
    if (!folder.isEmpty() && QFileInfo(program).isFile()) {
        Shell::instance().startProgram(program, {argument});
        return;
    }
    Dialogs::instance().messageBox(
        nullptr, kAppTitle,
        QCoreApplication::translate("HelpTools", "Component not found\r\n"
                                                 "Please download and install it from our site."),
        MsgIcon::None, MsgOk);
    Shell::instance().openDocument(page);
}

QString CompanionTool::settingsKey() const {
    return QStringLiteral("Software\\Tarnwick\\") + name + QStringLiteral("\\Settings");
}

QString CompanionTool::page() const {
    // On the maker's web site, which a build has even when it has no update server.
    QString site = QStringLiteral(LUMAPORT_WEBSITE);
    if (!site.endsWith(u'/'))
        site += u'/';
    return site + folder + QStringLiteral("/index.shtml?ref=lumaport");
}

void CompanionTool::run() const {
    runCompanionProgram(settingsKey(), exe, QString(), page());
}
