#include "core/settings/texts.h"

#include <QCoreApplication>
#include <QLocale>

QString trimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString formatFileSize(qint64 size) {
    constexpr qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    struct Row {
        qint64 divisor;
        const char* unit;
    };
    Row row{1, QT_TRANSLATE_NOOP("FileSize", "bytes")};
    if (size > TB)
        row = {TB, QT_TRANSLATE_NOOP("FileSize", "TB")};
    else if (size > GB)
        row = {GB, QT_TRANSLATE_NOOP("FileSize", "GB")};
    else if (size > MB)
        row = {MB, QT_TRANSLATE_NOOP("FileSize", "MB")};
    else if (size > KB)
        row = {KB, QT_TRANSLATE_NOOP("FileSize", "KB")};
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
    return text + u' ' + QCoreApplication::translate("FileSize", row.unit);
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
