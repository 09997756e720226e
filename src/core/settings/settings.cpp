#include "core/settings/settings.h"
#include "core/settings/machine.h"

#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

void loadSettings(Settings& out) {
    const QString exeDir = executableFolder();
    out = Settings{};
    out.path = exeDir;
    out.output = picturesFolder();
    out.recent = exeDir;
    out.samefolder = false;
    out.keepfolder = false;
    out.openfolder = false;
    out.width = -1;
    out.height = -1;
    out.col0 = 300;
    out.col1 = 150;
    out.col2 = 100;
    out.col3 = 100;
    out.col4 = 100;
    out.codec = 0;
    out.jpgquality = 100;
    out.jpggainmap = true;
    out.recurse = true;
    out.overwrite = 2;
    out.checkupdates = true;
    out.threads = processorCount();
    out.priority = 3;

    SettingsStore reg(RootKey::CurrentUser);
    if (!reg.openKey(QString::fromLatin1(kSettingsKey), true))
        return;
    auto str = [&](const char* name, QString& field) {
        if (auto v = reg.readString(QString::fromLatin1(name)))
            field = *v;
    };
    auto boolean = [&](const char* name, bool& field) {
        if (auto v = reg.readBool(QString::fromLatin1(name)))
            field = *v;
    };
    auto integer = [&](const char* name, qint32& field) {
        if (auto v = reg.readInteger(QString::fromLatin1(name)))
            field = *v;
    };
    str("path", out.path);
    str("output", out.output);
    str("recent", out.recent);
    boolean("samefolder", out.samefolder);
    boolean("keepfolder", out.keepfolder);
    integer("width", out.width);
    integer("height", out.height);
    boolean("openfolder", out.openfolder);
    integer("col0", out.col0);
    integer("col1", out.col1);
    integer("col2", out.col2);
    integer("col3", out.col3);
    integer("col4", out.col4);
    integer("codec", out.codec);
    integer("jpgquality", out.jpgquality);
    boolean("jpggainmap", out.jpggainmap);
    boolean("recurse", out.recurse);
    integer("overwrite", out.overwrite);
    boolean("checkupdates", out.checkupdates);
    integer("priority", out.priority);
    integer("threads", out.threads);
    reg.closeKey();
}

void saveSettings(Settings cfg) {
    SettingsStore reg(RootKey::CurrentUser);
    if (!reg.openKey(QString::fromLatin1(kSettingsKey), false))
        return;
    reg.writeString(QStringLiteral("path"), cfg.path);
    reg.writeString(QStringLiteral("output"), cfg.output);
    reg.writeString(QStringLiteral("recent"), cfg.recent);
    reg.writeBool(QStringLiteral("samefolder"), cfg.samefolder);
    reg.writeBool(QStringLiteral("keepfolder"), cfg.keepfolder);
    reg.writeInteger(QStringLiteral("width"), cfg.width);
    reg.writeInteger(QStringLiteral("height"), cfg.height);
    reg.writeBool(QStringLiteral("openfolder"), cfg.openfolder);
    reg.writeInteger(QStringLiteral("col0"), cfg.col0);
    reg.writeInteger(QStringLiteral("col1"), cfg.col1);
    reg.writeInteger(QStringLiteral("col2"), cfg.col2);
    reg.writeInteger(QStringLiteral("col3"), cfg.col3);
    reg.writeInteger(QStringLiteral("col4"), cfg.col4);
    reg.writeInteger(QStringLiteral("jpgquality"), cfg.jpgquality);
    reg.writeBool(QStringLiteral("jpggainmap"), cfg.jpggainmap);
    reg.writeInteger(QStringLiteral("codec"), cfg.codec);
    reg.writeBool(QStringLiteral("recurse"), cfg.recurse);
    reg.writeInteger(QStringLiteral("overwrite"), cfg.overwrite);
    reg.writeBool(QStringLiteral("checkupdates"), cfg.checkupdates);
    reg.writeInteger(QStringLiteral("priority"), cfg.priority);
    reg.writeInteger(QStringLiteral("threads"), cfg.threads);
    reg.closeKey();
}
