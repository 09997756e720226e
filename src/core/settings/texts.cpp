// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/texts.h"

#include <QCoreApplication>
#include <QLocale>

QString trimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    // Everything up to U+0020 counts as blank; a no-break space (U+00A0) stays. In an all-blank
    // text b reaches e, so the second loop does nothing and the result is empty.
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
    // The macro only marks the unit for translation; the lookup waits for the return, when the row
    // is known.
    Row row{1, QT_TRANSLATE_NOOP("FileSize", "bytes")};
    // The comparisons are strict: 1024 stays "1024 bytes", while 1536 becomes "1.5 KB" where the
    // decimal point is a dot.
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
    // Zeros go only after a decimal point, then the bare point itself: 100.00 becomes 100, not 1.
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
    // Searching from the end drops only the last extension: "a.tar.gz" gives "a.tar", and
    // ".profile" gives an empty text. A separator met first ends the search, so a dot in a
    // folder's name is never cut at.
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

namespace {
bool needsEscape(char32_t c) {
    // C0 and C1 controls, DEL, and the Unicode line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// "\xFF", "\u2028": prefix and the value in upper-case hexadecimal, width digits at least.
QString hexEscape(const char* prefix, uint value, int width) {
    // The width pads but never cuts: 7 at width 2 gives "07".
    return QLatin1String(prefix) +
           QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString escapeOf(char32_t c) {
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        // Four digits are enough here, as needsEscape picks nothing above U+2029.
        return c <= 0xff ? hexEscape("\\x", uint(c), 2) : hexEscape("\\u", uint(c), 4);
    }
}
} // namespace

QString printableName(const QString& name) {
    QString text;
    text.reserve(name.size());
    // Walking UCS-4 keeps a surrogate pair together as one character.
    for (const char32_t c : name.toUcs4()) {
        if (needsEscape(c))
            text += escapeOf(c);
        else
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

QString printableName(const QByteArray& rawName) {
    QString text;
    qsizetype i = 0;
    while (i < rawName.size()) {
        // The shortest run from here that is a whole UTF-8 character, else one stray byte.
        qsizetype length = 0;
        // Trying short runs first takes one character at a time: the bytes 41 FF C3 A9 come out as
        // "A", "\xFF" and "é".
        for (qsizetype n = 1; n <= 4 && i + n <= rawName.size(); ++n) {
            if (QUtf8StringView(rawName.constData() + i, n).isValidUtf8()) {
                length = n;
                break;
            }
        }
        if (length == 0) {
            // Without the uchar cast, a signed char would turn FF into FFFFFFFF.
            text += hexEscape("\\x", uint(uchar(rawName.at(i))), 2);
            ++i;
            continue;
        }
        // Valid UTF-8 can still be a control character, so it goes through the other overload to
        // be escaped.
        text += printableName(QString::fromUtf8(rawName.constData() + i, length));
        i += length;
    }
    return text;
}
