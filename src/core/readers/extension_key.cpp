// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/extension_key.h"

// Finds a file name's extension by scanning back from its end and stopping at a delimiter, so
// "a.b/c" has none.
static bool isPathDelimiter(QChar c) {
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == u'/';
#endif
}

QString extensionKey(const QString& fileName) {
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return fileName.mid(i);
        if (isPathDelimiter(c))
            break;
    }
    return {};
}
