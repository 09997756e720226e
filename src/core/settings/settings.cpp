#include "core/settings/settings.h"

#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

Settings config;

namespace {
int g_processorOverride = 0;

} // namespace

QString trimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

int processorCount() {
    if (g_processorOverride > 0)
        return g_processorOverride;
    return qMax(1, QThread::idealThreadCount());
}

void setProcessorCountForTesting(int count) {
    g_processorOverride = count;
}

QString picturesFolder() {
    QString dir = trimControls(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dir = QDir::toNativeSeparators(dir);
    while (dir.size() > 1 && dir.endsWith(QDir::separator()))
        dir.chop(1);
    return dir;
}

QString executableFolder() {
    QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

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
    reg.writeInteger(QStringLiteral("codec"), cfg.codec);
    reg.writeBool(QStringLiteral("recurse"), cfg.recurse);
    reg.writeInteger(QStringLiteral("overwrite"), cfg.overwrite);
    reg.writeBool(QStringLiteral("checkupdates"), cfg.checkupdates);
    reg.writeInteger(QStringLiteral("priority"), cfg.priority);
    reg.writeInteger(QStringLiteral("threads"), cfg.threads);
    reg.closeKey();
}

QString formatFileSize(qint64 size) {
    constexpr qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    struct Row {
        qint64 divisor;
        const char* unit;
    };
    Row row{1, "bytes"};
    if (size > TB)
        row = {TB, "TB"};
    else if (size > GB)
        row = {GB, "GB"};
    else if (size > MB)
        row = {MB, "MB"};
    else if (size > KB)
        row = {KB, "KB"};
    const double q = double(size) / double(row.divisor);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(q, 'f', 2);
    const QString dec = locale.decimalPoint();
    if (text.contains(dec)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(dec))
            text.chop(dec.size());
    }
    if (text.isEmpty() || text == QLatin1String("-"))
        text = QStringLiteral("0");
    return text + u' ' + QLatin1String(row.unit);
}

QString removeFileExtension(const QString& name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'.')
            return name.left(i);
        if (c == u'/')
            return name;
#ifdef Q_OS_WIN
        if (c == u'\\' || c == u':')
            return name;
#endif
    }
    return name;
}
